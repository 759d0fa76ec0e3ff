// The branch workstation page in Debian's Chromium against the real server on a sample
// store: log in, lost connections, TLS, choose, sell, reserve, confirm, release, live maps,
// conflicts, keyboard, a phone's width, and the lockout after failed logins. The company's seat
// rules are in rules.test.js.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  Bench, bodyData, buttonsOf, choose, done, emptySeat, login, loginAs, mapOf, messageOf, press,
  refusedLogin, seatLabel, seatSelector, textOf, waitText,
} from './harness.js';

const bench = new Bench();
// A page that never gets where a test waits fails that test instead of stalling the run.
const limit = { timeout: 60000 };
const pages = [];

async function openPage(options) {
  const page = await bench.openPage(options);
  pages.push(page);
  return page;
}

before(async () => {
  // Failed logins cost little here and lock out after three.
  await bench.start({
    serverSettings: ['loginFreeFailures=1', 'loginDelay=10', 'loginMaxDelay=20',
      'loginLockoutFailures=3', 'loginLockoutTime=120'],
  });
});

after(async () => {
  for (const page of pages)
    await page.closeAll().catch(() => {});
  await bench.stop();
});

// The head office's rule: the last record of a seat on that date gives its picture.
function expectedCodes(records, date) {
  const codes = {};
  for (let seat = 1; seat <= 46; ++seat)
    codes[seat] = 0;
  for (const r of records.filter((r) => r.Tarih === date)) {
    const woman = r.Cins === 'kadin';
    codes[r.Koltuk] = r.Durum === 'siparis' ? (woman ? 4 : 3) : (woman ? 2 : 1);
  }
  return codes;
}


test('a wrong password is refused plainly; the right one logs the branch in', limit, async () => {
  const page = await openPage();
  assert.equal(await refusedLogin(page, 'Tokat', 'yanlis'), 'Şube adı ya da şifre yanlış.');
  assert.equal(await bodyData(page, 'state'), 'login');
  assert.equal(await page.$eval('#password', (e) => e.value), '');

  await loginAs(page, 'Tokat');
  assert.equal(await textOf(page, '#connection'), 'Şube: Tokat');
  assert.equal(await page.$eval('#login', (e) => e.hidden), true);
  const lines = await page.$$eval('#line option', (os) => os.filter((o) => o.value)
    .map((o) => o.text.split(' (')[0]));
  assert.deepEqual(lines.sort((a, b) => a.localeCompare(b, 'tr')),
    ['Ankara', 'İstanbul', 'Samsun', 'Sivas']);
  await done(page);
});

test('a connection closed before the login is opened anew by it; one lost after it says so',
  limit, async () => {
    const quick = await new Bench().start({ serverSettings: ['loginTimeout=1'],
      browser: bench.browser });
    try {
      const page = await quick.openPage();
      await page.waitForSelector('body[data-connection="closed"]', { timeout: 10000 });
      assert.equal(await bodyData(page, 'state'), 'login');
      await loginAs(page, 'Tokat');
      assert.equal(await bodyData(page, 'connection'), 'open');
      assert.equal(await textOf(page, '#loginError'), '');

      quick.server.kill('SIGTERM');
      await page.waitForSelector('body[data-state="closed"]', { timeout: 10000 });
      assert.equal(await textOf(page, '#connection'), 'Sunucuyla bağlantı kesildi.');
      assert.equal(await page.$eval('#reconnect', (e) => e.hidden), false);
      assert.equal(await page.$eval('#work', (e) => e.hidden), true);
      await done(page);
    } finally {
      await quick.stop();
    }
  });

test('with TLS the page comes over https and talks to the server over wss', limit, async () => {
  const secure = await new Bench().start({ tls: true });
  try {
    assert.match(secure.http, /^https:\/\/127\.0\.0\.1:\d+\/$/);
    const page = await secure.openPage();
    assert.equal(await page.evaluate(() => location.protocol), 'https:');
    await loginAs(page, 'Tokat');
    await choose(page, { to: 'Sivas' });
    await done(page);
  } finally {
    await secure.stop();
  }
});

test('a line, a trip and a date: the trip\'s facts, its run days, only that date\'s seats',
  limit, async () => {
    const page = await openPage();
    await loginAs(page, 'Tokat');
    const choice = await choose(page, { to: 'Ankara', tripIndex: 1 });
    const dates = await page.$$eval('#date option', (os) => os.map((o) => [o.value, o.text]));
    assert.equal(dates.length, 4);
    for (const [iso, label] of dates) {
      const [y, m, d] = iso.split('-').map(Number);
      assert.equal(new Date(y, m - 1, d).getDay(), 1, `${iso} is a Monday`);
      assert.match(label, / Pazartesi$/);
    }
    const [report] = await bench.fetch('tedarikrapor', { hat: choice.line, sefer: choice.trip });
    assert.equal(report.Gun, 'pazartesi');
    assert.deepEqual(await page.$$eval('#tripInfo dd', (dds) => dds.map((d) => d.textContent)),
      [report.Saat.slice(0, 5), report.Nereye, 'Pazartesi', `${report.Fiyat} TL`]);

    const stored = await bench.storedSeats(choice.line, choice.trip);
    for (const dateIndex of [0, 1]) {
      const shown = await choose(page, { to: 'Ankara', tripIndex: 1, dateIndex });
      const onDate = stored.filter((r) => r.Tarih === shown.date).length;
      const map = await mapOf(page);
      assert.deepEqual(Object.fromEntries(Object.entries(map).map(([s, v]) => [s, v.code])),
        expectedCodes(stored, shown.date));
      assert.equal(await textOf(page, '#filled'), String(onDate));
      assert.equal(await textOf(page, '#empty'), String(46 - onDate));
      // The sample sells this week's trips only: the first date has sales, the next none.
      assert.ok(dateIndex === 0 ? onDate > 0 : onDate === 0, `${onDate} records on ${shown.date}`);
    }

    const seats = await page.$$eval('#seats button.seat', (bs) => bs.map((b) => +b.dataset.seat));
    assert.deepEqual(seats, Array.from({ length: 46 }, (_, i) => i + 1));
    const rowSeven = await page.$$eval('#seats > *', (cells) => cells.slice(30, 35)
      .map((c) => (c.classList.contains('seat') ? Number(c.dataset.seat) : c.className)));
    assert.deepEqual(rowSeven, [25, 26, 'aisle', 'gap', 'gap']);
    const legend = await page.$$eval('#legend li', (items) => items.map((i) =>
      [i.querySelector('img').getAttribute('src'), i.textContent]));
    assert.deepEqual(legend, [
      ['/pictures/erkek.png', 'Erkek --- Satıldı'],
      ['/pictures/esiparis.png', 'Erkek ---- Sipariş'],
      ['/pictures/kadin.png', 'Kadın ---- Satıldı'],
      ['/pictures/ksiparis.png', 'Kadın ---- Sipariş'],
      ['/pictures/bos.png', 'Boş'],
    ]);
    await done(page);
  });

test('only "kadin" is drawn as a woman: "Kadin" and an empty Cins are drawn as men',
  limit, async () => {
    const page = await openPage();
    await loginAs(page, 'Tokat');
    const choice = await choose(page, { to: 'Sivas', tripIndex: 1, dateIndex: 1 });
    const rows = [[1, 'satildi', 'Kadin'], [2, 'siparis', ''], [3, 'siparis', 'kadin'],
      [4, 'satildi', null]];
    const answer = await bench.apply('Tokat', 'tedarikdurum', rows.map(([seat, durum, cins]) => ({
      state: 'insert',
      values: { Tarih: choice.date, Hat: choice.line, Sefer: choice.trip, Koltuk: seat,
        Durum: durum, Cins: cins, Alindigi_yer: 'Tokat' },
    })));
    assert.equal(answer.errorCount, 0);
    await page.waitForSelector(`${seatSelector(4)}[data-code="1"]`, { timeout: 1000 });
    const map = await mapOf(page);
    assert.deepEqual([1, 2, 3, 4, 5].map((s) => [map[s].code, map[s].name]), [
      [1, 'Koltuk 1, satıldı, erkek'], [3, 'Koltuk 2, sipariş, erkek'],
      [4, 'Koltuk 3, sipariş, kadın'], [1, 'Koltuk 4, satıldı, erkek'], [0, 'Koltuk 5, boş'],
    ]);
    assert.equal(await textOf(page, '#filled'), '4');
    assert.equal(await textOf(page, '#empty'), '42');
    await done(page);
  });

test('a trip runs on its day each week, however the day is written', limit, async () => {
  const page = await openPage();
  const cases = await page.evaluate(async () => {
    const { runDates } = await import('/seats.js');
    const monday = new Date(2026, 11, 14);
    return [['pazartesi', 2], ['sali', 2], ['Salı', 2], ['PAZAR', 2], ['carsamba', 2], ['', 7],
      ['bayram', 7]].map(([day, count]) => [day, runDates(day, monday).slice(0, count)]);
  });
  // No known day: every day of the coming week.
  const week = ['2026-12-14', '2026-12-15', '2026-12-16', '2026-12-17', '2026-12-18',
    '2026-12-19', '2026-12-20'];
  assert.deepEqual(cases, [
    ['pazartesi', ['2026-12-14', '2026-12-21']],
    ['sali', ['2026-12-15', '2026-12-22']],
    ['Salı', ['2026-12-15', '2026-12-22']],
    ['PAZAR', ['2026-12-20', '2026-12-27']],
    ['carsamba', ['2026-12-16', '2026-12-23']],
    ['', week],
    ['bayram', week],
  ]);
  await done(page);
});

test('selling a seat stores it for this branch and redraws the map', limit, async () => {
  const page = await openPage();
  await loginAs(page, 'Tokat');
  const choice = await choose(page, { to: 'Sivas' });
  const filled = Number(await textOf(page, '#filled'));
  const seat = await emptySeat(page);
  await page.click(seatSelector(seat));
  await press(page, 'Kadın — Satış');
  await waitText(page, '#message', `Koltuk ${seat} satıldı.`);
  await page.waitForSelector(`${seatSelector(seat)}[data-code="2"]`, { timeout: 10000 });
  assert.equal(await seatLabel(page, seat), `Koltuk ${seat}, satıldı, kadın`);
  assert.equal(await textOf(page, '#filled'), String(filled + 1));
  assert.equal(await textOf(page, '#empty'), String(46 - filled - 1));
  assert.deepEqual(await bench.storedSeat(choice, seat), [{ Tarih: choice.date, Hat: choice.line,
    Sefer: choice.trip, Durum: 'satildi', Cins: 'kadin', Koltuk: seat, Alindigi_yer: 'Tokat' }]);
  await done(page);
});

test('a reservation is made, turned into a sale, and released', limit, async () => {
  const page = await openPage();
  await loginAs(page, 'Tokat');
  const choice = await choose(page, { to: 'Samsun' });
  const seat = await emptySeat(page);
  const stored = async () => (await bench.storedSeat(choice, seat))
    .map((r) => [r.Durum, r.Cins, r.Alindigi_yer]);

  await page.click(seatSelector(seat));
  await press(page, 'Erkek — Sipariş');
  await page.waitForSelector(`${seatSelector(seat)}[data-code="3"]`, { timeout: 10000 });
  assert.equal(await messageOf(page), `Koltuk ${seat} için sipariş alındı.`);
  assert.deepEqual(await stored(), [['siparis', 'erkek', 'Tokat']]);

  await page.click(seatSelector(seat));
  await press(page, 'Satışa çevir');
  await page.waitForSelector(`${seatSelector(seat)}[data-code="1"]`, { timeout: 10000 });
  assert.equal(await messageOf(page), `Koltuk ${seat} satışa çevrildi.`);
  assert.deepEqual(await stored(), [['satildi', 'erkek', 'Tokat']]);

  // A sold seat offers no conversion; releasing asks first, and "Hayır" keeps it.
  await page.click(seatSelector(seat));
  await page.waitForSelector('#seatDialog[open]');
  assert.deepEqual(await buttonsOf(page), ['Koltuğu boşalt', 'Vazgeç']);
  await press(page, 'Koltuğu boşalt');
  await press(page, 'Hayır');
  await press(page, 'Koltuğu boşalt');
  await press(page, 'Evet');
  await page.waitForSelector(`${seatSelector(seat)}[data-code="0"]`, { timeout: 10000 });
  assert.equal(await messageOf(page), `Koltuk ${seat} boşaltıldı.`);
  assert.deepEqual(await stored(), []);
  await done(page);
});

test('another branch\'s seat names that branch and offers nothing to change', limit, async () => {
  const page = await openPage();
  await loginAs(page, 'Tokat');
  const choice = await choose(page, { to: 'Ankara' });
  const map = await mapOf(page);
  const seat = Number(Object.keys(map).find((s) => map[s].code !== 0 && map[s].holder !== 'Tokat'));
  assert.ok(seat, 'the sample has seats sold elsewhere');
  await page.click(seatSelector(seat));
  await page.waitForSelector('#seatDialog[open]');
  assert.match(await textOf(page, '#seatDialogText'),
    new RegExp(`Bu koltuk ${map[seat].holder} tarafından alınmıştır`));
  assert.deepEqual(await buttonsOf(page), ['Kapat']);
  await press(page, 'Kapat');
  await page.waitForSelector('#seatDialog:not([open])');
  assert.equal((await bench.storedSeat(choice, seat)).length, 1);
  await done(page);
});

test('a second workstation of another branch sees a sale within a second, without reloading',
  limit, async () => {
    const tokat = await openPage();
    const ankara = await openPage();
    await loginAs(tokat, 'Tokat');
    await loginAs(ankara, 'Ankara');
    const choice = await choose(tokat, { to: 'İstanbul' });
    assert.deepEqual(await choose(ankara, { origin: 'Tokat', to: 'İstanbul' }), choice);
    await tokat.waitForSelector('body[data-live="on"]', { timeout: 10000 });
    await ankara.waitForSelector('body[data-live="on"]', { timeout: 10000 });
    const redraws = Number(await bodyData(ankara, 'redraws'));

    const seat = await emptySeat(tokat);
    await tokat.click(seatSelector(seat));
    const clicked = Date.now();
    await press(tokat, 'Erkek — Satış');
    await waitText(tokat, '#message', `Koltuk ${seat} satıldı.`);
    const stored = Date.now();
    await ankara.waitForSelector(`${seatSelector(seat)}[data-code="1"]`, { timeout: 1000 });
    const seen = Date.now();
    console.log(`the other workstation redrew ${seen - stored} ms after the sale was stored `
      + `(${seen - clicked} ms after the click)`);
    assert.ok(Number(await bodyData(ankara, 'redraws')) > redraws);
    assert.equal(await ankara.$eval(seatSelector(seat), (b) => b.dataset.holder), 'Tokat');
    await done(tokat);
    await done(ankara);
  });

test('a seat sold meanwhile by a seyahat process shows at once, and the page\'s sale of it '
  + 'fails with "Bu koltuk doludur"', limit, async () => {
  const page = await openPage();
  await loginAs(page, 'Tokat');
  const choice = await choose(page, { to: 'Ankara', tripIndex: 2 });
  const seat = await emptySeat(page);
  await page.click(seatSelector(seat));
  await page.waitForSelector('#seatDialog[open]');
  await bench.seyahat('Sivas', ['sell', String(choice.line), String(choice.trip), String(seat),
    '--date', choice.date]);
  // The map behind the dialog follows the other writer; the dialog still offers the sale.
  await page.waitForSelector(`${seatSelector(seat)}[data-code="1"][data-holder="Sivas"]`,
    { timeout: 1000 });
  await press(page, 'Kadın — Satış');
  await waitText(page, '#message', 'Bu koltuk doludur');
  assert.equal(await page.$eval('#message', (e) => e.dataset.kind), 'error');
  await page.waitForSelector('#seatDialog:not([open])');
  assert.equal(await seatLabel(page, seat), `Koltuk ${seat}, satıldı, erkek`);
  assert.deepEqual((await bench.storedSeat(choice, seat)).map((r) => [r.Durum, r.Cins, r.Alindigi_yer]),
    [['satildi', 'erkek', 'Sivas']]);
  await done(page);
});

test('everything works from the keyboard alone', limit, async () => {
  const page = await openPage();
  const focused = () => page.evaluate(() => document.activeElement.id
    || document.activeElement.getAttribute('aria-label') || document.activeElement.textContent);
  assert.equal(await focused(), 'branch');
  await page.keyboard.type('Tokat');
  await page.keyboard.press('Tab');
  await page.keyboard.type('tokat60');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#line[data-origin="Tokat"]', { timeout: 10000 });

  // Tab to each list and pick with the arrow keys: the line to Ankara, its first trip, and
  // the second date (a week on, nothing sold yet).
  const tabTo = async (id) => {
    for (let i = 0; i < 10 && (await focused()) !== id; ++i)
      await page.keyboard.press('Tab');
    assert.equal(await focused(), id);
  };
  await tabTo('line');
  const target = await page.$eval('#line', (s) => [...s.options]
    .findIndex((o) => o.text.startsWith('Ankara ')));
  for (let i = 0; i < target; ++i)
    await page.keyboard.press('ArrowDown');
  const line = await page.$eval('#line', (s) => s.value);
  assert.match(await page.$eval('#line', (s) => s.selectedOptions[0].text), /^Ankara /);
  await page.waitForSelector(`#trip[data-line="${line}"]`, { timeout: 10000 });
  const trip = await page.$eval('#trip', (s) => s.value);
  await page.waitForSelector(`#date[data-trip="${trip}"]`, { timeout: 10000 });
  await tabTo('date');
  await page.keyboard.press('ArrowDown');
  const second = await page.$eval('#date', (s) => s.options[1].value);
  assert.equal(await page.$eval('#date', (s) => s.value), second);
  await page.waitForSelector(`body[data-seats="shown"][data-shown="${line}/${trip}/${second}"]`,
    { timeout: 10000 });

  // Into the seats: one stop for all of them; arrows cross the aisle and pass row 7's gap.
  await tabTo('Koltuk 1, boş');
  const moves = [['ArrowRight', 2], ['ArrowRight', 3], ['ArrowRight', 4], ['ArrowRight', 4],
    ['ArrowDown', 8], ['ArrowLeft', 7], ['ArrowLeft', 6], ['ArrowUp', 2], ['End', 46],
    ['ArrowUp', 42], ['Home', 1]];
  for (const [key, seat] of moves) {
    await page.keyboard.press(key);
    assert.equal(await focused(), `Koltuk ${seat}, boş`, `${key} goes to ${seat}`);
  }
  for (let i = 0; i < 5; ++i)
    await page.keyboard.press('ArrowDown');
  assert.equal(await focused(), 'Koltuk 21, boş');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowDown');
  assert.equal(await focused(), 'Koltuk 29, boş', 'row 7 has no seats on the right');
  await page.keyboard.press('ArrowUp');
  assert.equal(await focused(), 'Koltuk 23, boş');

  // The passenger form takes the focus; the sale without passenger data follows it.
  await page.keyboard.press('Enter');
  await page.waitForSelector('#seatDialog[open]');
  assert.equal(await focused(), 'passengerName');
  await tabTo('Erkek — Satış');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'Kadın — Satış');
  await page.keyboard.press('Enter');
  await page.waitForSelector(`${seatSelector(23)}[data-code="2"]`, { timeout: 10000 });
  await page.waitForFunction(() => document.activeElement.dataset.seat === '23', { timeout: 5000 });
  assert.equal(await focused(), 'Koltuk 23, satıldı, kadın');

  // Escape closes the dialog and leaves the seat as it was.
  await page.keyboard.press('Enter');
  await page.waitForSelector('#seatDialog[open]');
  await page.keyboard.press('Escape');
  await page.waitForSelector('#seatDialog:not([open])');
  assert.equal(await focused(), 'Koltuk 23, satıldı, kadın');
  await done(page);
});

test('at 360 px wide nothing scrolls sideways and every seat can be tapped', limit, async () => {
  const page = await openPage({ width: 360, height: 740 });
  await loginAs(page, 'Tokat');
  await choose(page, { to: 'Samsun', dateIndex: 1 });
  const layout = await page.evaluate(() => ({
    scrollWidth: document.documentElement.scrollWidth,
    width: document.documentElement.clientWidth,
    seats: [...document.querySelectorAll('#seats button.seat')].map((b) => {
      const r = b.getBoundingClientRect();
      return [r.left, r.right, r.width, r.height];
    }),
  }));
  assert.ok(layout.scrollWidth <= layout.width, `${layout.scrollWidth} > ${layout.width}`);
  for (const [left, right, width, height] of layout.seats) {
    assert.ok(left >= 0 && right <= layout.width, `a seat at ${left}..${right}`);
    assert.ok(width >= 40 && height >= 40, `a seat of ${width}x${height}`);
  }
  await page.tap(seatSelector(46));
  await page.waitForSelector('#seatDialog[open]');
  const dialog = await page.$eval('#seatDialog', (d) => {
    const r = d.getBoundingClientRect();
    return [r.left, r.right];
  });
  assert.ok(dialog[0] >= 0 && dialog[1] <= 360, `the dialog at ${dialog}`);
  await press(page, 'Vazgeç');
  await done(page);
});

test('repeated wrong passwords lock the branch out, and the page says for how long',
  limit, async () => {
    const page = await openPage();
    let text = '';
    for (let attempt = 0; attempt < 5 && !text.includes('saniye sonra'); ++attempt)
      text = await refusedLogin(page, 'Samsun', 'yanlis');
    assert.match(text, /^Çok fazla hatalı giriş yapıldı\. \d+ saniye sonra yeniden deneyin\.$/);
    // The right password does not open a locked branch either.
    assert.match(await refusedLogin(page, 'Samsun', 'samsun55'), /saniye sonra/);
    assert.equal(await bodyData(page, 'state'), 'login');
    await done(page);
  });
