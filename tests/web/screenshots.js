// Draws the workstation page from a fresh sample store in Chromium: the login, a trip's seat
// map at 1280 px and at 360 px wide, the passenger form with a refusal, a taken seat's ticket,
// the report view with its chart, the page while its server is away, and the password asked
// again after the server restarted.
// Usage: node tests/web/screenshots.js OUTPUT-DIRECTORY

import path from 'node:path';
import { Bench, choose, emptySeat, loginAs, press, seatSelector } from './harness.js';

const out = path.resolve(process.argv[2] ?? 'docs');
const bench = await new Bench().start();
try {
  const wide = await bench.openPage({ width: 1280, height: 800,
    query: 'reconnectFirst=5&reconnectAtMost=5' });
  await wide.type('#branch', 'Tokat');
  await wide.type('#password', 'tokat60');
  await wide.screenshot({ path: path.join(out, 'web-login.png') });
  await wide.$eval('#branch', (e) => { e.value = ''; });
  await wide.$eval('#password', (e) => { e.value = ''; });
  await loginAs(wide, 'Tokat');
  await choose(wide, { to: 'Ankara' });
  // The keyboard's focus ring on the first seat.
  await wide.focus(seatSelector(1));
  await wide.keyboard.press('Home');
  await wide.screenshot({ path: path.join(out, 'web-seatmap.png'), fullPage: true });

  // The passenger form, its ID refused by the server.
  const ankara = await choose(wide, { to: 'Ankara', dateIndex: 1 });
  const seat = await emptySeat(wide);
  await wide.click(seatSelector(seat));
  await wide.waitForSelector('#saleForm:not([hidden])');
  await wide.type('#passengerName', 'Ayşe Çağlar');
  await wide.type('#passengerId', '10000000147');
  await wide.click('#saleForm input[name="sex"][value="kadin"]');
  await wide.type('#phone', '0532 000 00 01');
  await wide.click('#saleSubmit');
  await wide.waitForFunction(() => document.querySelector('#passengerIdError').textContent);
  await wide.screenshot({ path: path.join(out, 'web-ticket-form.png') });
  await wide.keyboard.press('Escape');

  // Another branch's ticket on a trip that does not leave from Tokat: its ID masked.
  const sivas = await choose(wide, { origin: 'Sivas', to: 'Tokat', dateIndex: 1 });
  await bench.seyahat('Sivas', ['sell', String(sivas.line), String(sivas.trip), '6', '--date',
    sivas.date, '--name', 'İbrahim Öztürk', '--id', '10000000078', '--phone', '05330000002']);
  await wide.waitForSelector(`${seatSelector(6)}[data-code="1"]`);
  await wide.click(seatSelector(6));
  await wide.waitForSelector('#seatTicket:not([hidden])');
  await wide.screenshot({ path: path.join(out, 'web-ticket.png') });
  await press(wide, 'Kapat');

  // The report view: today's sales and the occupancy of the line to Ankara that day.
  const methods = JSON.parse(await bench.seyahat('Tokat', ['discover'])).methods ?? [];
  if (methods.some((m) => m.name === 'reports.occupancy')) {
    for (const [n, name] of [[3, 'Zeynep Şahin'], [4, 'Ali Veli'], [9, 'Gülşen Işık']])
      await bench.seyahat('Tokat', ['sell', String(ankara.line), String(ankara.trip), String(n),
        '--date', ankara.date, '--name', name, '--id', '10000000146']);
    await wide.click('#reportsButton');
    await wide.waitForSelector('#reports:not([hidden])');
    await wide.click('#salesShow');
    await wide.waitForSelector('body[data-sales="shown"]');
    await wide.waitForSelector(`#occupancyLine option[value="${ankara.line}"]`);
    await wide.select('#occupancyLine', String(ankara.line));
    const week = new Date(`${ankara.date}T12:00:00Z`);
    week.setUTCDate(week.getUTCDate() - 7);
    await wide.$eval('#occupancyFrom', (e, d) => { e.value = d; }, week.toISOString().slice(0, 10));
    await wide.$eval('#occupancyTo', (e, d) => { e.value = d; }, ankara.date);
    await wide.click('#occupancyShow');
    await wide.waitForSelector('body[data-occupancy="shown"]');
    await wide.screenshot({ path: path.join(out, 'web-report.png'), fullPage: true });
    await wide.click('#reportsButton');
  } else {
    console.error('web-report.png not drawn: the server gives no reports yet');
  }

  const phone = await bench.openPage({ width: 360, height: 740 });
  await loginAs(phone, 'Tokat');
  await choose(phone, { to: 'Ankara' });
  await phone.screenshot({ path: path.join(out, 'web-seatmap-360.png'), fullPage: true });
  await phone.closeAll();

  await bench.stopServer();
  await wide.waitForSelector('body[data-state="closed"]', { timeout: 10000 });
  await wide.screenshot({ path: path.join(out, 'web-lost.png') });
  await bench.restartServer();
  await wide.click('#reconnect');
  // Back with its session; the password is asked only when the session has ended.
  await wide.waitForSelector('body[data-state="ready"]', { timeout: 10000 });
  await wide.click('#logout');
  await wide.waitForSelector('body[data-state="login"]', { timeout: 10000 });
  await wide.screenshot({ path: path.join(out, 'web-relogin.png') });
  for (const page of [wide, phone]) {
    const problems = page.problems.filter((p) => !/WebSocket connection to .* failed/.test(p));
    if (problems.length)
      throw new Error(problems.join('\n'));
  }
} finally {
  await bench.stop();
}
