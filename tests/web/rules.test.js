// The company's seat rules on the branch workstation page: the neighbour rule (a seat beside a
// woman is for women unless the clerk says otherwise), reservations that lapse, and a company
// with the rules off. Debian's Chromium against the real server on a sample store.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  Bench, buttonsOf, choose, done, emptySeat, loginAs, mapOf, press, seatLabel, seatSelector,
  textOf, waitText,
} from './harness.js';

const bench = new Bench();
// A second server whose company turned its seat rules on.
const ruled = new Bench();
// A page that never gets where a test waits fails that test instead of stalling the run.
const limit = { timeout: 60000 };

before(async () => {
  await bench.start();
  await ruled.start({ seatRules: ['neighbour=block', 'reservation_lapse_minutes=30'],
    browser: bench.browser });
});

// Each closes its pages; the browser goes with the first server's.
after(async () => {
  await ruled.stop();
  await bench.stop();
});

async function openRuled() {
  const page = await ruled.openPage();
  await loginAs(page, 'Tokat');
  await page.waitForSelector('body[data-rules="block/30"]', { timeout: 10000 });
  return page;
}

// An odd seat whose pair is empty too, on the map as it stands.
async function emptyPair(page, except = []) {
  const map = await mapOf(page);
  const seat = Object.keys(map).map(Number).find((s) => s % 2 === 1 && !except.includes(s)
    && map[s].code === 0 && map[s + 1].code === 0);
  if (!seat)
    throw new Error('no empty pair of seats left');
  return seat;
}

function seatRow(choice, seat, durum, cins) {
  return { state: 'insert', values: { Tarih: choice.date, Hat: choice.line, Sefer: choice.trip,
    Koltuk: seat, Durum: durum, Cins: cins, Alindigi_yer: 'Sivas' } };
}

// Per dialog button: its text, whether it is marked against the rule, its accessible name.
const choicesOf = (page) => page.$$eval('#seatActions button', (buttons) => buttons.map((b) =>
  [b.textContent, b.classList.contains('against'), b.getAttribute('aria-label') ?? '']));

test('with the neighbour rule on, the seat beside a woman is marked for men, and selling it '
  + 'to a man asks first: "Hayır" stores nothing, "Evet" stores it', limit, async () => {
  const page = await openRuled();
  const choice = await choose(page, { to: 'Sivas', dateIndex: 1 });
  const seat = await emptyPair(page);
  const beside = seat + 1;
  assert.equal((await ruled.apply('Sivas', 'tedarikdurum',
    [seatRow(choice, beside, 'satildi', 'kadin')])).errorCount, 0);
  await page.waitForSelector(`${seatSelector(seat)}.beside[data-beside="kadin"]`,
    { timeout: 10000 });
  assert.equal(await seatLabel(page, seat), `Koltuk ${seat}, boş, yanında kadın yolcu var`);
  assert.equal(await page.$eval(seatSelector(seat), (b) => b.title),
    `Koltuk ${seat}, boş, yanında kadın yolcu var`);
  assert.equal(await page.$eval('#besideLegend', (e) => e.hidden), false);
  // The other seats of the row say nothing of it.
  const other = seat % 4 === 1 ? seat + 2 : seat - 2;
  assert.equal(await seatLabel(page, other), `Koltuk ${other}, boş`);

  await page.click(seatSelector(seat));
  await page.waitForSelector('#seatDialog[open]');
  assert.equal(await textOf(page, '#seatDialogText'),
    'Boş koltuk: satış ya da sipariş. Yanındaki koltukta kadın yolcu var.');
  assert.deepEqual(await choicesOf(page), [
    ['Erkek — Satış', true, 'Erkek — Satış, yanındaki koltukta kadın yolcu var'],
    ['Kadın — Satış', false, ''],
    ['Erkek — Sipariş', true, 'Erkek — Sipariş, yanındaki koltukta kadın yolcu var'],
    ['Kadın — Sipariş', false, ''],
    ['Vazgeç', false, ''],
  ]);

  await press(page, 'Erkek — Satış');
  await waitText(page, '#seatDialogText',
    'Yanındaki koltukta kadın yolcu var. Birlikte mi seyahat ediyorlar?');
  assert.deepEqual(await buttonsOf(page), ['Evet', 'Hayır']);
  await press(page, 'Hayır');
  await waitText(page, '#seatDialogText',
    'Boş koltuk: satış ya da sipariş. Yanındaki koltukta kadın yolcu var.');
  assert.deepEqual(await ruled.storedSeat(choice, seat), []);

  await press(page, 'Erkek — Satış');
  await waitText(page, '#seatDialogText',
    'Yanındaki koltukta kadın yolcu var. Birlikte mi seyahat ediyorlar?');
  await press(page, 'Evet');
  await waitText(page, '#message', `Koltuk ${seat} satıldı.`);
  await page.waitForSelector(`${seatSelector(seat)}[data-code="1"]`, { timeout: 10000 });
  assert.equal(await seatLabel(page, seat), `Koltuk ${seat}, satıldı, erkek`);
  // Exactly one record: "Hayır" sent nothing that "Evet" would have found taken.
  const stored = async (s) => (await ruled.storedSeats(choice.line, choice.trip))
    .filter((r) => r.Tarih === choice.date && r.Koltuk === s)
    .map((r) => [r.Durum, r.Cins, r.Alindigi_yer]);
  assert.deepEqual(await stored(seat), [['satildi', 'erkek', 'Tokat']]);
  assert.deepEqual(await stored(beside), [['satildi', 'kadin', 'Sivas']]);
  await done(page);
});

test('a woman beside a man is asked about too, and one beside a woman is not', limit,
  async () => {
    const page = await openRuled();
    const choice = await choose(page, { to: 'Samsun', dateIndex: 1 });
    const man = await emptyPair(page, [25]);
    assert.equal((await ruled.apply('Sivas', 'tedarikdurum',
      [seatRow(choice, man, 'siparis', 'erkek')])).errorCount, 0);
    // Seat 26 sits beside 25 in the short row 7.
    await page.waitForSelector(`${seatSelector(man + 1)}[data-beside="erkek"]`, { timeout: 10000 });
    assert.equal(await seatLabel(page, man + 1), `Koltuk ${man + 1}, boş, yanında erkek yolcu var`);
    await page.click(seatSelector(man + 1));
    await page.waitForSelector('#seatDialog[open]');
    assert.deepEqual((await choicesOf(page)).filter(([, against]) => against).map(([t]) => t),
      ['Kadın — Satış', 'Kadın — Sipariş']);
    await press(page, 'Kadın — Sipariş');
    await waitText(page, '#seatDialogText',
      'Yanındaki koltukta erkek yolcu var. Birlikte mi seyahat ediyorlar?');
    await press(page, 'Evet');
    await page.waitForSelector(`${seatSelector(man + 1)}[data-code="4"]`, { timeout: 10000 });

    assert.equal((await ruled.apply('Sivas', 'tedarikdurum',
      [seatRow(choice, 26, 'satildi', 'kadin')])).errorCount, 0);
    await page.waitForSelector(`${seatSelector(25)}[data-beside="kadin"]`, { timeout: 10000 });
    await page.click(seatSelector(25));
    await press(page, 'Kadın — Satış');
    await waitText(page, '#message', 'Koltuk 25 satıldı.');
    await page.waitForSelector(`${seatSelector(25)}[data-code="2"]`, { timeout: 10000 });
    await done(page);
  });

test('a neighbour seated meanwhile by another workstation marks the seat at once, and the '
  + 'server\'s refusal of the sale is shown plainly', limit, async () => {
  const page = await openRuled();
  const choice = await choose(page, { to: 'İstanbul', dateIndex: 1 });
  const seat = await emptyPair(page);
  await page.click(seatSelector(seat + 1));
  await page.waitForSelector('#seatDialog[open]');
  assert.equal((await ruled.apply('Sivas', 'tedarikdurum',
    [seatRow(choice, seat, 'satildi', 'kadin')])).errorCount, 0);
  await page.waitForSelector(`${seatSelector(seat + 1)}[data-beside="kadin"]`,
    { timeout: 10000 });
  // The dialog opened before the neighbour came, so it sends the sale as it is.
  await press(page, 'Erkek — Satış');
  await waitText(page, '#message', 'Yanındaki koltukta kadın yolcu var');
  assert.equal(await page.$eval('#message', (e) => e.dataset.kind), 'error');
  await page.waitForSelector('#seatDialog:not([open])');
  assert.equal(await seatLabel(page, seat + 1), `Koltuk ${seat + 1}, boş, yanında kadın yolcu var`);
  assert.deepEqual(await ruled.storedSeats(choice.line, choice.trip).then((rs) => rs
    .filter((r) => r.Tarih === choice.date && r.Koltuk === seat + 1)), []);
  await done(page);
});

test('a reservation says when it lapses, in its name and its details; a sale does not',
  limit, async () => {
    const page = await openRuled();
    const choice = await choose(page, { to: 'Ankara', dateIndex: 1 });
    const seat = await emptySeat(page);
    await page.click(seatSelector(seat));
    await press(page, 'Kadın — Sipariş');
    await page.waitForSelector(`${seatSelector(seat)}[data-code="4"]`, { timeout: 10000 });

    // The trip leaves at its time on that date; the reservation lapses 30 minutes before.
    const [report] = await ruled.fetch('tedarikrapor', { hat: choice.line, sefer: choice.trip });
    const [y, m, d] = choice.date.split('-').map(Number);
    const [hh, mm] = report.Saat.split(':').map(Number);
    const lapse = new Date(y, m - 1, d, hh, mm - 30);
    const pad = (n) => String(n).padStart(2, '0');
    const when = `${pad(lapse.getDate())}.${pad(lapse.getMonth() + 1)}.${lapse.getFullYear()} `
      + `${pad(lapse.getHours())}:${pad(lapse.getMinutes())}`;
    const name = await seatLabel(page, seat);
    assert.match(name, new RegExp(`^Koltuk ${seat}, sipariş, kadın, ${when}'(da|de|ta|te) düşer$`));

    await page.click(seatSelector(seat));
    await page.waitForSelector('#seatDialog[open]');
    assert.match(await textOf(page, '#seatDialogText'),
      new RegExp(`^sipariş, kadın\\. Sipariş ${when}'(da|de|ta|te) düşer\\. Tokat şubesinin`));
    await press(page, 'Satışa çevir');
    await page.waitForSelector(`${seatSelector(seat)}[data-code="2"]`, { timeout: 10000 });
    assert.equal(await seatLabel(page, seat), `Koltuk ${seat}, satıldı, kadın`);
    await done(page);
  });

test('with the seat rules off the page shows none of them', limit, async () => {
  const page = await bench.openPage();
  await loginAs(page, 'Tokat');
  await page.waitForSelector('body[data-rules="off/0"]', { timeout: 10000 });
  const choice = await choose(page, { to: 'Sivas', tripIndex: 1, dateIndex: 2 });
  const seat = await emptyPair(page);
  assert.equal((await bench.apply('Sivas', 'tedarikdurum',
    [seatRow(choice, seat + 1, 'siparis', 'kadin')])).errorCount, 0);
  await page.waitForSelector(`${seatSelector(seat + 1)}[data-code="4"]`, { timeout: 10000 });
  assert.equal(await seatLabel(page, seat), `Koltuk ${seat}, boş`);
  assert.equal(await seatLabel(page, seat + 1), `Koltuk ${seat + 1}, sipariş, kadın`);
  assert.equal(await page.$$eval('#seats .beside', (bs) => bs.length), 0);
  assert.equal(await page.$eval('#besideLegend', (e) => e.hidden), true);
  await page.click(seatSelector(seat));
  await page.waitForSelector('#seatDialog[open]');
  assert.equal(await textOf(page, '#seatDialogText'), 'Boş koltuk: satış ya da sipariş.');
  assert.ok((await choicesOf(page)).every(([, against]) => !against));
  await press(page, 'Erkek — Satış');
  await waitText(page, '#message', `Koltuk ${seat} satıldı.`);
  assert.deepEqual((await bench.storedSeat(choice, seat)).map((r) => r.Cins), ['erkek']);
  await done(page);
});

test('a lapse time reads as it is said: the ending follows the last word of the time',
  limit, async () => {
    const page = await bench.openPage();
    const cases = await page.evaluate(async () => {
      const { lapseText, lapseTime } = await import('/seats.js');
      const now = new Date(2026, 11, 14, 12, 0);
      return [['2026-12-21', '07:30:00', 0], ['2026-12-21', '08:45', 30],
        ['2026-12-21', '09:30', 30], ['2026-12-21', '10:40', 0], ['2026-12-21', '13:00', 0],
        ['2026-12-21', '20:10', 10], ['2026-12-21', '06:06', 0], ['2027-01-01', '00:10', 30],
        ['2026-12-14', '12:30', 30], ['2026-12-14', '12:31', 30], ['2026-12-21', '', 30]]
        .map(([date, time, minutes]) => {
          const when = lapseTime(date, time, minutes);
          return when ? lapseText(when, now) : null;
        });
    });
    assert.deepEqual(cases, [
      "21.12.2026 07:30'da düşer", "21.12.2026 08:15'te düşer", "21.12.2026 09:00'da düşer",
      "21.12.2026 10:40'ta düşer", "21.12.2026 13:00'te düşer", "21.12.2026 20:00'de düşer",
      "21.12.2026 06:06'da düşer", "31.12.2026 23:40'ta düşer", "14.12.2026 12:00'de düştü",
      "14.12.2026 12:01'de düşer", null,
    ]);
    await done(page);
  });

test('a reservation the server lets lapse leaves the map at once', limit, async () => {
  // Every reservation of the coming weeks is due: the next pass of the server deletes it.
  const lapsing = await new Bench().start({ seatRules: ['reservation_lapse_minutes=100000'],
    browser: bench.browser });
  try {
    const page = await lapsing.openPage();
    await loginAs(page, 'Tokat');
    await page.waitForSelector('body[data-rules="off/100000"]', { timeout: 10000 });
    const choice = await choose(page, { to: 'Sivas', dateIndex: 0 });
    await page.waitForSelector('body[data-live="on"]', { timeout: 10000 });
    const seat = await emptySeat(page);
    assert.equal((await lapsing.apply('Sivas', 'tedarikdurum',
      [seatRow(choice, seat, 'siparis', 'erkek')])).errorCount, 0);
    await page.waitForSelector(`${seatSelector(seat)}[data-code="3"]`, { timeout: 10000 });
    assert.match(await seatLabel(page, seat), new RegExp(
      `^Koltuk ${seat}, sipariş, erkek, \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d'(da|de|ta|te) düştü$`));
    // A workstation connecting starts a pass; the map follows without a reload.
    await lapsing.fetch('tedarikrapor', { hat: choice.line, sefer: choice.trip });
    await page.waitForSelector(`${seatSelector(seat)}[data-code="0"]`, { timeout: 10000 });
    assert.match(lapsing.serverLog,
      new RegExp(`Reservation lapsed: line ${choice.line} trip ${choice.trip} seat ${seat},`));
    await page.closeAll();
    assert.deepEqual(page.problems, []);
  } finally {
    await lapsing.stop();
  }
});

// Last: the lockout covers the test machine's address for every branch.
