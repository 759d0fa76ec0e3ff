// The seat map's part of the document: the seats as one group of buttons the arrow keys move
// through (one tab stop for all), the legend, and the dialog of a seat.

import * as bus from './seats.js';
import { NO_PASSENGER } from './tickets.js';

function picture(file) {
  const image = document.createElement('img');
  image.src = file;
  image.alt = '';
  image.width = 17;
  image.height = 17;
  return image;
}

export class SeatMap {
  constructor({ seats, legend, dialog, title, text, ticket, form, note, actions }) {
    this.seats = seats;
    this.dialog = dialog;
    this.title = title;
    this.text = text;
    this.ticket = ticket;
    this.form = form;
    this.note = note;
    this.actions = actions;
    this.focusedSeat = 1;
    this.busy = false;
    this.choices = [];
    this.seatHandler = () => {};
    this.build();
    this.buildLegend(legend);

    seats.addEventListener('click', (event) => {
      const button = event.target.closest('button.seat');
      if (!button)
        return;
      this.moveFocus(Number(button.dataset.seat), false);
      this.seatHandler(Number(button.dataset.seat));
    });
    seats.addEventListener('keydown', (event) => this.key(event));
    seats.addEventListener('focusin', (event) => {
      const button = event.target.closest('button.seat');
      if (button)
        this.moveFocus(Number(button.dataset.seat), false);
    });
    // Choices greyed while a write runs are still focusable, so focus does not drop out of
    // the dialog; they only do nothing.
    actions.addEventListener('click', (event) => {
      const button = event.target.closest('button');
      if (!button || this.busy)
        return;
      this.choices[Number(button.dataset.index)]?.run();
    });
    // Back to the seat, unless something was focused on purpose since the dialog closed.
    dialog.addEventListener('close', () => {
      const active = document.activeElement;
      if (!active || active === document.body || dialog.contains(active))
        this.currentSeat()?.focus();
    });
  }

  bindSeat(handler) {
    this.seatHandler = handler;
  }

  build() {
    for (const row of bus.ROWS) {
      row.forEach((seat, column) => {
        if (column === 2) {
          const aisle = document.createElement('span');
          aisle.className = 'aisle';
          aisle.setAttribute('aria-hidden', 'true');
          const numbers = row.filter((s) => s !== null);
          aisle.textContent = numbers.length === 4
            ? `${numbers[0]} ${numbers[1]}–${numbers[2]} ${numbers[3]}`
            : numbers.join(' ');
          this.seats.append(aisle);
          return;
        }
        if (seat === null) {
          const gap = document.createElement('span');
          gap.className = 'gap';
          this.seats.append(gap);
          return;
        }
        const button = document.createElement('button');
        button.type = 'button';
        button.className = 'seat';
        button.dataset.seat = String(seat);
        button.dataset.code = '0';
        button.tabIndex = seat === this.focusedSeat ? 0 : -1;
        const number = document.createElement('span');
        number.className = 'number';
        number.textContent = String(seat);
        button.append(picture(bus.pictureFile(0)), number);
        button.setAttribute('aria-label', bus.accessibleName(seat, null));
        this.seats.append(button);
      });
    }
  }

  buildLegend(legend) {
    for (const { code, file, legend: text } of bus.PICTURES) {
      const item = document.createElement('li');
      item.dataset.code = String(code);
      const label = document.createElement('span');
      label.textContent = text;
      item.append(picture(file), label);
      legend.append(item);
    }
  }

  button(seat) {
    return this.seats.querySelector(`button.seat[data-seat="${seat}"]`);
  }

  // The seat that holds the map's tab stop, when the map is on screen.
  currentSeat() {
    const button = this.button(this.focusedSeat);
    return button && button.getClientRects().length > 0 ? button : null;
  }

  moveFocus(seat, focus = true) {
    const previous = this.button(this.focusedSeat);
    if (previous)
      previous.tabIndex = -1;
    this.focusedSeat = seat;
    const button = this.button(seat);
    button.tabIndex = 0;
    if (focus)
      button.focus();
  }

  focusSeat(seat) {
    this.moveFocus(seat, !this.dialogOpen);
  }

  key(event) {
    const button = event.target.closest('button.seat');
    if (!button)
      return;
    const seat = Number(button.dataset.seat);
    let next = seat;
    if (event.key === 'Home')
      next = 1;
    else if (event.key === 'End')
      next = bus.SEAT_COUNT;
    else if (event.key.startsWith('Arrow'))
      next = bus.seatInDirection(seat, event.key);
    else
      return;
    event.preventDefault();
    this.moveFocus(next);
  }

  // cells: seats.js seatCells().
  draw(cells) {
    for (const cell of cells) {
      const button = this.button(cell.seat);
      button.dataset.code = String(cell.code);
      button.querySelector('img').src = bus.pictureFile(cell.code);
      button.setAttribute('aria-label', cell.name);
      button.dataset.holder = cell.holder;
      button.classList.toggle('own', cell.own);
      button.classList.toggle('beside', cell.beside.length > 0);
      button.dataset.beside = cell.beside.join(' ');
      button.title = cell.title;
    }
  }

  // choices: [{ label, kind, reason, run }]; a reason (against the company's rules) is
  // shown as the button's title and said with its name. facts: the seat's ticket as
  // tickets.js ticketFacts() gives it, null for a seat taken without one, undefined for
  // none to show; form: the passenger form is shown and takes the focus; note: what the
  // choices below it are.
  showDialog(title, text, choices, { facts, form = false, note = '' } = {}) {
    this.choices = choices;
    this.title.textContent = title;
    this.text.textContent = text;
    this.showFacts(facts);
    this.form.hidden = !form;
    this.note.textContent = note;
    this.note.hidden = !note;
    this.actions.replaceChildren(...choices.map((choice, index) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = choice.label;
      button.dataset.index = String(index);
      if (choice.kind)
        button.className = choice.kind;
      if (choice.reason) {
        button.title = choice.reason;
        button.setAttribute('aria-label',
          `${choice.label}, ${choice.reason.toLocaleLowerCase('tr')}`);
      }
      return button;
    }));
    this.setBusy(this.busy);
    if (!this.dialog.open)
      this.dialog.showModal();
    (form ? this.form.querySelector('input') : this.actions.querySelector('button'))?.focus();
  }

  showFacts(facts) {
    this.ticket.hidden = facts === undefined;
    if (facts === undefined) {
      this.ticket.replaceChildren();
    } else if (facts === null) {
      const none = document.createElement('p');
      none.textContent = NO_PASSENGER;
      this.ticket.replaceChildren(none);
    } else {
      const list = document.createElement('dl');
      list.append(...facts.map(({ key, label, value }) => {
        const row = document.createElement('div');
        row.dataset.fact = key;
        const term = document.createElement('dt');
        term.textContent = label;
        const detail = document.createElement('dd');
        detail.textContent = value;
        row.append(term, detail);
        return row;
      }));
      this.ticket.replaceChildren(list);
    }
  }

  closeDialog() {
    if (this.dialog.open)
      this.dialog.close();
  }

  get dialogOpen() {
    return this.dialog.open;
  }

  setBusy(busy) {
    this.busy = busy;
    for (const button of this.actions.querySelectorAll('button')) {
      if (busy)
        button.setAttribute('aria-disabled', 'true');
      else
        button.removeAttribute('aria-disabled');
    }
  }
}
