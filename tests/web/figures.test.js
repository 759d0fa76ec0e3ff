// The page's ticket and report functions without a browser: the sale's request from the
// form, where a refusal belongs, what a ticket shows, the sales tables and the chart's bars.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as tickets from '../../Tirvana/web/tickets.js';
import { occupancyChart, reportFileName, salesTables } from '../../Tirvana/web/reports.js';

const seat = { line: 2336, trip: 2452, date: '2026-12-25', seat: 7 };
const form = (extra) => ({ kind: 'sale', name: ' Ayşe Çağlar ', idKind: 'tc', id: '10000000146',
  nationality: '', sex: 'kadin', phone: '', fare: '200', ...extra });

test('the form becomes one tickets.sell request; empty values are left out', () => {
  const cases = [
    ['a sale with a Turkish ID', form(), {}, { ...seat, fare: 200,
      passenger: { name: 'Ayşe Çağlar', id: '10000000146', sex: 'kadin' } }],
    ['a passport with its nationality in capitals', form({ idKind: 'pasaport', id: 'u123456',
      nationality: 'de', sex: 'erkek' }), {}, { ...seat, fare: 200,
      passenger: { name: 'Ayşe Çağlar', passport: 'u123456', nationality: 'DE', sex: 'erkek' } }],
    ['a passport without a nationality asks the server', form({ idKind: 'pasaport',
      id: 'U123456' }), {}, { ...seat, fare: 200, passenger: { name: 'Ayşe Çağlar',
      passport: 'U123456', nationality: '', sex: 'kadin' } }],
    ['a reservation with a phone and no ID', form({ kind: 'reserve', id: '', phone: '0532' }),
      {}, { ...seat, fare: 200, reserve: true,
        passenger: { name: 'Ayşe Çağlar', sex: 'kadin', phone: '0532' } }],
    ['no fare: the line\'s', form({ fare: ' ' }), {}, { ...seat,
      passenger: { name: 'Ayşe Çağlar', id: '10000000146', sex: 'kadin' } }],
    ['a free seat', form({ fare: '0' }), {}, { ...seat, fare: 0,
      passenger: { name: 'Ayşe Çağlar', id: '10000000146', sex: 'kadin' } }],
    ['together, and a reservation sold', form({ sex: 'x' }), { together: true, pnr: 'ACDE3467' },
      { ...seat, fare: 200, together: true, pnr: 'ACDE3467',
        passenger: { name: 'Ayşe Çağlar', id: '10000000146', sex: 'erkek' } }],
  ];
  for (const [what, values, extra, params] of cases)
    assert.deepEqual(tickets.saleRequest(seat, values, extra), { params }, what);
});

test('a fare that is no whole number is caught before asking', () => {
  for (const fare of ['-5', '12.5', 'on', '1e3', '٣'])
    assert.deepEqual(tickets.saleRequest(seat, form({ fare })), { field: 'fare',
      text: 'Ücret sıfır ya da pozitif bir tam sayı olmalıdır' }, fare);
});

test('a refusal goes to the field it names; a passport\'s to the number\'s field', () => {
  const cases = [['name', 'name'], ['id', 'id'], ['passport', 'id'],
    ['nationality', 'nationality'], ['phone', 'phone'], ['sex', 'sex'], ['fare', 'fare'],
    ['line', ''], [undefined, '']];
  for (const [field, expected] of cases)
    assert.equal(tickets.refusalField({ data: { reason: 'invalid', field } }), expected, field);
  assert.equal(tickets.refusalField(new Error('x')), '');
});

const ticket = {
  pnr: 'ACDE3467', date: '2026-12-25', line: 2336, trip: 2452, seat: 7, state: 'satildi',
  passenger: { name: 'İbrahim Öztürk', idKind: 'tc', id: '*******0078', nationality: 'TR',
    sex: 'erkek', phone: null },
  masked: true, fare: 200, branch: 'Sivas', soldAt: '2026-12-14T09:05:33', cancelledAt: null,
  cancelledBy: null, prints: 0,
};

test('a ticket shows its facts as the server sent them, masked ID included', () => {
  assert.deepEqual(tickets.ticketFacts(ticket).map((f) => [f.key, f.label, f.value]), [
    ['pnr', 'PNR', 'ACDE3467'], ['state', 'Durum', 'Satıldı'], ['name', 'Yolcu', 'İbrahim Öztürk'],
    ['id', 'T.C. kimlik no', '*******0078'], ['sex', 'Cinsiyet', 'Erkek'],
    ['fare', 'Ücret', '200 TL'], ['branch', 'Satan şube', 'Sivas'],
    ['soldAt', 'Satış', '14.12.2026 09:05']]);
  const cancelled = { ...ticket, state: 'iptal', cancelledAt: '2026-12-15T10:00:00',
    cancelledBy: 'Merkez', passenger: { ...ticket.passenger, idKind: 'pasaport',
      nationality: 'DE', id: 'U1234567', phone: '905320000001' } };
  const facts = Object.fromEntries(tickets.ticketFacts(cancelled).map((f) => [f.key, f]));
  assert.equal(facts.state.value, 'İptal edildi');
  assert.equal(facts.id.label, 'Pasaport (DE)');
  assert.equal(facts.phone.value, '905320000001');
  assert.equal(facts.cancelledAt.value, '15.12.2026 10:00 (Merkez)');
  assert.equal(tickets.findLabel(ticket),
    'ACDE3467 — İbrahim Öztürk — 25.12.2026, hat 2336, sefer 2452, koltuk 7 (Satıldı)');
  assert.equal(tickets.isHeld(ticket), true);
  assert.equal(tickets.isHeld(cancelled), false);
});

test('a reservation\'s form starts with its passenger, never with a masked number', () => {
  const reserved = { ...ticket, state: 'siparis', masked: false,
    passenger: { name: 'Ali Veli', idKind: null, id: null, sex: 'kadin', phone: '905320000001' } };
  assert.deepEqual(tickets.formOfTicket(reserved), { kind: 'sale', name: 'Ali Veli',
    idKind: 'tc', id: '', nationality: '', sex: 'kadin', phone: '905320000001', fare: 200 });
  assert.equal(tickets.formOfTicket(ticket).id, '');
});

test('base64 comes back as the bytes it was made of', () => {
  const bytes = [0x25, 0x50, 0x44, 0x46, 0x00, 0xff, 0x80, 0x0a];
  const text = Buffer.from(bytes).toString('base64');
  assert.deepEqual([...tickets.base64Bytes(text)], bytes);
  assert.deepEqual([...tickets.base64Bytes('')], []);
});

test('the sales tables: a row per branch and per line, and the totals', () => {
  const takings = (branch, sold, fares, cancelled, cancelledFares) =>
    ({ branch, sold, fares, cancelled, cancelledFares });
  const tables = salesTables({
    from: '2026-12-14', to: '2026-12-14',
    byBranch: [takings('Sivas', 2, 400, 1, 200), takings('Tokat', 3, 1350, 0, 0)],
    byLine: [{ ...takings(undefined, 5, 1750, 1, 200), line: 2336, lineName: 'Tokat – Sivas' }],
    total: takings(undefined, 5, 1750, 1, 200),
  });
  assert.deepEqual(tables.byBranch, {
    head: ['Şube', 'Satılan', 'Tutar', 'İptal', 'İptal tutarı'],
    rows: [['Sivas', '2', '400 TL', '1', '200 TL'], ['Tokat', '3', '1.350 TL', '0', '0 TL']],
    foot: ['Toplam', '5', '1.750 TL', '1', '200 TL'],
  });
  assert.deepEqual(tables.byLine.rows, [['2336 Tokat – Sivas', '5', '1.750 TL', '1', '200 TL']]);
  assert.deepEqual(salesTables({}).byBranch.rows, []);
});

test('the occupancy chart: a bar per trip and day, as many seats as were taken', () => {
  // Taken as the server says, and as a bar shows it: never more than the bus holds.
  const trips = [[12, 12], [0, 0], [46, 46], [23, 23], [60, 46]];
  const chart = occupancyChart({ line: 2336, lineName: 'Tokat – Sivas', from: '2026-12-01',
    to: '2026-12-03', seats: 46, trips: trips.map(([taken], i) => ({ date: `2026-12-0${i + 1}`,
      trip: 2452, departure: '07:30', taken, sold: taken, reserved: 0 })) });
  assert.equal(chart.bars.length, 5);
  assert.deepEqual(chart.bars.map((b) => b.taken), trips.map(([, shown]) => shown));
  assert.deepEqual(chart.bars.map((b) => b.short), ['01.12', '02.12', '03.12', '04.12', '05.12']);
  assert.equal(chart.bars[0].text, '01.12.2026, sefer 2452 (07:30): 12 / 46 koltuk dolu');
  assert.deepEqual(chart.ticks.map((t) => t.value), [0, 12, 23, 35, 46]);
  assert.equal(chart.caption,
    '2336 Tokat – Sivas: 01.12.2026 – 03.12.2026, dolu koltuk (46 koltuk)');
  assert.deepEqual(occupancyChart({ trips: [] }).bars, []);
  assert.equal(reportFileName('doluluk', { line: 2336, from: '2026-12-01', to: '2026-12-03' }),
    'doluluk-2336-2026-12-01-2026-12-03.csv');
});
