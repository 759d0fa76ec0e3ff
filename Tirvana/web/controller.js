// The workstation's course: log in (or take the tab's session up again), choose a line, a
// trip and a date, act on a seat, and come back by itself when the connection goes. It asks
// the store and tells the view; it touches no element itself.

import * as bus from './seats.js';
import { field, timeText } from './records.js';
import { ConnectionLost, NoAnswer } from './rpc.js';
import { errorText, loginErrorText, LOST } from './messages.js';
import { ReportActions } from './reportactions.js';
import { SeatActions } from './seatactions.js';
import { TicketFinder } from './ticketfinder.js';
import { reconnectPause } from './settings.js';

const CANNOT_CONNECT = 'Sunucuya bağlanılamadı.';
const SESSION_UNKNOWN = 'Sunucu bu oturumu artık tanımıyor (yeniden başlamış olabilir): '
  + 'sürdürmek için şifreyi yeniden girin.';

export class Controller {
  // settings: settings.js readSettings(); random and now stand in for Math.random and the
  // clock.
  constructor(store, view, settings, { random = Math.random, now = () => new Date() } = {}) {
    this.store = store;
    this.view = view;
    this.settings = settings;
    this.random = random;
    this.now = now;
    this.branch = '';
    this.rules = bus.NO_RULES;
    this.departure = '';
    // The line's fare, which a sale's form starts with ('' when unknown).
    this.fare = '';
    this.trips = [];
    // The line, trip and date of the map; kept while the connection is away.
    this.selection = null;
    this.shown = null;
    this.watch = 0;
    this.watchKey = '';
    this.reading = null;
    this.readAgain = false;
    this.loggingIn = false;
    this.seatActions = new SeatActions(this);
    this.finder = new TicketFinder(this);
    this.reportActions = new ReportActions(this);
    this.retryAction = null;
    this.attempt = 0;
    this.timer = 0;
    this.reconnecting = false;

    view.bindLogin((branch, password) => this.login(branch, password));
    view.bindOrigin((origin) => this.loadLines(origin));
    view.bindLine((line) => this.loadTrips(line));
    view.bindTrip((trip) => this.tripChosen(trip));
    view.bindDate((date) => {
      view.say('');
      this.dateChosen(date);
    });
    view.bindSeat((seat) => this.seatActions.open(seat));
    view.bindReconnect(() => this.reconnect());
    view.bindLogout(() => this.logout());
    view.bindRetry(() => this.retry());
    store.onSeatsChanged((params) => this.seatsChanged(params));
    store.onLost(() => this.lost());
  }

  // ---- connection and session ----

  async start() {
    this.view.setState('connecting');
    try {
      await this.store.connect();
    } catch {
      this.view.status(CANNOT_CONNECT);
      this.view.showLogin();
      return;
    }
    this.view.setConnected(true);
    if (this.store.hasSession) {
      try {
        const branch = await this.store.resume();
        if (branch) {
          await this.enter(branch, false);
          return;
        }
      } catch (error) {
        this.store.disconnect();
        this.view.setConnected(false);
        this.view.showLogin();
        this.view.loginFailed(errorText(error));
        return;
      }
    }
    this.view.status('Bağlandı');
    this.view.showLogin();
  }

  async login(branch, password) {
    if (this.loggingIn)
      return;
    this.loggingIn = true;
    this.view.loginBusy(true);
    let name;
    try {
      if (!this.store.connected) {
        try {
          await this.store.connect();
        } catch {
          throw new Error(CANNOT_CONNECT);
        }
        this.view.setConnected(true);
      }
      name = await this.store.login(branch, password);
    } catch (error) {
      // A login answered after its bound would leave this connection logged in, and a
      // second login on it is refused: the next attempt starts on a new one.
      if (error instanceof NoAnswer)
        this.store.disconnect();
      this.view.setConnected(this.store.connected);
      this.view.loginBusy(false);
      this.view.loginFailed(loginErrorText(error));
      return;
    } finally {
      this.loggingIn = false;
    }
    this.view.loginBusy(false);
    await this.enter(name, name === this.branch && Boolean(this.selection?.date));
  }

  // restore: the same branch again after the connection was away; its map comes back.
  async enter(branch, restore) {
    this.branch = branch;
    this.attempt = 0;
    this.view.setConnected(true);
    this.view.showWork(branch);
    this.view.focusChoice();
    await this.loadRules();
    this.view.setState('ready');
    if (restore) {
      this.view.showMap();
      this.view.say('');
      await this.showSeats();
      this.view.keepFocus();
      return;
    }
    this.hideMap();
    await this.loadOrigins();
    this.view.focusChoice();
  }

  // The server reads its rules when the workstation connects, so once per login is enough.
  // Without them the page shows none and the server still enforces its own.
  async loadRules() {
    try {
      this.rules = await this.store.rules();
    } catch {
      this.rules = bus.NO_RULES;
    }
    this.view.setRules(this.rules);
  }

  async logout() {
    clearTimeout(this.timer);
    await this.store.logout();
    this.view.reload();
  }

  // Before the login nothing is lost (the server closes a connection that does not log in
  // soon enough): the next login connects anew. After it, the page comes back by itself.
  lost() {
    this.view.setConnected(false);
    this.forgetWatch();
    if (this.reconnecting)
      return;
    if (this.view.state !== 'ready' && this.view.state !== 'closed') {
      this.view.status('');
      return;
    }
    this.view.showLost(LOST);
    this.scheduleReconnect();
  }

  scheduleReconnect() {
    clearTimeout(this.timer);
    const pause = reconnectPause(this.attempt, this.settings, this.random());
    this.attempt += 1;
    this.view.status(LOST, `${Math.ceil(pause / 1000)} saniye sonra yeniden bağlanılacak.`);
    this.timer = setTimeout(() => this.reconnect(), pause);
  }

  // Takes the session up again on a new connection. Nothing sent before is sent again: a
  // write that was under way is settled by reading the seats anew.
  async reconnect() {
    clearTimeout(this.timer);
    if (this.reconnecting)
      return;
    this.reconnecting = true;
    this.view.status(LOST, 'Yeniden bağlanılıyor…');
    let branch = null;
    try {
      await this.store.connect();
      this.view.setConnected(true);
      branch = await this.store.resume();
    } catch {
      this.store.disconnect();
      this.view.setConnected(false);
      this.reconnecting = false;
      this.scheduleReconnect();
      return;
    }
    this.reconnecting = false;
    if (branch) {
      await this.enter(branch, branch === this.branch && Boolean(this.selection?.date));
      return;
    }
    this.attempt = 0;
    this.view.status('Bağlandı');
    this.view.showLogin({ branch: this.branch, note: SESSION_UNKNOWN });
  }

  // ---- failures ----

  // What a failed read or write leaves to the operator: a lost connection is said and mended
  // by lost(); one that got no answer can be tried again.
  failed(error, retry) {
    if (error instanceof ConnectionLost)
      return;
    if (error instanceof NoAnswer) {
      this.retryAction = retry;
      this.view.offerRetry(errorText(error), false);
      return;
    }
    this.view.say(errorText(error), 'error');
  }

  retry() {
    const action = this.retryAction;
    this.retryAction = null;
    this.view.say('');
    action?.();
  }

  // The records `read` gives, or undefined when it failed (said) or the choice it was for
  // changed meanwhile (the read for the new one fills the list).
  async readFor(read, stillChosen, retry) {
    try {
      const records = await read();
      return stillChosen() ? records : undefined;
    } catch (error) {
      if (stillChosen())
        this.failed(error, retry);
      return undefined;
    }
  }

  // ---- line, trip and date ----

  hideMap() {
    this.view.hideMap();
    this.selection = null;
    this.shown = null;
    this.unwatch();
  }

  // The branch's own lines first; a branch also sells on the lines that come to it, so their
  // origins can be chosen too.
  async loadOrigins() {
    let origins = [this.branch];
    try {
      const arriving = await this.store.arriving(this.branch);
      const others = new Set(arriving.map((l) => field(l, 'Nereden'))
        .filter((n) => n && n !== this.branch));
      origins = origins.concat([...others].sort((a, b) => a.localeCompare(b, 'tr')));
    } catch (error) {
      this.failed(error, () => this.loadOrigins());
    }
    this.view.fillOrigins(origins);
    await this.loadLines(this.view.choice().origin);
  }

  async loadLines(origin) {
    this.hideMap();
    this.view.fillTrips([]);
    this.view.fillDates([]);
    this.view.mark('line', 'origin', undefined);
    const lines = await this.readFor(() => this.store.lines(origin),
      () => this.view.choice().origin === origin, () => this.loadLines(origin));
    if (!lines)
      return;
    const options = lines.map((l) => ({
      value: String(field(l, 'Hat_no')),
      label: `${field(l, 'Nereye')} (hat ${field(l, 'Hat_no')})`,
    }));
    this.view.fillLines(options, options.length ? 'Hat seçiniz' : 'Buradan kalkan hat yok',
      origin);
  }

  async loadTrips(line) {
    this.hideMap();
    this.view.fillDates([]);
    this.view.mark('trip', 'line', undefined);
    const trips = await this.readFor(() => this.store.trips(line),
      () => this.view.choice().line === line, () => this.loadTrips(line));
    if (!trips)
      return;
    this.trips = trips;
    this.view.fillTrips(trips.map((t) => ({
      value: String(field(t, 'Sefer_no')),
      label: `${field(t, 'Sefer_no')} — ${timeText(field(t, 'Saat'))}`,
    })), line);
    if (trips.length === 0) {
      this.view.say('Bu hattın seferi yoktur');
      return;
    }
    this.view.say('');
    await this.tripChosen(this.view.choice().trip);
  }

  async tripChosen(trip) {
    this.hideMap();
    this.departure = '';
    this.fare = '';
    const { line } = this.view.choice();
    const chosen = this.trips.find((t) => field(t, 'Sefer_no') === trip);
    const day = field(chosen, 'Gun');
    const dates = bus.runDates(day, this.now(), 4, field(chosen, 'Saat') ?? '');
    this.view.fillDates(dates.map((d) => ({ value: d, label: bus.dateLabel(d) })), trip);
    if (bus.dayIndex(day) < 0)
      this.view.say(`Seferin günü (${day ?? ''}) bilinmiyor: önümüzdeki yedi gün gösteriliyor.`);
    const report = await this.readFor(() => this.store.report(line, trip),
      () => this.view.choice().trip === trip, () => this.tripChosen(trip));
    if (report === undefined)
      return;
    this.departure = field(report, 'Saat') ?? '';
    const index = bus.dayIndex(field(report, 'Gun'));
    const price = field(report, 'Fiyat');
    this.fare = price === null ? '' : String(price);
    this.view.showTripInfo(report && {
      time: timeText(field(report, 'Saat')),
      to: field(report, 'Nereye') ?? '',
      day: index < 0 ? field(report, 'Gun') ?? '' : bus.DAY_LABELS[index],
      price: price === null ? '' : `${price} TL`,
    });
    await this.dateChosen(this.view.choice().date);
  }

  async dateChosen(date) {
    const { line, trip } = this.view.choice();
    this.selection = { line, trip, date };
    if (!date)
      return;
    this.view.showMap();
    await this.showSeats();
  }

  // ---- live seats ----

  // The watch and the read go out together: the server answers them in that order, so no
  // change falls between them.
  async showSeats() {
    await Promise.all([this.watchSelection(), this.loadSeats()]);
  }

  unwatch() {
    const old = this.watch;
    this.forgetWatch();
    if (old)
      this.store.unwatch(old);
  }

  // A watch ends with its connection.
  forgetWatch() {
    this.watch = 0;
    this.watchKey = '';
    this.view.setLive(false);
  }

  async watchSelection() {
    const selection = this.selection;
    const key = `${selection.line}/${selection.trip}/${selection.date}`;
    if (this.watchKey === key)
      return;
    this.unwatch();
    this.watchKey = key;
    try {
      const watch = await this.store.watch(selection);
      if (this.watchKey === key) {
        this.watch = watch;
        this.view.setLive(true);
      } else {
        this.store.unwatch(watch);
      }
    } catch {
      // Without a watch the page reads the seats after each of its own writes.
      if (this.watchKey === key)
        this.watchKey = '';
    }
  }

  seatsChanged(params) {
    if (!this.selection?.date)
      return;
    const { line, trip, date } = this.selection;
    const ours = (this.watch && params.watch === this.watch)
      || (params.line === line && params.trip === trip && params.date === date);
    if (ours)
      this.loadSeats();
  }

  // One reading at a time; a change that comes in while one runs reads once more after it.
  loadSeats() {
    if (this.reading) {
      this.readAgain = true;
      return this.reading;
    }
    this.reading = (async () => {
      try {
        do {
          this.readAgain = false;
          const wanted = this.selection;
          if (!wanted?.date)
            return;
          this.view.seatsLoading();
          const records = await this.store.seats(wanted.line, wanted.trip);
          if (this.selection === wanted)
            this.draw(records, wanted);
          else
            this.readAgain = true;
        } while (this.readAgain);
      } catch (error) {
        this.failed(error, () => this.showSeats());
      } finally {
        this.reading = null;
      }
    })();
    return this.reading;
  }

  context() {
    return { branch: this.branch, rules: this.rules, departure: this.departure, now: this.now() };
  }

  draw(records, { line, trip, date }) {
    this.shown = bus.seatsOfDate(records, date);
    this.view.drawSeats(bus.seatCells(this.shown, this.context()), this.shown,
      `${line}/${trip}/${date}`);
  }
}
