// What the page knows of the server: one connection, the branch's session on it, the
// providers of its Tirvana.seyahat object, and each read or write as one request.

import { ErrorCode } from './errorcodes.js';
import { ConnectionLost, Rpc, RpcError } from './rpc.js';
import { packetObjects, seatRecord } from './records.js';

const PROVIDERS = ['tedarikhat', 'tedarikgelen', 'tedarikadet', 'tedarikrapor', 'tedariksefer',
  'tedarikdurum'];
const SESSION_KEY = 'tirvana.session';

// The server took the request and refused what it asked, with its own text.
export class Refused extends Error {}

export class Store {
  // answerWithin, loginWithin: settings.js's, in seconds; storage: where the session token
  // outlives a reload (the tab's sessionStorage).
  constructor({ url, answerWithin, loginWithin, storage }) {
    this.url = url;
    this.answerWithin = answerWithin;
    this.loginWithin = loginWithin;
    this.storage = storage;
    this.rpc = null;
    this.providers = {};
    this.branch = '';
    this.seatsChangedHandler = () => {};
    this.lostHandler = () => {};
  }

  onSeatsChanged(handler) {
    this.seatsChangedHandler = handler;
  }

  // Called when an open connection goes away; not for one closed by disconnect().
  onLost(handler) {
    this.lostHandler = handler;
  }

  get connected() {
    return this.rpc?.isOpen ?? false;
  }

  async connect() {
    this.disconnect();
    const rpc = new Rpc(this.url, this.answerWithin);
    rpc.on('seats.changed', (params) => this.seatsChangedHandler(params));
    rpc.onClose(() => {
      if (this.rpc === rpc) {
        this.rpc = null;
        this.lostHandler();
      }
    });
    this.rpc = rpc;
    try {
      await rpc.open();
    } catch (error) {
      if (this.rpc === rpc)
        this.rpc = null;
      throw error;
    }
  }

  disconnect() {
    const rpc = this.rpc;
    this.rpc = null;
    rpc?.close();
  }

  call(method, params, answerWithin = this.answerWithin) {
    return this.batch([[method, params]], answerWithin).then(([result]) => result);
  }

  batch(calls, answerWithin = this.answerWithin) {
    return this.rpc ? this.rpc.batch(calls, answerWithin)
      : Promise.reject(new ConnectionLost('not connected'));
  }

  get hasSession() {
    return Boolean(this.storage.getItem(SESSION_KEY));
  }

  // The branch's name as the server spells it. A connection whose login was answered is
  // logged in even if what follows fails: it is dropped, so that the next attempt starts
  // on a new one.
  async login(branch, password) {
    const result = await this.call('session.login', { branch, password }, this.loginWithin);
    return this.started(result, branch);
  }

  // The branch of the session this tab had, or null when the server does not know it (it
  // restarted, the session expired or ended, or there was none).
  async resume() {
    const session = this.storage.getItem(SESSION_KEY);
    if (!session)
      return null;
    let result;
    try {
      result = await this.call('session.resume', { session });
    } catch (error) {
      // A server without sessions to resume, or a token it cannot read, knows none either.
      const unknown = error instanceof RpcError && [ErrorCode.NotAuthenticated,
        ErrorCode.MethodNotFound, ErrorCode.InvalidParams].includes(error.code);
      if (!unknown)
        throw error;
      this.storage.removeItem(SESSION_KEY);
      return null;
    }
    return this.started(result, '');
  }

  // After a login or a resume: the token kept for the next resume, and the providers.
  async started(result, asked) {
    try {
      if (typeof result?.session === 'string')
        this.storage.setItem(SESSION_KEY, result.session);
      this.branch = result?.branch ?? asked;
      const { object } = await this.call('object.create', { progid: 'Tirvana.seyahat' });
      const handles = await this.batch(PROVIDERS.map((name) =>
        ['object.get', { object, name }]));
      this.providers = Object.fromEntries(PROVIDERS.map((name, i) => [name, handles[i].provider]));
      return this.branch;
    } catch (error) {
      this.disconnect();
      throw error;
    }
  }

  // The server forgets the session; the page does too, whether or not the server answered.
  async logout() {
    this.storage.removeItem(SESSION_KEY);
    try {
      if (this.connected)
        await this.call('session.logout', {});
    } catch {
      // Closing the connection below ends what the server still holds for it.
    } finally {
      this.disconnect();
    }
  }

  // The company's seat rules as the server applies them to this connection.
  async rules() {
    const rules = await this.call('seats.rules', {});
    return {
      neighbour: rules?.neighbour === 'block' ? 'block' : 'off',
      reservationLapseMinutes: Math.max(0, Number(rules?.reservationLapseMinutes) || 0),
    };
  }

  // A provider's records for those parameters, read anew in one request.
  async read(name, params) {
    const packet = await this.call('provider.getRecords',
      { provider: this.providers[name], count: -1, metadata: true, params });
    return packetObjects(packet);
  }

  arriving(branch) {
    return this.read('tedarikgelen', { nereye: branch });
  }

  lines(origin) {
    return this.read('tedarikhat', { nereden: origin });
  }

  trips(line) {
    return this.read('tedarikadet', { hat: line });
  }

  async report(line, trip) {
    const [report] = await this.read('tedarikrapor', { hat: line, sefer: trip });
    return report ?? null;
  }

  async seats(line, trip) {
    return (await this.read('tedariksefer', { hat: line, sefer: trip })).map(seatRecord);
  }

  async watch({ line, trip, date }) {
    const { watch } = await this.call('seats.watch', { line, trip, date });
    return watch;
  }

  unwatch(watch) {
    if (this.connected)
      this.call('seats.unwatch', { watch }).catch(() => {});
  }

  // together: the operator confirmed that the passenger travels with the one beside.
  sell({ line, trip, date }, seat, sale, together) {
    const row = {
      state: 'insert',
      values: {
        Tarih: date, Hat: line, Sefer: trip, Koltuk: seat,
        Durum: sale.durum, Cins: sale.cins, Alindigi_yer: this.branch,
      },
    };
    if (together)
      row.together = true;
    return this.apply('tedarikdurum', [row]);
  }

  // Changes and deletions name the record by every field as it was read.
  confirm(record) {
    return this.apply('tedariksefer',
      [{ state: 'update', original: record.original, values: { Durum: 'satildi' } }]);
  }

  release(record) {
    return this.apply('tedariksefer', [{ state: 'delete', original: record.original }]);
  }

  // ---- tickets: each one request; a refusal comes back as an RpcError with data ----

  // params: tickets.js saleRequest()'s. Resolves to the ticket.
  sellTicket(params) {
    return this.call('tickets.sell', params);
  }

  // The seat's held ticket, or null when it is empty or was taken without passenger data.
  seatTicket({ line, trip, date }, seat) {
    return this.call('tickets.seat', { line, trip, date, seat });
  }

  async findTickets(text) {
    return (await this.call('tickets.find', { text }))?.tickets ?? [];
  }

  cancelTicket(pnr) {
    return this.call('tickets.cancel', { pnr });
  }

  // { pnr, duplicate, contentType, pdf (base64) }; the server counts each one as a print.
  ticketDocument(pnr) {
    return this.call('tickets.document', { pnr });
  }

  // ---- the trip's documents and the company's figures ----

  // kind: passengerList | accountSlip; format: json | pdf | csv.
  tripDocument(kind, { line, trip, date }, format = 'json') {
    return this.call(`trips.${kind}`, { line, trip, date, format });
  }

  sales(from, to, format = 'json') {
    return this.call('reports.sales', { from, to, format });
  }

  occupancy(line, from, to, format = 'json') {
    return this.call('reports.occupancy', { line, from, to, format });
  }

  async apply(name, delta) {
    const result = await this.call('provider.applyUpdates',
      { provider: this.providers[name], delta, maxErrors: 0 });
    if (result.errorCount > 0)
      throw new Refused(result.errors?.[0]?.message ?? 'kaydedilemedi');
  }
}
