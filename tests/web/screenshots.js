// Draws the workstation page from a fresh sample store in Chromium: the login, and a trip's
// seat map at 1280 px and at 360 px wide.
// Usage: node tests/web/screenshots.js OUTPUT-DIRECTORY

import path from 'node:path';
import { Bench, choose, loginAs } from './harness.js';

const out = path.resolve(process.argv[2] ?? 'docs');
const bench = await new Bench().start();
try {
  const wide = await bench.openPage({ width: 1280, height: 800 });
  await wide.type('#branch', 'Tokat');
  await wide.type('#password', 'tokat60');
  await wide.screenshot({ path: path.join(out, 'web-login.png') });
  await wide.$eval('#branch', (e) => { e.value = ''; });
  await wide.$eval('#password', (e) => { e.value = ''; });
  await loginAs(wide, 'Tokat');
  await choose(wide, { to: 'Ankara' });
  await wide.screenshot({ path: path.join(out, 'web-seatmap.png'), fullPage: true });

  const phone = await bench.openPage({ width: 360, height: 740 });
  await loginAs(phone, 'Tokat');
  await choose(phone, { to: 'Ankara' });
  await phone.screenshot({ path: path.join(out, 'web-seatmap-360.png'), fullPage: true });
  for (const page of [wide, phone]) {
    if (page.problems.length)
      throw new Error(page.problems.join('\n'));
  }
} finally {
  await bench.stop();
}
