// The page's settings from its address, the pauses between attempts to reconnect, and the
// records of a data packet, without a browser.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readSettings, reconnectPause } from '../../Tirvana/web/settings.js';
import { field, packetObjects, seatRecord, timeText } from '../../Tirvana/web/records.js';

test('settings come from the address; what is not a positive number is left at its default',
  () => {
    const defaults = { answerWithin: 15, loginWithin: 30, reconnectFirst: 1, reconnectAtMost: 30 };
    const cases = [
      ['', defaults],
      ['?answerWithin=2.5', { ...defaults, answerWithin: 2.5 }],
      ['answerWithin=3&loginWithin=9&reconnectFirst=0.2&reconnectAtMost=4',
        { answerWithin: 3, loginWithin: 9, reconnectFirst: 0.2, reconnectAtMost: 4 }],
      ['?answerWithin=0&reconnectFirst=-1&reconnectAtMost=abc', defaults],
      ['?answerWithin=Infinity&answerWithin=5&other=1', defaults],
      ['?answerWithin=', defaults],
      // The last pause is never shorter than the first.
      ['?reconnectFirst=60', { ...defaults, reconnectFirst: 60, reconnectAtMost: 60 }],
    ];
    for (const [search, expected] of cases)
      assert.deepEqual(readSettings(search), expected, search);
  });

test('pauses double from the first up to the last, less a random part of at most half', () => {
  const settings = { reconnectFirst: 0.5, reconnectAtMost: 5 };
  const pauses = (random) => [0, 1, 2, 3, 4, 5, 10].map((n) => reconnectPause(n, settings, random));
  assert.deepEqual(pauses(0), [500, 1000, 2000, 4000, 5000, 5000, 5000]);
  assert.deepEqual(pauses(0.999999), [250, 500, 1000, 2000, 2500, 2500, 2500]);
  assert.deepEqual(pauses(0.5), [375, 750, 1500, 3000, 3750, 3750, 3750]);
  // Until the last is reached a pause is longer than the one before, whatever the draws.
  const draws = [0.9, 0.1, 0.99, 0, 0.7];
  const drawn = draws.map((random, n) => reconnectPause(n, settings, random));
  assert.deepEqual(drawn, [275, 950, 1010, 4000, 3250]);
  for (let n = 1; n < 4; ++n)
    assert.ok(drawn[n] > drawn[n - 1], `${drawn}`);
});

test('a packet\'s rows become records by field name, read without regard to case', () => {
  const packet = { metadata: { fields: [{ name: 'tarih' }, { name: 'KOLTUK' },
    { name: 'Alindigi_yer' }, { name: 'durum' }, { name: 'cins' }] },
  rows: [['2026-12-21', 7, ' Sivas ', 'satildi', 'kadin'], ['2026-12-21', 8, null, 'siparis',
    'erkek']] };
  const records = packetObjects(packet);
  assert.deepEqual(records[0], { tarih: '2026-12-21', KOLTUK: 7, Alindigi_yer: ' Sivas ',
    durum: 'satildi', cins: 'kadin' });
  assert.equal(field(records[0], 'Tarih'), '2026-12-21');
  assert.equal(field(records[0], 'Koltuk'), 7);
  assert.equal(field(records[0], 'Fiyat'), null);
  assert.equal(field(null, 'Koltuk'), null);
  assert.deepEqual(packetObjects({}), []);
  assert.deepEqual(packetObjects({ rows: [[1]] }), [{}]);

  const seat = seatRecord(records[0]);
  assert.deepEqual(seat, { Tarih: '2026-12-21', Durum: 'satildi', Cins: 'kadin', Koltuk: 7,
    holder: 'Sivas', original: records[0] });
  assert.equal(seat.original, records[0]);
  assert.equal(seatRecord(records[1]).holder, '');
  assert.deepEqual(['07:30:00', '23:59', null, 730].map(timeText), ['07:30', '23:59', '', '']);
});
