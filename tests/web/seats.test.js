// The seat map's rules as plain functions, without a browser: the bus, the pictures, the
// names a screen reader says, the company's seat rules, the run days and the arrow keys.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as bus from '../../Tirvana/web/seats.js';

const record = (Koltuk, Durum, Cins, holder = 'Tokat', Tarih = '2026-12-21') =>
  ({ Tarih, Durum, Cins, Koltuk, holder, original: {} });
const rulesOff = { neighbour: 'off', reservationLapseMinutes: 0 };
const rulesOn = { neighbour: 'block', reservationLapseMinutes: 30 };
const context = (rules, extra = {}) => ({ branch: 'Tokat', rules, departure: '10:00:00',
  now: new Date(2026, 11, 14, 12, 0), ...extra });

test('the bus has 46 seats in twelve rows, row 7 with its two left seats only', () => {
  const seats = bus.ROWS.flat().filter((s) => s !== null);
  assert.deepEqual(seats, Array.from({ length: 46 }, (_, i) => i + 1));
  assert.equal(bus.ROWS.length, 12);
  assert.deepEqual(bus.ROWS[0], [1, 2, null, 3, 4]);
  assert.deepEqual(bus.ROWS[6], [25, 26, null, null, null]);
  assert.deepEqual(bus.ROWS[7], [27, 28, null, 29, 30]);
  assert.deepEqual(bus.ROWS[11], [43, 44, null, 45, 46]);
});

test('a record\'s picture and sex: only "kadin" is a woman, anything unsold is drawn sold', () => {
  const cases = [
    ['satildi', 'erkek', 1, 'erkek'], ['satildi', 'kadin', 2, 'kadin'],
    ['siparis', 'erkek', 3, 'erkek'], ['siparis', 'kadin', 4, 'kadin'],
    ['satildi', 'Kadin', 1, 'erkek'], ['siparis', '', 3, 'erkek'], ['satildi', null, 1, 'erkek'],
    ['iptal', 'kadin', 2, 'kadin'], [null, 'erkek', 1, 'erkek'],
  ];
  for (const [Durum, Cins, code, sex] of cases) {
    assert.equal(bus.pictureCode({ Durum, Cins }), code, `${Durum}/${Cins}`);
    assert.equal(bus.sexOf({ Cins }), sex, `${Cins}`);
  }
  assert.deepEqual([0, 1, 2, 3, 4].map(bus.pictureFile), ['/pictures/bos.png',
    '/pictures/erkek.png', '/pictures/kadin.png', '/pictures/esiparis.png',
    '/pictures/ksiparis.png']);
});

test('seats side by side, and who sits beside in words', () => {
  assert.deepEqual([1, 2, 3, 4, 25, 26, 45, 46].map(bus.pairSeat), [2, 1, 4, 3, 26, 25, 46, 45]);
  assert.equal(bus.besideText(['kadin']), 'kadın');
  assert.equal(bus.besideText(['erkek']), 'erkek');
  assert.equal(bus.besideText(['erkek', 'kadin']), 'kadın ve erkek');
  assert.equal(bus.besideText([]), '');
});

test('a seat\'s accessible name says its state, its passenger and what the rules add', () => {
  assert.equal(bus.accessibleName(7, null), 'Koltuk 7, boş');
  assert.equal(bus.accessibleName(7, null, 'yanında kadın yolcu var'),
    'Koltuk 7, boş, yanında kadın yolcu var');
  assert.equal(bus.accessibleName(8, record(8, 'satildi', 'kadin')), 'Koltuk 8, satıldı, kadın');
  assert.equal(bus.accessibleName(9, record(9, 'siparis', 'erkek')), 'Koltuk 9, sipariş, erkek');
  assert.equal(bus.accessibleName(9, record(9, 'iptal', 'Kadin')), 'Koltuk 9, dolu, erkek');
});

test('a date\'s seats: the last record gives the picture, every record fills a seat', () => {
  const records = [
    record(1, 'satildi', 'erkek'), record(1, 'siparis', 'kadin'), record(2, 'satildi', 'kadin'),
    record(3, 'satildi', 'erkek', 'Tokat', '2026-12-28'),
  ];
  const shown = bus.seatsOfDate(records, '2026-12-21');
  assert.equal(shown.filled, 3);
  assert.equal(shown.empty, 43);
  assert.deepEqual([...shown.bySeat.keys()].sort(), [1, 2]);
  assert.equal(shown.bySeat.get(1).Durum, 'siparis');
  assert.deepEqual(bus.besideSexes(shown, 2), ['erkek', 'kadin']);
  assert.deepEqual(bus.besideSexes(shown, 1), ['kadin']);
  assert.deepEqual(bus.besideSexes(shown, 4), []);
  const none = bus.seatsOfDate(records, '2027-01-04');
  assert.deepEqual([none.filled, none.empty, none.bySeat.size], [0, 46, 0]);
});

test('the map\'s cells: own seats, holders, and the neighbour rule only when it is on', () => {
  const shown = bus.seatsOfDate([record(1, 'satildi', 'kadin', 'Tokat'),
    record(4, 'siparis', 'erkek', 'Sivas')], '2026-12-21');
  const cells = (rules) => bus.seatCells(shown, context(rules));
  const off = cells(rulesOff);
  assert.equal(off.length, 46);
  assert.deepEqual(off[0], { seat: 1, code: 2, name: 'Koltuk 1, satıldı, kadın', holder: 'Tokat',
    own: true, beside: [], title: 'Koltuk 1, satıldı, kadın — Tokat' });
  assert.deepEqual(off[1], { seat: 2, code: 0, name: 'Koltuk 2, boş', holder: '', own: false,
    beside: [], title: 'Koltuk 2, boş' });
  assert.deepEqual([off[3].code, off[3].own, off[3].holder], [3, false, 'Sivas']);

  const on = cells(rulesOn);
  assert.deepEqual(on[1].beside, ['kadin']);
  assert.equal(on[1].name, 'Koltuk 2, boş, yanında kadın yolcu var');
  assert.deepEqual(on[2].beside, ['erkek']);
  assert.deepEqual(on[4].beside, []);
  // The reservation lapses 30 minutes before the 10:00 departure, a week after "now".
  assert.equal(on[3].name, 'Koltuk 4, sipariş, erkek, 21.12.2026 09:30\'da düşer');
});

test('a seat\'s dialog: a sale for an empty seat, changes for its own, nothing for another\'s',
  () => {
    const shown = bus.seatsOfDate([record(1, 'siparis', 'kadin', 'Tokat'),
      record(3, 'satildi', 'erkek', 'Sivas'), record(5, 'satildi', 'erkek', '')], '2026-12-21');
    const cases = [
      [rulesOff, 2, 'empty', 'Boş koltuk: satış ya da sipariş.', []],
      [rulesOn, 2, 'empty', 'Boş koltuk: satış ya da sipariş. Yanındaki koltukta kadın yolcu var.',
        ['kadin']],
      [rulesOff, 1, 'own', 'sipariş, kadın. Tokat şubesinin koltuğu.', []],
      [rulesOn, 1, 'own', 'sipariş, kadın. Sipariş 21.12.2026 09:30\'da düşer. Tokat şubesinin '
        + 'koltuğu.', []],
      [rulesOff, 3, 'other', 'satıldı, erkek. Bu koltuk Sivas tarafından alınmıştır; buradan '
        + 'değiştirilemez.', []],
      [rulesOff, 5, 'other', 'satıldı, erkek. Bu koltuk başka bir yer tarafından alınmıştır; '
        + 'buradan değiştirilemez.', []],
    ];
    for (const [rules, seat, kind, text, beside] of cases) {
      const dialog = bus.seatDialog(shown, seat, context(rules));
      assert.deepEqual([dialog.title, dialog.kind, dialog.text, dialog.beside],
        [`Koltuk ${seat}`, kind, text, beside]);
    }
  });

test('a reservation lapses only under the rule, and only a reservation', () => {
  const reserved = record(1, 'siparis', 'erkek');
  assert.equal(bus.lapseOf(reserved, rulesOff, '10:00:00'), null);
  assert.equal(bus.lapseOf(record(1, 'satildi', 'erkek'), rulesOn, '10:00:00'), null);
  assert.equal(bus.lapseOf(reserved, rulesOn, ''), null);
  assert.deepEqual(bus.lapseOf(reserved, rulesOn, '00:10'), new Date(2026, 11, 20, 23, 40));
  const now = new Date(2026, 11, 21, 9, 30);
  assert.equal(bus.lapseText(new Date(2026, 11, 21, 9, 30), now), '21.12.2026 09:30\'da düştü');
  assert.equal(bus.lapseText(new Date(2026, 11, 21, 9, 31), now), '21.12.2026 09:31\'de düşer');
});

test('a day name however it is typed, and the dates a trip of that day runs on', () => {
  const days = [['pazartesi', 0], ['SALI', 1], ['Salı', 1], ['çarşamba', 2], ['PERŞEMBE', 3],
    [' cuma ', 4], ['Cumartesi', 5], ['pazar', 6], ['', -1], [null, -1], ['bayram', -1]];
  for (const [name, index] of days)
    assert.equal(bus.dayIndex(name), index, `${name}`);
  // From Wednesday 30 December 2026 across the year's end.
  const wednesday = new Date(2026, 11, 30, 23, 59);
  assert.deepEqual(bus.runDates('cuma', wednesday),
    ['2027-01-01', '2027-01-08', '2027-01-15', '2027-01-22']);
  assert.deepEqual(bus.runDates('carsamba', wednesday, 2), ['2026-12-30', '2027-01-06']);
  // A trip of today that has left is not offered; one still to leave is.
  const evening = new Date(2026, 11, 30, 21, 0);
  assert.deepEqual(bus.runDates('carsamba', evening, 2, '20:30:00'), ['2027-01-06', '2027-01-13']);
  assert.deepEqual(bus.runDates('carsamba', evening, 2, '21:30:00'), ['2026-12-30', '2027-01-06']);
  assert.deepEqual(bus.runDates('?', evening, 7, '20:30:00')[0], '2026-12-31');
  assert.deepEqual(bus.runDates('?', wednesday), ['2026-12-30', '2026-12-31', '2027-01-01',
    '2027-01-02', '2027-01-03', '2027-01-04', '2027-01-05']);
  assert.equal(bus.isoDate(new Date(2027, 0, 5)), '2027-01-05');
  assert.equal(bus.dateLabel('2027-01-01'), '01.01.2027 Cuma');
  assert.equal(bus.dateLabel('2026-12-14'), '14.12.2026 Pazartesi');
});

test('arrow keys cross the aisle, skip row 7\'s gap and stop at the edges', () => {
  const moves = [
    [1, 'ArrowLeft', 1], [1, 'ArrowUp', 1], [2, 'ArrowRight', 3], [4, 'ArrowRight', 4],
    [21, 'ArrowDown', 25], [23, 'ArrowDown', 29], [24, 'ArrowDown', 30], [26, 'ArrowRight', 26],
    [29, 'ArrowUp', 23], [27, 'ArrowUp', 25], [46, 'ArrowDown', 46], [45, 'ArrowLeft', 44],
    [10, 'Enter', 10], [47, 'ArrowUp', 47],
  ];
  for (const [seat, key, next] of moves)
    assert.equal(bus.seatInDirection(seat, key), next, `${key} from ${seat}`);
});
