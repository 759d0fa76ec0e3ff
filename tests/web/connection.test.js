// The page when its server goes away: a server that stops answering (SIGSTOP), one that
// restarts, and a tab that is reloaded or logged out.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  accessibilityViolations, Bench, choose, done, emptySeat, loginAs, mapOf, press, seatSelector,
  textOf, waitShown, waitText,
} from './harness.js';

const bench = new Bench();
const limit = { timeout: 90000 };
// Quick to give up on an answer and to come back, so that the tests need not wait long.
const openPage = () => bench.openPage(
  { query: 'answerWithin=2&reconnectFirst=0.2&reconnectAtMost=1' });
// The page tries to reach a server that is down: the browser logs each refused connection.
const refused = /^console: WebSocket connection to '[^']+' failed/;

before(() => bench.start());
after(() => bench.stop());

const focusedId = (page) => page.evaluate(() => (document.activeElement === document.body
  ? 'body' : document.activeElement.id || document.activeElement.getAttribute('aria-label')));

// A write left unanswered: the dialog closes instead of staying grey, the page says the write
// may have been stored, and the retry button takes the focus.
async function unanswered(page) {
  await waitText(page, '#message', 'Sunucu 2 saniye içinde yanıt vermedi. İşlemin kaydedilip '
    + 'kaydedilmediği bilinmiyor: koltukları yeniden okuyup bakın.');
  await page.waitForSelector('#seatDialog:not([open])', { timeout: 1000 });
  assert.equal(await focusedId(page), 'retry');
}

// The sale the server took late is on the map, once; the retry reads and never sends
// `write` again.
async function retryReads(page, choice, seat, write) {
  await page.waitForSelector(`${seatSelector(seat)}[data-code="1"]`, { timeout: 10000 });
  const sent = page.sent.length;
  await page.keyboard.press('Enter');
  await page.waitForSelector('#retry[hidden]', { timeout: 1000 });
  assert.notEqual(await focusedId(page), 'body');
  await waitShown(page, choice);
  assert.ok(page.sent.slice(sent).flat().every((m) => m.method !== write),
    JSON.stringify(page.sent.slice(sent)));
}

test('a server that does not answer: the page says so, greys nothing out for good, keeps the '
  + 'focus, and a retry reads again without sending the sale twice', limit, async () => {
  const page = await openPage();
  await loginAs(page, 'Tokat');
  const first = await choose(page, { to: 'Sivas', tripIndex: 1 });
  const second = await page.$eval('#date', (s) => s.options[1].value);

  bench.pauseServer();
  try {
    // A read: the map of another date.
    await page.select('#date', second);
    await waitText(page, '#message', 'Sunucu 2 saniye içinde yanıt vermedi.');
    assert.equal(await page.$eval('#retry', (b) => b.hidden), false);
    assert.notEqual(await focusedId(page), 'body');
    await page.select('#date', first.date);
    await waitText(page, '#message', 'Sunucu 2 saniye içinde yanıt vermedi.');
  } finally {
    bench.resumeServer();
  }
  await page.click('#retry');
  await waitShown(page, first);
  assert.equal(await page.$eval('#retry', (b) => b.hidden), true);

  // A write: the dialog closes instead of staying grey, and the retry button takes the focus.
  const seat = await emptySeat(page);
  await page.click(seatSelector(seat));
  bench.pauseServer();
  try {
    await press(page, 'Erkek — Satış');
    await page.waitForSelector('body[data-busy="true"]', { timeout: 1000 });
    assert.deepEqual(await page.$$eval('#seatActions button',
      (bs) => bs.map((b) => b.getAttribute('aria-disabled'))), ['true', 'true', 'true', 'true',
      'true']);
    await unanswered(page);
    assert.equal(await page.$eval('body', (b) => b.dataset.busy), 'false');
  } finally {
    bench.resumeServer();
  }
  await retryReads(page, first, seat, 'provider.applyUpdates');
  assert.deepEqual((await bench.storedSeat(first, seat)).map((r) => [r.Durum, r.Alindigi_yer]),
    [['satildi', 'Tokat']]);
  await done(page, refused);
});

test('a sale with passenger data that gets no answer closes its form, says it may have been '
  + 'stored, and is never sent again', limit, async () => {
  const page = await openPage();
  await loginAs(page, 'Tokat');
  const choice = await choose(page, { to: 'Samsun', dateIndex: 2 });
  const seat = await emptySeat(page);
  await page.click(seatSelector(seat));
  await page.waitForSelector('#saleForm:not([hidden])');
  await page.type('#passengerName', 'Gülşen Işık');
  await page.type('#passengerId', '10000000146');
  bench.pauseServer();
  try {
    await page.keyboard.press('Enter');
    await unanswered(page);
  } finally {
    bench.resumeServer();
  }
  await retryReads(page, choice, seat, 'tickets.sell');
  const found = await bench.seyahat('Tokat', ['find', '10000000146']);
  assert.match(found, /^1 ticket\(s\)$/m);
  await done(page, refused);
});

test('after a restart of the server the page comes back by itself with its session, '
  + 'shows the same trip, and never sends again the sale that was under way', limit, async () => {
  const page = await openPage();
  await loginAs(page, 'Tokat');
  const choice = await choose(page, { to: 'Samsun', tripIndex: 1, dateIndex: 2 });
  const choiceOf = () => page.evaluate(() => ['origin', 'line', 'trip', 'date']
    .map((id) => document.getElementById(id).value));
  const chosen = await choiceOf();

  // A sale the server never reads: it stops, and is killed with the sale in its socket.
  const seat = await emptySeat(page);
  await page.click(seatSelector(seat));
  bench.pauseServer();
  await press(page, 'Kadın — Sipariş');
  await bench.stopServer('SIGKILL');
  await page.waitForSelector('body[data-state="closed"]', { timeout: 10000 });
  assert.equal(await textOf(page, '#connection'), 'Sunucuyla bağlantı kesildi.');
  assert.equal(await page.$eval('#seatDialog', (d) => d.open), false);
  assert.equal(await focusedId(page), 'reconnect');
  // It keeps trying, with pauses that grow up to the last (a second here).
  await page.waitForFunction(() => /saniye sonra yeniden bağlanılacak/
    .test(document.querySelector('#reconnectNote').textContent), { timeout: 5000 });
  assert.deepEqual(await accessibilityViolations(page), []);

  await bench.restartServer();
  // The session is kept in the store: the page is back without asking for the password.
  await page.waitForSelector('body[data-state="ready"]', { timeout: 10000 });
  await waitShown(page, choice);
  assert.deepEqual(await choiceOf(), chosen);
  await page.waitForSelector('body[data-live="on"]', { timeout: 10000 });
  assert.equal((await mapOf(page))[seat].code, 0);
  assert.deepEqual(await bench.storedSeat(choice, seat), []);
  assert.notEqual(await focusedId(page), 'body');

  // The map follows other writers again.
  await bench.seyahat('Sivas', ['sell', String(choice.line), String(choice.trip), String(seat),
    '--date', choice.date]);
  await page.waitForSelector(`${seatSelector(seat)}[data-code="1"][data-holder="Sivas"]`,
    { timeout: 10000 });
  await done(page, refused);
});

test('a reloaded tab goes on with its session; after logging out the password is asked',
  limit, async () => {
    const page = await openPage();
    await loginAs(page, 'Ankara');
    await page.reload({ waitUntil: 'load' });
    await page.waitForSelector('body[data-state="ready"]', { timeout: 10000 });
    await page.waitForSelector('#line[data-origin="Ankara"]', { timeout: 10000 });
    assert.equal(await textOf(page, '#connection'), 'Şube: Ankara');
    assert.ok(page.sent.flat().some((m) => m.method === 'session.resume'));

    await page.click('#logout');
    await page.waitForSelector('body[data-state="login"]', { timeout: 10000 });
    assert.equal(await page.$eval('#login', (e) => e.hidden), false);
    assert.equal(await page.evaluate(() => sessionStorage.length), 0);
    const logout = page.sent.flat().find((m) => m.method === 'session.logout');
    assert.deepEqual(logout?.params, {});
    await done(page, refused);
  });
