// What the operator does on a seat: its dialog's choices, the questions the company's rules
// ask, and the one write each choice sends.

import * as bus from './seats.js';
import { ConnectionLost, NoAnswer } from './rpc.js';
import { errorText, unansweredWriteText } from './messages.js';

const SALES = [
  { label: 'Erkek — Satış', durum: 'satildi', cins: 'erkek', done: 'satıldı' },
  { label: 'Kadın — Satış', durum: 'satildi', cins: 'kadin', done: 'satıldı' },
  { label: 'Erkek — Sipariş', durum: 'siparis', cins: 'erkek', done: 'için sipariş alındı' },
  { label: 'Kadın — Sipariş', durum: 'siparis', cins: 'kadin', done: 'için sipariş alındı' },
];

export class SeatActions {
  // controller: the page's, whose store, view, map and selection these act on.
  constructor(controller) {
    this.controller = controller;
    this.store = controller.store;
    this.view = controller.view;
    this.writing = false;
  }

  open(seat) {
    if (!this.controller.shown)
      return;
    const dialog = bus.seatDialog(this.controller.shown, seat, this.controller.context());
    const cancel = { label: 'Vazgeç', kind: 'secondary', run: () => this.view.closeDialog() };
    let choices;
    if (dialog.kind === 'empty') {
      choices = [...SALES.map((sale) => this.saleChoice(seat, sale, dialog.beside)), cancel];
    } else if (dialog.kind === 'other') {
      choices = [{ label: 'Kapat', kind: 'secondary', run: () => this.view.closeDialog() }];
    } else {
      const { record } = dialog;
      choices = [];
      if (record.Durum === 'siparis')
        choices.push({ label: 'Satışa çevir', run: () => this.write(seat,
          () => this.store.confirm(record), `Koltuk ${seat} satışa çevrildi.`) });
      choices.push({ label: 'Koltuğu boşalt', kind: 'danger',
        run: () => this.askRelease(seat, record) });
      choices.push(cancel);
    }
    this.view.showDialog(dialog.title, dialog.text, choices);
  }

  // A choice against the neighbour rule stays open, greyed, with the reason; the operator
  // confirms that the two travel together before it is sent.
  saleChoice(seat, sale, beside) {
    const other = beside.filter((sex) => sex !== sale.cins);
    if (other.length === 0)
      return { label: sale.label, run: () => this.sell(seat, sale, false) };
    const reason = `Yanındaki koltukta ${bus.besideText(other)} yolcu var`;
    return { label: sale.label, kind: 'against', reason,
      run: () => this.askTogether(seat, sale, reason) };
  }

  sell(seat, sale, together) {
    const selection = this.controller.selection;
    return this.write(seat, () => this.store.sell(selection, seat, sale, together),
      `Koltuk ${seat} ${sale.done}.`);
  }

  askTogether(seat, sale, reason) {
    this.view.showDialog(`Koltuk ${seat}`, `${reason}. Birlikte mi seyahat ediyorlar?`, [
      { label: 'Evet', run: () => this.sell(seat, sale, true) },
      { label: 'Hayır', kind: 'secondary', run: () => this.open(seat) },
    ]);
  }

  askRelease(seat, record) {
    this.view.showDialog(`Koltuk ${seat}`, `Koltuk ${seat} boşaltılsın mı?`, [
      { label: 'Evet', kind: 'danger', run: () => this.write(seat,
        () => this.store.release(record), `Koltuk ${seat} boşaltıldı.`) },
      { label: 'Hayır', kind: 'secondary', run: () => this.open(seat) },
    ]);
  }

  // One request; the map is drawn again when the server tells of the change, as it does for
  // every watcher of the trip. A write with no answer is never sent again by the page: the
  // operator reads the seats anew to see whether it was stored.
  async write(seat, action, doneText) {
    if (this.writing)
      return;
    this.writing = true;
    this.view.setBusy(true);
    let unanswered = null;
    try {
      await action();
      this.view.say(doneText, 'done');
    } catch (error) {
      if (error instanceof NoAnswer)
        unanswered = error;
      else if (!(error instanceof ConnectionLost))
        this.view.say(errorText(error), 'error');
    } finally {
      this.writing = false;
      this.view.setBusy(false);
      this.view.closeDialog();
    }
    if (unanswered) {
      this.controller.retryAction = () => this.controller.loadSeats();
      this.view.offerRetry(unansweredWriteText(unanswered), true);
      return;
    }
    this.view.focusSeat(seat);
    if (!this.controller.watch && this.store.connected)
      await this.controller.loadSeats();
  }
}
