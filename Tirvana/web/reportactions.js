// The trip's documents and the company's figures: asked of the server, shown or handed to
// the browser as a file.

import * as bus from './seats.js';
import { base64Bytes } from './tickets.js';
import { field } from './records.js';
import { occupancyChart, reportFileName, salesTables } from './reports.js';
import { ConnectionLost } from './rpc.js';
import { errorText } from './messages.js';

const NAMES = { passengerList: 'yolcu-listesi', accountSlip: 'hesap-fisi' };
const CSV = 'text/csv; charset=utf-8';

export class ReportActions {
  // controller: the page's, whose store, view and selection these act on.
  constructor(controller) {
    this.controller = controller;
    this.store = controller.store;
    this.view = controller.view;
    this.reports = controller.view.reports;
    this.view.bindTripDocument((kind, format) => this.tripDocument(kind, format));
    this.view.bindReportsButton(() => this.toggle());
    this.reports.bind({
      sales: (from, to) => this.sales(from, to),
      salesCsv: (from, to) => this.salesCsv(from, to),
      occupancy: (line, from, to) => this.occupancy(line, from, to),
      occupancyCsv: (line, from, to) => this.occupancyCsv(line, from, to),
    });
  }

  // kind: passengerList | accountSlip; format: pdf | csv. Of the trip and date on the map.
  async tripDocument(kind, format) {
    const selection = this.controller.selection;
    if (!selection?.date)
      return;
    try {
      const answer = await this.store.tripDocument(kind, selection, format);
      const name = `${NAMES[kind]}-${selection.line}-${selection.trip}-${selection.date}`;
      if (format === 'csv')
        this.view.download(answer.csv, `${name}.csv`, CSV);
      else
        this.view.openDocument(base64Bytes(answer.pdf), 'application/pdf');
    } catch (error) {
      this.controller.failed(error, () => this.tripDocument(kind, format));
    }
  }

  // Between the seats and the reports; the seats' choice stays as it was.
  async toggle() {
    if (this.view.part === 'reports') {
      this.view.showPart('work');
      this.view.keepFocus();
      return;
    }
    this.view.closeDialog();
    this.view.showPart('reports');
    this.reports.focus();
    if (!this.reports.linesFilled) {
      const today = bus.isoDate(this.controller.now());
      this.reports.setRange(today, today);
      await this.fillLines();
    }
  }

  // The lines of every origin the branch sells from.
  async fillLines() {
    try {
      const options = [];
      for (const origin of this.view.origins()) {
        for (const line of await this.store.lines(origin))
          options.push({ value: String(field(line, 'Hat_no')),
            label: `${origin} – ${field(line, 'Nereye')} (hat ${field(line, 'Hat_no')})` });
      }
      this.reports.fillLines(options);
    } catch (error) {
      this.failed(error);
    }
  }

  failed(error) {
    if (!(error instanceof ConnectionLost))
      this.reports.say(errorText(error));
  }

  async sales(from, to) {
    try {
      this.reports.say('');
      this.reports.showSales(salesTables(await this.store.sales(from, to)));
    } catch (error) {
      this.failed(error);
    }
  }

  async salesCsv(from, to) {
    try {
      const answer = await this.store.sales(from, to, 'csv');
      this.view.download(answer.csv, reportFileName('satislar', { from, to }), CSV);
    } catch (error) {
      this.failed(error);
    }
  }

  async occupancy(line, from, to) {
    try {
      this.reports.say('');
      this.reports.showOccupancy(occupancyChart(await this.store.occupancy(line, from, to)));
    } catch (error) {
      this.failed(error);
    }
  }

  async occupancyCsv(line, from, to) {
    try {
      const answer = await this.store.occupancy(line, from, to, 'csv');
      this.view.download(answer.csv, reportFileName('doluluk', { line, from, to }), CSV);
    } catch (error) {
      this.failed(error);
    }
  }
}
