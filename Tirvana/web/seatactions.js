// What the operator does on a seat: its dialog's choices, the questions the company's rules
// ask, and the one write each choice sends. An empty seat asks for its passenger; a taken one
// shows its ticket.

import * as bus from './seats.js';
import * as tickets from './tickets.js';
import { ConnectionLost, NoAnswer, RpcError } from './rpc.js';
import { errorText, unansweredWriteText } from './messages.js';

// Taking a seat without passenger data, as before tickets.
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
    // The taken seat's dialog as last shown: showDialog()'s arguments.
    this.taken = null;
    // The seat whose passenger form is open: { seat, dialog, pnr, together, values }.
    this.pending = null;
    // The PDF of each ticket shown since the dialog opened: each fetch counts a print.
    this.documents = new Map();
    this.view.bindSaleForm((values) => this.submit(values));
  }

  get cancelChoice() {
    return { label: 'Vazgeç', kind: 'secondary', run: () => this.view.closeDialog() };
  }

  async open(seat) {
    if (!this.controller.shown)
      return;
    this.pending = null;
    this.documents.clear();
    const dialog = bus.seatDialog(this.controller.shown, seat, this.controller.context());
    if (dialog.kind === 'empty') {
      this.openForm(seat, dialog, { kind: 'sale', sex: 'erkek', fare: this.controller.fare });
      return;
    }
    // The ticket is read before the dialog opens, so that its choices do not change under
    // the operator.
    let ticket = null;
    let failure = '';
    try {
      ticket = await this.store.seatTicket(this.controller.selection, seat);
    } catch (error) {
      if (error instanceof ConnectionLost)
        return;
      failure = `Bilet okunamadı: ${errorText(error)}`;
    }
    const choices = [];
    const { record } = dialog;
    let text = dialog.text;
    if (dialog.kind === 'other') {
      // The trip's departure branch may cancel any of its tickets, as the server allows.
      if (ticket && tickets.isHeld(ticket)
        && this.view.choice().origin === this.controller.branch) {
        text += ' Sefer bu şubeden kalktığı için bileti buradan iptal edilebilir.';
        choices.push({ label: 'Bileti iptal et', kind: 'danger',
          run: () => this.askCancel(seat, ticket) });
      }
      choices.push({ label: 'Kapat', kind: 'secondary', run: () => this.view.closeDialog() });
    } else {
      if (record.Durum === 'siparis' && ticket) {
        choices.push({ label: 'Satışa çevir', run: () => this.openForm(seat, dialog,
          tickets.formOfTicket(ticket), ticket.pnr) });
      } else if (record.Durum === 'siparis') {
        choices.push({ label: 'Satışa çevir', run: () => this.write(seat,
          () => this.store.confirm(record), `Koltuk ${seat} satışa çevrildi.`) });
      }
      if (ticket) {
        choices.push(...this.documentChoices(ticket.pnr), { label: 'Bileti iptal et',
          kind: 'danger', run: () => this.askCancel(seat, ticket) });
      } else {
        choices.push({ label: 'Koltuğu boşalt', kind: 'danger',
          run: () => this.askRelease(seat, record) });
      }
      choices.push(this.cancelChoice);
    }
    const facts = failure ? undefined : ticket && tickets.ticketFacts(ticket);
    this.taken = [dialog.title, failure ? `${text} ${failure}` : text, choices, { facts }];
    this.view.showDialog(...this.taken);
  }

  // Back from a question to the taken seat's dialog as it was, without reading it again.
  back() {
    this.view.showDialog(...this.taken);
  }

  // values: what the form starts with; pnr: the reservation sold to its passenger.
  openForm(seat, dialog, values, pnr = '') {
    this.pending = { seat, dialog, pnr, together: false, values };
    const quick = pnr ? [] : SALES.map((sale) => this.saleChoice(seat, sale, dialog.beside));
    this.view.showSaleForm(dialog.title, pnr ? `${dialog.text} Siparişin yolcusuna satış.`
      : dialog.text, values, [...quick, this.cancelChoice], Boolean(pnr));
  }

  // The form sent: asked about the neighbour first, as a quick sale is.
  submit(values) {
    const pending = this.pending;
    if (!pending || this.writing)
      return;
    pending.values = values;
    const { seat, dialog } = pending;
    const request = tickets.saleRequest({ ...this.controller.selection, seat }, values,
      { together: pending.together, pnr: pending.pnr });
    if (request.field) {
      this.view.saleRefused(request.field, request.text);
      return;
    }
    const other = dialog.beside.filter((sex) => sex !== request.params.passenger.sex);
    if (!pending.pnr && !pending.together && other.length > 0) {
      const reason = `Yanındaki koltukta ${bus.besideText(other)} yolcu var`;
      this.view.showDialog(dialog.title, `${reason}. Birlikte mi seyahat ediyorlar?`, [
        { label: 'Evet', run: () => {
          pending.together = true;
          this.submit(values);
        } },
        { label: 'Hayır', kind: 'secondary',
          run: () => this.openForm(seat, dialog, values) },
      ]);
      return;
    }
    this.sellTicket(pending, request.params);
  }

  // One request, tickets.sell; a refusal stays in the form, at its field.
  async sellTicket(pending, params) {
    if (this.writing)
      return;
    const { seat, dialog } = pending;
    this.writing = true;
    this.view.setBusy(true);
    let ticket = null;
    let failure = null;
    try {
      ticket = await this.store.sellTicket(params);
    } catch (error) {
      failure = error;
    } finally {
      this.writing = false;
      this.view.setBusy(false);
    }
    if (failure instanceof RpcError) {
      pending.together = false;
      if (this.view.dialogOpen && this.pending === pending) {
        this.openForm(seat, dialog, pending.values, pending.pnr);
        this.view.saleRefused(tickets.refusalField(failure), errorText(failure));
      } else {
        this.view.say(errorText(failure), 'error');
      }
      return;
    }
    if (failure) {
      this.view.closeDialog();
      if (failure instanceof NoAnswer) {
        this.controller.retryAction = () => this.controller.loadSeats();
        this.view.offerRetry(unansweredWriteText(failure), true);
      } else if (!(failure instanceof ConnectionLost)) {
        this.view.say(errorText(failure), 'error');
      }
      return;
    }
    this.pending = null;
    const done = ticket.state === 'siparis' ? 'için sipariş alındı' : 'satıldı';
    this.view.say(`Koltuk ${seat} ${done}. PNR: ${ticket.pnr}`, 'done');
    this.view.showDialog(`Koltuk ${seat} — PNR ${ticket.pnr}`,
      `Koltuk ${seat} ${done}. Biletini yazdırın ya da indirin.`,
      [...this.documentChoices(ticket.pnr),
        { label: 'Kapat', kind: 'secondary', run: () => this.view.closeDialog() }],
      { facts: tickets.ticketFacts(ticket) });
    if (!this.controller.watch && this.store.connected)
      await this.controller.loadSeats();
  }

  documentChoices(pnr) {
    return [
      { label: 'Bileti yazdır', kind: 'secondary', run: () => this.ticketDocument(pnr,
        (bytes) => this.view.openDocument(bytes, 'application/pdf')) },
      { label: 'Bileti indir', kind: 'secondary', run: () => this.ticketDocument(pnr,
        (bytes) => this.view.download(bytes, `bilet-${pnr}.pdf`, 'application/pdf')) },
    ];
  }

  // The PDF is fetched once per dialog: each fetch is a print, and a second one says so.
  async ticketDocument(pnr, use) {
    try {
      if (!this.documents.has(pnr)) {
        const answer = await this.store.ticketDocument(pnr);
        this.documents.set(pnr, tickets.base64Bytes(answer.pdf));
      }
      use(this.documents.get(pnr));
    } catch (error) {
      if (!(error instanceof ConnectionLost))
        this.view.say(errorText(error), 'error');
    }
  }

  askCancel(seat, ticket) {
    this.view.showDialog(`Koltuk ${seat}`, `${ticket.pnr} numaralı bilet iptal edilsin mi? `
      + 'Koltuk boşalır.', [
      { label: 'Evet', kind: 'danger', run: () => this.write(seat,
        () => this.store.cancelTicket(ticket.pnr), `Koltuk ${seat}: ${ticket.pnr} iptal edildi.`) },
      { label: 'Hayır', kind: 'secondary', run: () => this.back() },
    ]);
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
      { label: 'Hayır', kind: 'secondary', run: () => this.back() },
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
