// The bus as the head office's seat map draws it, the picture of a seat record, and the
// days a weekly trip runs on. No page state here.

export const SEAT_COUNT = 46;

// Twelve rows of two seats, the aisle, two seats; row 7 has only its two left seats.
// Each row is five columns: seat, seat, aisle, seat, seat (null where no seat stands).
export const ROWS = (() => {
  const rows = [];
  let seat = 1;
  for (let row = 1; row <= 12; ++row) {
    if (row === 7) {
      rows.push([seat, seat + 1, null, null, null]);
      seat += 2;
    } else {
      rows.push([seat, seat + 1, null, seat + 2, seat + 3]);
      seat += 4;
    }
  }
  return rows;
})();

// Picture codes: 0 empty, 1 sold to a man, 2 sold to a woman, 3 reserved for a man,
// 4 reserved for a woman.
export const PICTURES = [
  { code: 1, file: '/pictures/erkek.png', legend: 'Erkek --- Satıldı' },
  { code: 3, file: '/pictures/esiparis.png', legend: 'Erkek ---- Sipariş' },
  { code: 2, file: '/pictures/kadin.png', legend: 'Kadın ---- Satıldı' },
  { code: 4, file: '/pictures/ksiparis.png', legend: 'Kadın ---- Sipariş' },
  { code: 0, file: '/pictures/bos.png', legend: 'Boş' },
];

export function pictureFile(code) {
  return PICTURES.find((p) => p.code === code).file;
}

// Only "kadin" exactly is a woman. A record that is neither sold nor reserved still holds
// its seat, so it is drawn as sold rather than as a seat one could take.
export function pictureCode(record) {
  const woman = record.Cins === 'kadin';
  if (record.Durum === 'siparis')
    return woman ? 4 : 3;
  return woman ? 2 : 1;
}

// A record's sex as the seat map reads it: only "kadin" is a woman.
export function sexOf(record) {
  return record.Cins === 'kadin' ? 'kadin' : 'erkek';
}

const PERSON = { kadin: 'kadın', erkek: 'erkek' };

// The seats side by side in a row: (1,2), (3,4) ... (45,46).
export function pairSeat(seat) {
  return seat % 2 ? seat + 1 : seat - 1;
}

// "kadın", "erkek" or "kadın ve erkek": who sits beside.
export function besideText(sexes) {
  return ['kadin', 'erkek'].filter((s) => sexes.includes(s)).map((s) => PERSON[s])
    .join(' ve ');
}

// extra: what the company's seat rules add to the name, e.g. who sits beside an empty seat
// or when a reservation lapses.
export function accessibleName(seat, record, extra = '') {
  let name;
  if (!record) {
    name = `Koltuk ${seat}, boş`;
  } else {
    const what = { siparis: 'sipariş', satildi: 'satıldı' }[record.Durum] ?? 'dolu';
    name = `Koltuk ${seat}, ${what}, ${PERSON[sexOf(record)]}`;
  }
  return extra ? `${name}, ${extra}` : name;
}

// The seat records of one date: the picture of a seat comes from the last record for it,
// and every record counts as a filled seat; sexes holds the sexes of all records of a seat.
export function seatsOfDate(records, date) {
  const bySeat = new Map();
  const sexes = new Map();
  let filled = 0;
  for (const record of records) {
    if (record.Tarih !== date)
      continue;
    ++filled;
    bySeat.set(record.Koltuk, record);
    if (!sexes.has(record.Koltuk))
      sexes.set(record.Koltuk, new Set());
    sexes.get(record.Koltuk).add(sexOf(record));
  }
  return { bySeat, sexes, filled, empty: SEAT_COUNT - filled };
}

// Under the neighbour rule, the sexes beside an empty seat that the other sex may not sit
// next to, as a sorted list ([] when the pair seat is empty).
export function besideSexes(shown, seat) {
  return [...(shown.sexes.get(pairSeat(seat)) ?? [])].sort();
}

// The company's seat rules as the page shows them when the server has said none.
export const NO_RULES = Object.freeze({ neighbour: 'off', reservationLapseMinutes: 0 });

// When a reserved seat's reservation lapses under `rules` for a trip leaving at `departure`,
// or null when it does not.
export function lapseOf(record, rules, departure) {
  if (record?.Durum !== 'siparis' || rules.reservationLapseMinutes <= 0)
    return null;
  return lapseTime(record.Tarih, departure, rules.reservationLapseMinutes);
}

// The sexes beside an empty seat that the neighbour rule keeps the other sex from, [] when
// the rule is off.
export function guardedBeside(shown, seat, rules) {
  return rules.neighbour === 'block' ? besideSexes(shown, seat) : [];
}

// What the company's rules add to a seat's name: who sits beside an empty seat the other
// sex may not take, and when a reservation lapses.
function ruleNote(shown, seat, record, { rules, departure, now }) {
  if (!record) {
    const beside = guardedBeside(shown, seat, rules);
    return beside.length ? `yanında ${besideText(beside)} yolcu var` : '';
  }
  const when = lapseOf(record, rules, departure);
  return when ? lapseText(when, now) : '';
}

// Each seat as the map draws it: its picture code, its name (with what the rules add), who
// took it, whether that is this branch, and the sexes beside an empty seat under the rule.
// context: branch, rules, departure ("HH:MM:SS" of the trip) and now.
export function seatCells(shown, context) {
  const cells = [];
  for (let seat = 1; seat <= SEAT_COUNT; ++seat) {
    const record = shown.bySeat.get(seat) ?? null;
    const name = accessibleName(seat, record, ruleNote(shown, seat, record, context));
    const holder = record?.holder ?? '';
    cells.push({
      seat,
      code: record ? pictureCode(record) : 0,
      name,
      holder,
      own: record !== null && holder === context.branch,
      beside: record ? [] : guardedBeside(shown, seat, context.rules),
      title: record ? `${name} — ${holder}` : name,
    });
  }
  return cells;
}

// What the dialog of a seat says, and which of its choices it offers: `empty` (sell or
// reserve), `own` (this branch's: confirm a reservation, release), `other` (nothing).
export function seatDialog(shown, seat, context) {
  const title = `Koltuk ${seat}`;
  const record = shown.bySeat.get(seat) ?? null;
  if (!record) {
    const beside = guardedBeside(shown, seat, context.rules);
    const text = beside.length
      ? `Boş koltuk: satış ya da sipariş. Yanındaki koltukta ${besideText(beside)} yolcu var.`
      : 'Boş koltuk: satış ya da sipariş.';
    return { kind: 'empty', title, text, beside, record };
  }
  let what = accessibleName(seat, record).split(', ').slice(1).join(', ');
  const lapse = lapseOf(record, context.rules, context.departure);
  if (lapse)
    what += `. Sipariş ${lapseText(lapse, context.now)}`;
  if (record.holder !== context.branch) {
    const text = `${what}. Bu koltuk ${record.holder || 'başka bir yer'} tarafından `
      + 'alınmıştır; buradan değiştirilemez.';
    return { kind: 'other', title, text, beside: [], record };
  }
  return { kind: 'own', title, text: `${what}. ${record.holder} şubesinin koltuğu.`, beside: [],
    record };
}

// When a reservation on `date` ("YYYY-MM-DD") of a trip leaving at `time` ("HH:MM[:SS]")
// lapses, `minutes` before the departure; null when the departure is unknown.
export function lapseTime(date, time, minutes) {
  const day = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date ?? '');
  const clock = /^(\d{1,2}):(\d{2})/.exec(time ?? '');
  if (!day || !clock)
    return null;
  return new Date(Number(day[1]), Number(day[2]) - 1, Number(day[3]), Number(clock[1]),
    Number(clock[2]) - minutes);
}

// The locative ending of a number as it is read aloud, which follows its last word:
// "07:30'da" (otuz), "08:15'te" (on beş), "09:00'da" (dokuz).
function locative(number) {
  const ones = ['', 'de', 'de', 'te', 'te', 'te', 'da', 'de', 'de', 'da'];
  const tens = ['da', 'da', 'de', 'da', 'ta', 'de'];
  return number % 10 ? ones[number % 10] : tens[Math.floor(number / 10)];
}

// "14.12.2026 07:30'da düşer", or "... düştü" once that time has passed at `now`.
export function lapseText(when, now = new Date()) {
  const pad = (n) => String(n).padStart(2, '0');
  const hours = when.getHours();
  const minutes = when.getMinutes();
  const ending = locative(minutes || hours);
  const date = `${pad(when.getDate())}.${pad(when.getMonth() + 1)}.${when.getFullYear()}`;
  return `${date} ${pad(hours)}:${pad(minutes)}'${ending} ${when <= now ? 'düştü' : 'düşer'}`;
}

// The stored day names, Monday first, and how they read on the screen.
export const DAY_NAMES = ['pazartesi', 'sali', 'carsamba', 'persembe', 'cuma', 'cumartesi',
  'pazar'];
export const DAY_LABELS = ['Pazartesi', 'Salı', 'Çarşamba', 'Perşembe', 'Cuma', 'Cumartesi',
  'Pazar'];

// 0 for Monday ... 6 for Sunday, or -1. A day typed with Turkish letters or capitals
// ("Salı") is still that day.
export function dayIndex(name) {
  const plain = String(name ?? '')
    .trim()
    .toLocaleLowerCase('tr')
    .replace(/ı/g, 'i').replace(/ş/g, 's').replace(/ç/g, 'c')
    .replace(/ğ/g, 'g').replace(/ö/g, 'o').replace(/ü/g, 'u');
  return DAY_NAMES.indexOf(plain);
}

export function isoDate(date) {
  const pad = (n) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export function dateLabel(iso) {
  const [y, m, d] = iso.split('-').map(Number);
  const weekday = (new Date(y, m - 1, d).getDay() + 6) % 7;
  return `${String(d).padStart(2, '0')}.${String(m).padStart(2, '0')}.${y} ${DAY_LABELS[weekday]}`;
}

// The next `count` dates, today included, on which a trip of that day runs; for a day
// that is none of the seven, every day of the coming week. Today is left out once the trip
// has left (`leaves` "HH:MM:SS"): the server sells no seat of it.
export function runDates(dayName, today, count = 4, leaves = '') {
  const wanted = dayIndex(dayName);
  const dates = [];
  const day = new Date(today.getFullYear(), today.getMonth(), today.getDate());
  const [h, m, s] = String(leaves || '').split(':').map(Number);
  const gone = leaves && today >= new Date(day.getFullYear(), day.getMonth(), day.getDate(), h, m || 0, s || 0);
  if (gone)
    day.setDate(day.getDate() + 1);
  const limit = wanted < 0 ? 7 : count;
  while (dates.length < limit) {
    if (wanted < 0 || (day.getDay() + 6) % 7 === wanted)
      dates.push(isoDate(day));
    day.setDate(day.getDate() + 1);
  }
  return dates;
}

// Where an arrow key moves from a seat: along its row across the aisle, or to the nearest
// row above or below with a seat on that side; the same seat when there is none.
export function seatInDirection(seat, key) {
  const row = ROWS.findIndex((r) => r.includes(seat));
  if (row < 0)
    return seat;
  const column = ROWS[row].indexOf(seat);
  const step = { ArrowLeft: [0, -1], ArrowRight: [0, 1], ArrowUp: [-1, 0], ArrowDown: [1, 0] }[key];
  if (!step)
    return seat;
  const [dr, dc] = step;
  if (dc !== 0) {
    for (let c = column + dc; c >= 0 && c < 5; c += dc)
      if (ROWS[row][c] !== null)
        return ROWS[row][c];
    return seat;
  }
  for (let r = row + dr; r >= 0 && r < ROWS.length; r += dr)
    if (ROWS[r][column] !== null)
      return ROWS[r][column];
  return seat;
}
