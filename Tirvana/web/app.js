// The branch workstation: log in as a branch, choose a line, a trip and a date, and sell,
// reserve, confirm or release seats on the seat map, which follows every writer's changes.
//
// The page marks where it is on <body> for anyone who waits on it (the browser tests):
// data-state connecting | login | ready | closed (lost after login); data-connection
// open | closed; data-seats none | loading | shown;
// data-shown LINE/TRIP/DATE of the map on screen; data-redraws counts its drawings;
// data-live on | off (watching its seats); data-busy while a write runs;
// data-rules "neighbour/lapse minutes" once the company's seat rules are known.

import { Rpc, RpcError, CONNECTION_LOST } from './rpc.js';
import * as bus from './seats.js';

const $ = (id) => document.getElementById(id);
const body = document.body;

const session = {
  rpc: null,
  branch: '',
  providers: {},
  lines: [],
  trips: [],
  selection: { line: null, trip: null, date: '' },
  shown: null,
  watch: 0,
  watchKey: '',
  focusSeat: 1,
  // The company's seat rules as the server applies them to this connection.
  rules: { neighbour: 'off', reservationLapseMinutes: 0 },
  departure: '',
};

// ---- talking to the server ----------------------------------------------------------

function call(method, params) {
  return session.rpc.call(method, params);
}

// A provider reads one sequence of fetches at a time: calls on one provider wait for each
// other, so two choices made quickly do not mix their parameters.
const providerQueue = new Map();
function withProvider(name, work) {
  const before = providerQueue.get(name) ?? Promise.resolve();
  const run = before.catch(() => {}).then(() => work(session.providers[name]));
  providerQueue.set(name, run);
  return run;
}

function packetObjects(packet) {
  const names = (packet.metadata?.fields ?? []).map((f) => f.name);
  return (packet.rows ?? []).map((row) => Object.fromEntries(names.map((n, i) => [n, row[i]])));
}

// Field names as the store spells them; a record is read without regard to their case.
function field(record, name) {
  if (name in record)
    return record[name];
  const lower = name.toLowerCase();
  const key = Object.keys(record).find((k) => k.toLowerCase() === lower);
  return key === undefined ? null : record[key];
}

function fetchRecords(name, params) {
  return withProvider(name, async (provider) => {
    await call('provider.reset', { provider });
    const packet = await call('provider.getRecords', { provider, count: -1, metadata: true, params });
    return packetObjects(packet);
  });
}

async function applyDelta(name, delta) {
  const result = await withProvider(name, (provider) =>
    call('provider.applyUpdates', { provider, delta, maxErrors: 0 }));
  if (result.errorCount > 0)
    throw new RpcError(-32000, result.errors?.[0]?.message ?? 'kaydedilemedi');
}

const ENGLISH_TEXTS = {
  'Record changed by another user': 'Kayıt bu arada başka bir yerde değiştirildi',
};

function errorText(error) {
  if (error instanceof RpcError && error.code === CONNECTION_LOST)
    return 'Sunucuyla bağlantı kesildi.';
  const text = error?.message ?? String(error);
  return ENGLISH_TEXTS[text] ?? text;
}

// ---- messages and markers -----------------------------------------------------------

function say(text, kind = 'info') {
  const message = $('message');
  message.textContent = text;
  message.dataset.kind = kind;
}

function setState(state) {
  body.dataset.state = state;
}

// ---- connection and login -----------------------------------------------------------

function endpoint() {
  return (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/';
}

async function openConnection() {
  const rpc = new Rpc(endpoint());
  rpc.on('seats.changed', seatsChanged);
  rpc.onClose(() => connectionLost(rpc));
  await rpc.open();
  session.rpc = rpc;
  body.dataset.connection = 'open';
}

async function start() {
  try {
    await openConnection();
    $('connection').textContent = 'Bağlandı';
  } catch {
    $('connection').textContent = 'Sunucuya bağlanılamadı.';
  }
  $('login').hidden = false;
  setState('login');
  $('branch').focus();
}

// The server closes a connection that does not log in soon enough: before the login that is
// no loss, the next attempt connects anew.
function connectionLost(rpc) {
  if (rpc !== session.rpc)
    return;
  session.rpc = null;
  body.dataset.connection = 'closed';
  if (body.dataset.state !== 'ready') {
    $('connection').textContent = '';
    return;
  }
  setState('closed');
  $('connection').textContent = 'Sunucuyla bağlantı kesildi.';
  $('reconnect').hidden = false;
  $('logout').hidden = true;
  $('work').hidden = true;
  if ($('seatDialog').open)
    $('seatDialog').close();
}

function loginErrorText(error) {
  if (error.code === -32001)
    return 'Şube adı ya da şifre yanlış.';
  if (error.code === -32005) {
    const seconds = error.data?.retryAfter ?? /(\d+)\s*s\b/.exec(error.message)?.[1];
    return seconds
      ? `Çok fazla hatalı giriş yapıldı. ${seconds} saniye sonra yeniden deneyin.`
      : 'Çok fazla hatalı giriş yapıldı. Bir süre sonra yeniden deneyin.';
  }
  return errorText(error);
}

async function login(event) {
  event.preventDefault();
  const branch = $('branch').value.trim();
  const password = $('password').value;
  const button = $('loginButton');
  $('loginError').textContent = '';
  button.disabled = true;
  button.textContent = 'Bekleyin…';
  let loggedIn = false;
  try {
    if (!session.rpc)
      await openConnection().catch(() => { throw new Error('Sunucuya bağlanılamadı.'); });
    const result = await call('session.login', { branch, password });
    loggedIn = true;
    session.branch = result.branch ?? branch;
    const { object } = await call('object.create', { progid: 'Tirvana.seyahat' });
    for (const name of ['tedarikhat', 'tedarikgelen', 'tedarikadet', 'tedarikrapor', 'tedariksefer',
      'tedarikdurum'])
      session.providers[name] = (await call('object.get', { object, name })).provider;
  } catch (error) {
    // Half a start is no start: the next attempt begins on a new connection.
    if (loggedIn)
      session.rpc?.close();
    $('loginError').textContent = loginErrorText(error);
    $('password').value = '';
    $('password').focus();
    return;
  } finally {
    button.disabled = false;
    button.textContent = 'Giriş';
    $('password').value = '';
  }
  $('login').hidden = true;
  $('work').hidden = false;
  $('logout').hidden = false;
  $('connection').textContent = `Şube: ${session.branch}`;
  await loadRules();
  setState('ready');
  await loadOrigins();
  $('line').focus();
}

// The server reads its rules when the workstation connects, so once per login is enough.
// Without them the page shows none and the server still enforces its own.
async function loadRules() {
  try {
    const rules = await call('seats.rules', {});
    session.rules = {
      neighbour: rules?.neighbour === 'block' ? 'block' : 'off',
      reservationLapseMinutes: Math.max(0, Number(rules?.reservationLapseMinutes) || 0),
    };
  } catch {
    session.rules = { neighbour: 'off', reservationLapseMinutes: 0 };
  }
  body.dataset.rules = `${session.rules.neighbour}/${session.rules.reservationLapseMinutes}`;
  $('besideLegend').hidden = session.rules.neighbour !== 'block';
}

// ---- line, trip and date ------------------------------------------------------------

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

function hideMap() {
  $('map').hidden = true;
  $('tripInfo').hidden = true;
  session.selection = { line: null, trip: null, date: '' };
  session.shown = null;
  body.dataset.seats = 'none';
  body.dataset.shown = '';
  unwatch();
}

// The branch's own lines first; a branch also sells on the lines that come to it, so their
// origins can be chosen too.
async function loadOrigins() {
  let origins = [session.branch];
  try {
    const arriving = await fetchRecords('tedarikgelen', { nereye: session.branch });
    const others = new Set(arriving.map((l) => field(l, 'Nereden'))
      .filter((n) => n && n !== session.branch));
    origins = origins.concat([...others].sort((a, b) => a.localeCompare(b, 'tr')));
  } catch (error) {
    say(errorText(error), 'error');
  }
  fillSelect($('origin'), origins.map((o) => ({ value: o, label: o })));
  await loadLines();
}

// The records a list is filled from, for the choice above it; null when the fetch failed
// (said) or the choice changed meanwhile (the fetch for the new one fills the list).
async function fetchForChoice(name, params, stillChosen) {
  try {
    const records = await fetchRecords(name, params);
    return stillChosen() ? records : null;
  } catch (error) {
    say(errorText(error), 'error');
    return null;
  }
}

// Each list marks what it was filled for (data-origin, data-line, data-trip).
async function loadLines() {
  hideMap();
  fillSelect($('trip'), []);
  fillSelect($('date'), []);
  const origin = $('origin').value;
  delete $('line').dataset.origin;
  const lines = await fetchForChoice('tedarikhat', { nereden: origin }, () => $('origin').value === origin);
  if (!lines)
    return;
  session.lines = lines;
  const options = session.lines.map((l) => ({
    value: String(field(l, 'Hat_no')),
    label: `${field(l, 'Nereye')} (hat ${field(l, 'Hat_no')})`,
  }));
  fillSelect($('line'), options, options.length ? 'Hat seçiniz' : 'Buradan kalkan hat yok');
  $('line').dataset.origin = origin;
}

function timeText(value) {
  return typeof value === 'string' ? value.slice(0, 5) : '';
}

async function loadTrips() {
  hideMap();
  fillSelect($('date'), []);
  const line = Number($('line').value);
  delete $('trip').dataset.line;
  const trips = await fetchForChoice('tedarikadet', { hat: line }, () => Number($('line').value) === line);
  if (!trips)
    return;
  session.trips = trips;
  fillSelect($('trip'), session.trips.map((t) => ({
    value: String(field(t, 'Sefer_no')),
    label: `${field(t, 'Sefer_no')} — ${timeText(field(t, 'Saat'))}`,
  })));
  $('trip').dataset.line = String(line);
  if (session.trips.length === 0) {
    say('Bu hattın seferi yoktur');
    return;
  }
  say('');
  await tripChosen();
}

async function tripChosen() {
  hideMap();
  session.departure = '';
  const line = Number($('line').value);
  const trip = Number($('trip').value);
  const record = session.trips.find((t) => field(t, 'Sefer_no') === trip);
  const day = field(record ?? {}, 'Gun');
  const dates = bus.runDates(day, new Date());
  fillSelect($('date'), dates.map((d) => ({ value: d, label: bus.dateLabel(d) })));
  $('date').dataset.trip = String(trip);
  if (bus.dayIndex(day) < 0)
    say(`Seferin günü (${day ?? ''}) bilinmiyor: önümüzdeki yedi gün gösteriliyor.`);
  try {
    const [report] = await fetchRecords('tedarikrapor', { hat: line, sefer: trip });
    if (Number($('trip').value) !== trip)
      return;
    $('infoTime').textContent = timeText(field(report ?? {}, 'Saat'));
    session.departure = field(report ?? {}, 'Saat') ?? '';
    $('infoTo').textContent = field(report ?? {}, 'Nereye') ?? '';
    const reportDay = field(report ?? {}, 'Gun') ?? '';
    const index = bus.dayIndex(reportDay);
    $('infoDay').textContent = index < 0 ? reportDay : bus.DAY_LABELS[index];
    const price = field(report ?? {}, 'Fiyat');
    $('infoPrice').textContent = price === null ? '' : `${price} TL`;
    $('tripInfo').hidden = !report;
  } catch (error) {
    say(errorText(error), 'error');
  }
  await dateChosen();
}

async function dateChosen() {
  session.selection = {
    line: Number($('line').value),
    trip: Number($('trip').value),
    date: $('date').value,
  };
  if (!session.selection.date)
    return;
  $('map').hidden = false;
  await watchSelection();
  await loadSeats();
}

// ---- live seats ---------------------------------------------------------------------

function unwatch() {
  const old = session.watch;
  session.watch = 0;
  session.watchKey = '';
  if (old && session.rpc?.isOpen)
    call('seats.unwatch', { watch: old }).catch(() => {});
}

async function watchSelection() {
  const { line, trip, date } = session.selection;
  const key = `${line}/${trip}/${date}`;
  if (session.watchKey === key)
    return;
  unwatch();
  session.watchKey = key;
  try {
    const { watch } = await call('seats.watch', { line, trip, date });
    if (session.watchKey === key) {
      session.watch = watch;
      body.dataset.live = 'on';
    } else {
      call('seats.unwatch', { watch }).catch(() => {});
    }
  } catch {
    body.dataset.live = 'off';
  }
}

function seatsChanged(params) {
  const { line, trip, date } = session.selection;
  const ours = (session.watch && params.watch === session.watch)
    || (params.line === line && params.trip === trip && params.date === date);
  if (ours)
    loadSeats().catch(() => {});
}

// ---- the seat map -------------------------------------------------------------------

function buildSeatMap() {
  const seats = $('seats');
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
        seats.append(aisle);
        return;
      }
      if (seat === null) {
        const gap = document.createElement('span');
        gap.className = 'gap';
        seats.append(gap);
        return;
      }
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'seat';
      button.dataset.seat = String(seat);
      button.dataset.code = '0';
      button.tabIndex = seat === session.focusSeat ? 0 : -1;
      const picture = document.createElement('img');
      picture.src = bus.pictureFile(0);
      picture.alt = '';
      picture.width = 17;
      picture.height = 17;
      const number = document.createElement('span');
      number.className = 'number';
      number.textContent = String(seat);
      button.append(picture, number);
      button.setAttribute('aria-label', bus.accessibleName(seat, null));
      seats.append(button);
    });
  }
  seats.addEventListener('click', (event) => {
    const button = event.target.closest('button.seat');
    if (button)
      openSeat(Number(button.dataset.seat));
  });
  seats.addEventListener('keydown', seatKey);
  seats.addEventListener('focusin', (event) => {
    const button = event.target.closest('button.seat');
    if (button)
      moveFocus(Number(button.dataset.seat), false);
  });

  const legend = $('legend');
  for (const { code, file, legend: text } of bus.PICTURES) {
    const item = document.createElement('li');
    item.dataset.code = String(code);
    const picture = document.createElement('img');
    picture.src = file;
    picture.alt = '';
    picture.width = 17;
    picture.height = 17;
    const label = document.createElement('span');
    label.textContent = text;
    item.append(picture, label);
    legend.append(item);
  }
}

function seatButton(seat) {
  return $('seats').querySelector(`button.seat[data-seat="${seat}"]`);
}

function moveFocus(seat, focus = true) {
  const previous = seatButton(session.focusSeat);
  if (previous)
    previous.tabIndex = -1;
  session.focusSeat = seat;
  const button = seatButton(seat);
  button.tabIndex = 0;
  if (focus)
    button.focus();
}

function seatKey(event) {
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
  moveFocus(next);
}

function holderOf(record) {
  return String(field(record, 'Alindigi_yer') ?? '').trim();
}

// What the company's rules add to a seat's name: who sits beside an empty seat the other
// sex may not take, and when a reservation lapses.
function ruleNote(seat, record) {
  if (!record) {
    if (session.rules.neighbour !== 'block')
      return '';
    const beside = bus.besideSexes(session.shown, seat);
    return beside.length ? `yanında ${bus.besideText(beside)} yolcu var` : '';
  }
  const when = lapseOf(record);
  return when ? bus.lapseText(when) : '';
}

function lapseOf(record) {
  if (record.Durum !== 'siparis' || session.rules.reservationLapseMinutes <= 0)
    return null;
  return bus.lapseTime(record.Tarih, session.departure, session.rules.reservationLapseMinutes);
}

function draw(records, date) {
  const seats = records.map((r) => ({
    Tarih: field(r, 'Tarih'),
    Durum: field(r, 'Durum'),
    Cins: field(r, 'Cins'),
    Koltuk: field(r, 'Koltuk'),
    original: r,
  }));
  const shown = bus.seatsOfDate(seats, date);
  session.shown = shown;
  for (let seat = 1; seat <= bus.SEAT_COUNT; ++seat) {
    const record = shown.bySeat.get(seat) ?? null;
    const code = record ? bus.pictureCode(record) : 0;
    const button = seatButton(seat);
    button.dataset.code = String(code);
    button.querySelector('img').src = bus.pictureFile(code);
    const note = ruleNote(seat, record);
    const name = bus.accessibleName(seat, record, note);
    button.setAttribute('aria-label', name);
    const holder = record ? holderOf(record.original) : '';
    button.dataset.holder = holder;
    button.classList.toggle('own', record !== null && holder === session.branch);
    const beside = !record && note ? bus.besideSexes(shown, seat) : [];
    button.classList.toggle('beside', beside.length > 0);
    button.dataset.beside = beside.join(' ');
    button.title = record ? `${name} — ${holder}` : name;
  }
  $('filled').textContent = String(shown.filled);
  $('empty').textContent = String(shown.empty);
  body.dataset.seats = 'shown';
  body.dataset.shown = `${session.selection.line}/${session.selection.trip}/${date}`;
  body.dataset.redraws = String(Number(body.dataset.redraws ?? 0) + 1);
}

// One reading at a time; a change that comes in while one runs reads once more after it.
let seatsRun = null;
let seatsAgain = false;
function loadSeats() {
  if (seatsRun) {
    seatsAgain = true;
    return seatsRun;
  }
  seatsRun = (async () => {
    try {
      do {
        seatsAgain = false;
        const wanted = { ...session.selection };
        if (!wanted.date)
          return;
        body.dataset.seats = 'loading';
        const records = await fetchRecords('tedariksefer',
          { hat: wanted.line, sefer: wanted.trip });
        const now = session.selection;
        if (now.line === wanted.line && now.trip === wanted.trip && now.date === wanted.date)
          draw(records, wanted.date);
        else
          seatsAgain = true;
      } while (seatsAgain);
    } catch (error) {
      say(errorText(error), 'error');
    } finally {
      seatsRun = null;
    }
  })();
  return seatsRun;
}

// ---- acting on a seat ---------------------------------------------------------------

const SALES = [
  { label: 'Erkek — Satış', durum: 'satildi', cins: 'erkek', done: 'satıldı' },
  { label: 'Kadın — Satış', durum: 'satildi', cins: 'kadin', done: 'satıldı' },
  { label: 'Erkek — Sipariş', durum: 'siparis', cins: 'erkek', done: 'için sipariş alındı' },
  { label: 'Kadın — Sipariş', durum: 'siparis', cins: 'kadin', done: 'için sipariş alındı' },
];

function dialogButton(text, action, kind = '') {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = text;
  if (kind)
    button.className = kind;
  button.addEventListener('click', action);
  return button;
}

function closeDialog() {
  if ($('seatDialog').open)
    $('seatDialog').close();
}

function showDialog(title, text, buttons) {
  $('seatDialogTitle').textContent = title;
  $('seatDialogText').textContent = text;
  $('seatActions').replaceChildren(...buttons);
  const dialog = $('seatDialog');
  if (!dialog.open)
    dialog.showModal();
  buttons[0]?.focus();
}

function openSeat(seat) {
  moveFocus(seat, false);
  if (!session.shown)
    return;
  const record = session.shown.bySeat.get(seat) ?? null;
  const title = `Koltuk ${seat}`;
  const cancel = dialogButton('Vazgeç', closeDialog, 'secondary');
  if (!record) {
    const beside = session.rules.neighbour === 'block' ? bus.besideSexes(session.shown, seat) : [];
    const text = beside.length
      ? `Boş koltuk: satış ya da sipariş. Yanındaki koltukta ${bus.besideText(beside)} yolcu var.`
      : 'Boş koltuk: satış ya da sipariş.';
    showDialog(title, text, [...SALES.map((sale) => saleButton(seat, sale, beside)), cancel]);
    return;
  }
  const holder = holderOf(record.original);
  let what = bus.accessibleName(seat, record).split(', ').slice(1).join(', ');
  const lapse = lapseOf(record);
  if (lapse)
    what += `. Sipariş ${bus.lapseText(lapse)}`;
  if (holder !== session.branch) {
    const text = `${what}. Bu koltuk ${holder || 'başka bir yer'} tarafından alınmıştır; `
      + 'buradan değiştirilemez.';
    showDialog(title, text, [dialogButton('Kapat', closeDialog, 'secondary')]);
    return;
  }
  const buttons = [];
  if (record.Durum === 'siparis')
    buttons.push(dialogButton('Satışa çevir', () => write(seat, () => confirmSale(record),
      `Koltuk ${seat} satışa çevrildi.`)));
  buttons.push(dialogButton('Koltuğu boşalt', () => askRelease(seat, record), 'danger'));
  buttons.push(cancel);
  showDialog(title, `${what}. ${holder} şubesinin koltuğu.`, buttons);
}

// A choice against the neighbour rule stays open, greyed, with the reason; the operator
// confirms that the two travel together before it is sent.
function saleButton(seat, sale, beside) {
  const other = beside.filter((sex) => sex !== sale.cins);
  const sold = () => write(seat, () => sell(seat, sale, false), `Koltuk ${seat} ${sale.done}.`);
  if (other.length === 0)
    return dialogButton(sale.label, sold);
  const reason = `Yanındaki koltukta ${bus.besideText(other)} yolcu var`;
  const button = dialogButton(sale.label, () => askTogether(seat, sale, reason), 'against');
  button.title = reason;
  button.setAttribute('aria-label', `${sale.label}, ${reason.toLocaleLowerCase('tr')}`);
  return button;
}

function askTogether(seat, sale, reason) {
  showDialog(`Koltuk ${seat}`, `${reason}. Birlikte mi seyahat ediyorlar?`, [
    dialogButton('Evet', () => write(seat, () => sell(seat, sale, true),
      `Koltuk ${seat} ${sale.done}.`)),
    dialogButton('Hayır', () => openSeat(seat), 'secondary'),
  ]);
}

function askRelease(seat, record) {
  showDialog(`Koltuk ${seat}`, `Koltuk ${seat} boşaltılsın mı?`, [
    dialogButton('Evet', () => write(seat, () => release(record), `Koltuk ${seat} boşaltıldı.`),
      'danger'),
    dialogButton('Hayır', () => openSeat(seat), 'secondary'),
  ]);
}

// together: the operator confirmed that the passenger travels with the one beside.
function sell(seat, sale, together) {
  const { line, trip, date } = session.selection;
  const row = {
    state: 'insert',
    values: {
      Tarih: date, Hat: line, Sefer: trip, Koltuk: seat,
      Durum: sale.durum, Cins: sale.cins, Alindigi_yer: session.branch,
    },
  };
  if (together)
    row.together = true;
  return applyDelta('tedarikdurum', [row]);
}

// Changes and deletions name the record by every field as it was read.
function confirmSale(record) {
  return applyDelta('tedariksefer', [{ state: 'update', original: record.original,
    values: { Durum: 'satildi' } }]);
}

function release(record) {
  return applyDelta('tedariksefer', [{ state: 'delete', original: record.original }]);
}

async function write(seat, action, doneText) {
  if (body.dataset.busy === 'true')
    return;
  body.dataset.busy = 'true';
  for (const button of $('seatActions').querySelectorAll('button'))
    button.disabled = true;
  try {
    await action();
    say(doneText, 'done');
  } catch (error) {
    say(errorText(error), 'error');
  } finally {
    closeDialog();
    body.dataset.busy = 'false';
  }
  await loadSeats();
  seatButton(seat)?.focus();
}

// ---- start --------------------------------------------------------------------------

buildSeatMap();
$('loginForm').addEventListener('submit', login);
$('origin').addEventListener('change', () => loadLines());
$('line').addEventListener('change', () => loadTrips());
$('trip').addEventListener('change', () => tripChosen());
$('date').addEventListener('change', () => { say(''); dateChosen(); });
$('choice').addEventListener('submit', (event) => event.preventDefault());
$('seatDialog').addEventListener('close', () => seatButton(session.focusSeat)?.focus());
$('reconnect').addEventListener('click', () => location.reload());
$('logout').addEventListener('click', () => {
  session.rpc?.close();
  location.reload();
});
start();
