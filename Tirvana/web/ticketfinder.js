// The search for tickets, and the way from a ticket found to its trip and seat on the map.

import * as bus from './seats.js';
import { field } from './records.js';
import { findLabel, isHeld } from './tickets.js';
import { ConnectionLost } from './rpc.js';
import { errorText } from './messages.js';

export class TicketFinder {
  // controller: the page's; it chooses the line, trip and date as the operator would.
  constructor(controller) {
    this.controller = controller;
    this.store = controller.store;
    this.view = controller.view;
    this.found = [];
    this.view.bindFind((text) => this.find(text), (index) => this.goTo(this.found[index]));
  }

  async find(text) {
    this.found = [];
    if (!text) {
      this.view.showFound('Aramak için PNR, kimlik no ya da telefon yazın.', []);
      return;
    }
    try {
      this.found = await this.store.findTickets(text);
    } catch (error) {
      if (!(error instanceof ConnectionLost))
        this.view.showFound(errorText(error), []);
      return;
    }
    this.view.showFound(this.found.length ? `${this.found.length} bilet bulundu.`
      : 'Bilet bulunamadı.', this.found.map(findLabel));
  }

  // The origin whose lines hold the ticket's, then its line, trip and date; then the seat,
  // with its ticket when it still holds it.
  async goTo(ticket) {
    if (!ticket)
      return;
    const c = this.controller;
    let origin = null;
    try {
      for (const candidate of this.view.origins()) {
        const lines = await this.store.lines(candidate);
        if (lines.some((l) => Number(field(l, 'Hat_no')) === ticket.line)) {
          origin = candidate;
          break;
        }
      }
    } catch (error) {
      c.failed(error, () => this.goTo(ticket));
      return;
    }
    if (!origin) {
      this.view.say(`Hat ${ticket.line} bu şubenin hatları arasında yok.`, 'error');
      return;
    }
    this.view.selectValue('origin', origin);
    await c.loadLines(origin);
    this.view.selectValue('line', String(ticket.line));
    await c.loadTrips(ticket.line);
    this.view.selectValue('trip', String(ticket.trip));
    await c.tripChosen(ticket.trip);
    this.view.selectValue('date', ticket.date, bus.dateLabel(ticket.date));
    await c.dateChosen(ticket.date);
    await c.reading;
    this.view.focusSeat(ticket.seat);
    if (isHeld(ticket))
      await c.seatActions.open(ticket.seat);
  }
}
