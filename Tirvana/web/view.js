// Everything the page does with the document: it draws what it is given and hands the
// operator's actions on as callbacks (bindX). It asks the server nothing and decides nothing.
//
// It marks where the page is on <body> for anyone who waits on it (the browser tests):
// data-state connecting | login | ready | closed (lost after login); data-connection
// open | closed; data-seats none | loading | shown; data-shown LINE/TRIP/DATE of the map on
// screen; data-redraws counts its drawings; data-live on | off (watching its seats);
// data-busy while a write runs; data-rules "neighbour/lapse minutes" once they are known.
// Each list marks what it was filled for (data-origin, data-line, data-trip).

import { ReportView } from './reportview.js';
import { SaleForm } from './saleform.js';
import { SeatMap } from './seatmap.js';

function fillSelect(select, options, placeholder) {
  select.replaceChildren();
  if (placeholder) {
    const option = new Option(placeholder, '');
    option.disabled = true;
    option.selected = true;
    select.add(option);
  }
  for (const { value, label } of options)
    select.add(new Option(label, value));
  select.disabled = options.length === 0;
}

export class View {
  constructor(document) {
    this.document = document;
    this.body = document.body;
    const $ = (id) => document.getElementById(id);
    this.$ = $;
    this.seatMap = new SeatMap({ seats: $('seats'), legend: $('legend'),
      dialog: $('seatDialog'), title: $('seatDialogTitle'), text: $('seatDialogText'),
      ticket: $('seatTicket'), form: $('saleForm'), note: $('seatActionsNote'),
      actions: $('seatActions') });
    this.saleForm = new SaleForm(document);
    this.reports = new ReportView(document);
    $('choice').addEventListener('submit', (event) => event.preventDefault());
  }

  // ---- the operator's actions ----

  bindLogin(handler) {
    this.$('loginForm').addEventListener('submit', (event) => {
      event.preventDefault();
      handler(this.$('branch').value.trim(), this.$('password').value);
    });
  }

  // Each handler gets the list's new value.
  bindOrigin(handler) {
    this.$('origin').addEventListener('change', (e) => handler(e.target.value));
  }

  bindLine(handler) {
    this.$('line').addEventListener('change', (e) => handler(Number(e.target.value)));
  }

  bindTrip(handler) {
    this.$('trip').addEventListener('change', (e) => handler(Number(e.target.value)));
  }

  bindDate(handler) {
    this.$('date').addEventListener('change', (e) => handler(e.target.value));
  }

  bindSeat(handler) {
    this.seatMap.bindSeat(handler);
  }

  bindReconnect(handler) {
    this.$('reconnect').addEventListener('click', () => handler());
  }

  bindLogout(handler) {
    this.$('logout').addEventListener('click', () => handler());
  }

  bindRetry(handler) {
    this.$('retry').addEventListener('click', () => handler());
  }

  // handler(values): the passenger form's values as saleform.js reads them.
  bindSaleForm(handler) {
    this.saleForm.bind(handler);
  }

  // handler(text) for a search; pick(index) for one of the tickets it listed.
  bindFind(handler, pick) {
    this.$('findForm').addEventListener('submit', (event) => {
      event.preventDefault();
      handler(this.$('findText').value.trim());
    });
    this.$('findResults').addEventListener('click', (event) => {
      const button = event.target.closest('button');
      if (button)
        pick(Number(button.dataset.index));
    });
  }

  // handler(kind, format): a document of the trip on the map.
  bindTripDocument(handler) {
    this.$('tripDocs').addEventListener('click', (event) => {
      const button = event.target.closest('button');
      if (button)
        handler(button.dataset.document, button.dataset.format);
    });
  }

  bindReportsButton(handler) {
    this.$('reportsButton').addEventListener('click', () => handler());
  }

  // ---- where the page is ----

  setState(state) {
    this.body.dataset.state = state;
  }

  get state() {
    return this.body.dataset.state;
  }

  setConnected(open) {
    this.body.dataset.connection = open ? 'open' : 'closed';
  }

  status(text, note = '') {
    this.$('connection').textContent = text;
    this.$('reconnectNote').textContent = note;
    this.$('reconnectNote').hidden = !note;
  }

  // The one part of the page on screen (login, lost or work), and the bar's button for it.
  showPart(part) {
    for (const id of ['login', 'lost', 'work', 'reports'])
      this.$(id).hidden = id !== part;
    const working = part === 'work' || part === 'reports';
    this.$('logout').hidden = !working;
    this.$('reportsButton').hidden = !working;
    this.$('reportsButton').textContent = part === 'reports' ? 'Koltuk satışı' : 'Raporlar';
    this.$('reconnect').hidden = part !== 'lost';
  }

  get part() {
    return ['login', 'lost', 'work', 'reports'].find((id) => !this.$(id).hidden) ?? '';
  }

  // branch: the name to fill in (then the password is asked for); note: why it is asked.
  showLogin({ branch = '', note = '' } = {}) {
    this.closeDialog();
    this.showPart('login');
    this.$('loginNote').textContent = note;
    this.$('loginNote').hidden = !note;
    this.setState('login');
    if (branch)
      this.$('branch').value = branch;
    this.$(branch ? 'password' : 'branch').focus();
  }

  // The button stays focusable while it waits, so the focus does not drop to the body.
  loginBusy(busy) {
    const button = this.$('loginButton');
    button.setAttribute('aria-disabled', String(busy));
    button.textContent = busy ? 'Bekleyin…' : 'Giriş';
    if (busy)
      this.$('loginError').textContent = '';
    else
      this.$('password').value = '';
  }

  loginFailed(text) {
    this.$('loginError').textContent = text;
    this.$('password').value = '';
    this.$('password').focus();
  }

  showWork(branch) {
    this.showPart('work');
    this.$('loginNote').hidden = true;
    this.status(`Şube: ${branch}`);
  }

  // The connection went away after the login: the work waits, hidden, for it to come back.
  showLost(text, note) {
    this.closeDialog();
    this.setState('closed');
    this.setConnected(false);
    this.status(text, note);
    this.showPart('lost');
    this.body.dataset.seats = 'none';
    this.body.dataset.shown = '';
    this.keepFocus();
  }

  reload() {
    this.document.location.reload();
  }

  setRules(rules) {
    this.body.dataset.rules = `${rules.neighbour}/${rules.reservationLapseMinutes}`;
    this.$('besideLegend').hidden = rules.neighbour !== 'block';
  }

  // ---- line, trip and date ----

  choice() {
    return {
      origin: this.$('origin').value,
      line: Number(this.$('line').value),
      trip: Number(this.$('trip').value),
      date: this.$('date').value,
    };
  }

  origins() {
    return [...this.$('origin').options].map((o) => o.value);
  }

  fillOrigins(origins) {
    fillSelect(this.$('origin'), origins.map((o) => ({ value: o, label: o })));
  }

  // Emptied lists lose their marks; a filled one is marked with what it was filled for.
  fillLines(options, placeholder, origin) {
    fillSelect(this.$('line'), options, placeholder);
    this.mark('line', 'origin', origin);
  }

  fillTrips(options, line) {
    fillSelect(this.$('trip'), options);
    this.mark('trip', 'line', line);
  }

  fillDates(options, trip) {
    fillSelect(this.$('date'), options);
    this.mark('date', 'trip', trip);
  }

  mark(id, key, value) {
    if (value === undefined)
      delete this.$(id).dataset[key];
    else
      this.$(id).dataset[key] = String(value);
  }

  focusChoice() {
    this.$(this.$('line').disabled ? 'origin' : 'line').focus();
  }

  // info: { time, to, day, price } of the trip, or null when there is none to show.
  showTripInfo(info) {
    this.$('tripInfo').hidden = !info;
    if (!info)
      return;
    this.$('infoTime').textContent = info.time;
    this.$('infoTo').textContent = info.to;
    this.$('infoDay').textContent = info.day;
    this.$('infoPrice').textContent = info.price;
  }

  // ---- messages ----

  say(text, kind = 'info') {
    const message = this.$('message');
    message.textContent = text;
    message.dataset.kind = kind;
    const retry = this.$('retry');
    const focused = this.document.activeElement === retry;
    retry.hidden = true;
    if (focused)
      this.keepFocus();
  }

  // A failure the operator can try again from; focus goes to the button when asked (after
  // a dialog closed under it) and stays where it is otherwise.
  offerRetry(text, focus) {
    this.say(text, 'error');
    this.$('retry').hidden = false;
    if (focus)
      this.$('retry').focus();
    else
      this.keepFocus();
  }

  // ---- the seat map ----

  hideMap() {
    this.$('map').hidden = true;
    this.$('tripDocs').hidden = true;
    this.$('tripInfo').hidden = true;
    this.body.dataset.seats = 'none';
    this.body.dataset.shown = '';
  }

  showMap() {
    this.$('map').hidden = false;
    this.$('tripDocs').hidden = false;
  }

  // Sets a list to a value it was filled with; the date list takes one it was not (a past
  // trip's, found by a search) as an option of its own.
  selectValue(id, value, label = value) {
    const select = this.$(id);
    if (![...select.options].some((o) => o.value === value))
      select.add(new Option(label, value));
    select.disabled = false;
    select.value = value;
  }

  // ---- the search ----

  // labels: one line per ticket found.
  showFound(message, labels) {
    this.$('findMessage').textContent = message;
    this.$('findResults').replaceChildren(...labels.map((label, index) => {
      const item = this.document.createElement('li');
      const button = this.document.createElement('button');
      button.type = 'button';
      button.className = 'secondary';
      button.dataset.index = String(index);
      button.textContent = label;
      item.append(button);
      return item;
    }));
  }

  // ---- documents ----

  // Opens a PDF in a tab of its own, where the browser's viewer prints it.
  openDocument(bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    this.document.defaultView.open(url, '_blank');
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  download(content, name, type) {
    const url = URL.createObjectURL(new Blob([content], { type }));
    const link = this.document.createElement('a');
    link.href = url;
    link.download = name;
    link.hidden = true;
    this.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  setLive(on) {
    this.body.dataset.live = on ? 'on' : 'off';
  }

  seatsLoading() {
    this.body.dataset.seats = 'loading';
  }

  // cells: seats.js seatCells(); counts: { filled, empty }; shown: "LINE/TRIP/DATE".
  drawSeats(cells, counts, shown) {
    this.seatMap.draw(cells);
    this.$('filled').textContent = String(counts.filled);
    this.$('empty').textContent = String(counts.empty);
    this.body.dataset.seats = 'shown';
    this.body.dataset.shown = shown;
    this.body.dataset.redraws = String(Number(this.body.dataset.redraws ?? 0) + 1);
  }

  focusSeat(seat) {
    this.seatMap.focusSeat(seat);
  }

  // ---- the seat dialog ----

  // actions: [{ label, kind ('' | 'secondary' | 'danger' | 'against'), reason, run }]
  // options: seatmap.js showDialog()'s facts, form and note.
  showDialog(title, text, actions, options) {
    this.seatMap.showDialog(title, text, actions, options);
  }

  // The passenger form for a seat: values as tickets.js formOfTicket() gives them; quick:
  // the choices that take the seat without passenger data, under the form.
  showSaleForm(title, text, values, quick, kindFixed = false) {
    this.saleForm.reset(values, kindFixed);
    this.seatMap.showDialog(title, text, quick,
      { form: true, note: quick.length > 1 ? 'Yolcu bilgisi olmadan:' : '' });
  }

  // field: the form's field the server named, '' for the sale as a whole.
  saleRefused(field, text) {
    this.saleForm.showError(field, text);
  }

  closeDialog() {
    this.seatMap.closeDialog();
  }

  get dialogOpen() {
    return this.seatMap.dialogOpen;
  }

  setBusy(busy) {
    this.body.dataset.busy = String(busy);
    this.seatMap.setBusy(busy);
    this.saleForm.setBusy(busy);
  }

  // ---- focus ----

  // The first of these the operator can reach: the seat last focused on a shown map, the
  // line list, the password, the reconnect button.
  keepFocus() {
    const active = this.document.activeElement;
    if (active && active !== this.body && active.isConnected && !active.disabled
      && active.getClientRects().length > 0)
      return;
    if (this.dialogOpen)
      return;
    const candidates = [this.seatMap.currentSeat(), this.$('retry'), this.$('line'),
      this.$('origin'), this.$('password'), this.$('reconnect'), this.$('branch')];
    const target = candidates.find((e) => e && !e.disabled && e.getClientRects().length > 0);
    target?.focus();
  }
}
