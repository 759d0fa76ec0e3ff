// Draws the workstation page from a fresh sample store in Chromium: the login, a trip's seat
// map at 1280 px and at 360 px wide, the page while its server is away, and the password asked
// again after the server restarted.
// Usage: node tests/web/screenshots.js OUTPUT-DIRECTORY

import path from 'node:path';
import { Bench, choose, loginAs, seatSelector } from './harness.js';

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
