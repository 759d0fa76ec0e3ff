// The trip's documents and the report view against the real server on a sample store: the
// passenger list as PDF and CSV, the account slip, the sales tables, the occupancy chart's
// bars, and axe on the report view. Skipped while the server has no reports to give.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import {
  accessibilityViolations, Bench, choose, documentOpened, done, downloadsOf, loginAs, textOf,
} from './harness.js';

const bench = new Bench();
const limit = { timeout: 60000 };
let hasReports = false;

before(async () => {
  await bench.start();
  const methods = JSON.parse(await bench.seyahat('Tokat', ['discover'])).methods ?? [];
  hasReports = ['trips.passengerList', 'trips.accountSlip', 'reports.sales',
    'reports.occupancy'].every((name) => methods.some((m) => m.name === name));
});
after(() => bench.stop());

// Python's csv module reads the file as a spreadsheet would: rows of cells.
function readCsv(file) {
  const script = 'import csv,json,sys\n'
    + 'print(json.dumps(list(csv.reader(open(sys.argv[1], encoding="utf-8-sig", newline=""))),'
    + ' ensure_ascii=False))';
  return new Promise((resolve, reject) => execFile('python3', ['-c', script, file],
    (error, stdout) => (error ? reject(error) : resolve(JSON.parse(stdout)))));
}

const sell = (branch, choice, seat, name, id) => bench.seyahat(branch, ['sell',
  String(choice.line), String(choice.trip), String(seat), '--date', choice.date, '--name', name,
  '--id', id]);

test('the report view takes the seats\' place and gives it back as it was; it offers every '
  + 'line the branch sells on, and breaks no rule of axe', limit, async () => {
  const page = await bench.openPage();
  await loginAs(page, 'Tokat');
  const choice = await choose(page, { to: 'Sivas' });
  await page.click('#reportsButton');
  await page.waitForSelector('#reports:not([hidden])');
  assert.equal(await page.$eval('#work', (e) => e.hidden), true);
  assert.equal(await textOf(page, '#reportsButton'), 'Koltuk satışı');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'salesFrom');
  await page.waitForFunction(() => document.querySelector('#occupancyLine').options.length > 0,
    { timeout: 10000 });
  // The lines of every origin the seat map offers Tokat: its own and those of the four
  // branches with a line to it; Amasya's has none, so its line is not offered.
  const lines = await page.$$eval('#occupancyLine option', (os) => os.map((o) => Number(o.value)));
  assert.deepEqual(lines.sort((a, b) => a - b),
    [279, 428, 472, 1041, 1101, 2136, 2336, 2376, 2791, 3882, 4023]);
  const today = await page.$eval('#salesFrom', (e) => e.value);
  assert.match(today, /^\d{4}-\d{2}-\d{2}$/);
  assert.equal(await page.$eval('#occupancyTo', (e) => e.value), today);
  assert.deepEqual(await accessibilityViolations(page), [], 'the report view');

  await page.click('#reportsButton');
  await page.waitForSelector('#work:not([hidden])');
  assert.equal(await page.$eval('#reports', (e) => e.hidden), true);
  assert.equal(await page.$eval('body', (b) => b.dataset.shown),
    `${choice.line}/${choice.trip}/${choice.date}`);
  assert.equal(await page.$eval('#tripDocs', (e) => e.hidden), false);
  await done(page);
});

// A line of the test's own, so that nothing of the sample's is counted with it: three trips
// on Mondays at 150 TL.
const LINE = 77;
const TRIPS = [[7701, '07:00'], [7702, '12:00'], [7703, '18:00']];

test('the report view: sales by branch and by line with totals, a CSV, and the occupancy '
  + 'chart\'s bars as high as each trip is full', limit, async (t) => {
  if (!hasReports)
    return t.skip('the server gives no reports yet');
  await bench.sql(`
    INSERT INTO hatlar (Nereden, Hat_no, Nereye, Gun, Sefer_adet, Sehirler, Fiyat)
      VALUES ('Tokat', ${LINE}, 'Niksar', 'pazartesi', 3, '', 150);
    ${TRIPS.map(([trip, time]) => `INSERT INTO sefer (Sefer_no, Gun, Otobus_adi, Hat, "Süre",
      Saat, Nereden, Nereye) VALUES (${trip}, 'pazartesi', '', ${LINE}, '01:00:00',
      '${time}:00', 'Tokat', 'Niksar');`).join('\n')}`);
  const page = await bench.openPage();
  await loginAs(page, 'Tokat');
  const day = await choose(page, { to: 'Niksar', dateIndex: 1 });
  // Taken seats per trip: 3, 1 and 5, sold by Tokat today.
  const counts = [3, 1, 5];
  for (const [i, [trip]] of TRIPS.entries()) {
    for (let seat = 1; seat <= counts[i]; ++seat)
      await sell('Tokat', { ...day, trip }, seat * 2, 'Ali Veli', '10000000078');
  }

  await page.click('#reportsButton');
  await page.waitForSelector('#reports:not([hidden])');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'salesFrom');
  await page.click('#salesShow');
  await page.waitForSelector('body[data-sales="shown"]', { timeout: 10000 });
  const table = (id) => page.$$eval(`#${id} tbody tr, #${id} tfoot tr`, (trs) => trs.map((tr) =>
    [...tr.cells].map((c) => c.textContent)));
  // Today's sales: the nine tickets, 9 × 150 TL, none cancelled.
  assert.deepEqual(await table('salesByBranch'), [['Tokat', '9', '1.350 TL', '0', '0 TL'],
    ['Toplam', '9', '1.350 TL', '0', '0 TL']]);
  const byLine = await table('salesByLine');
  assert.equal(byLine.length, 2);
  assert.match(byLine[0][0], new RegExp(`^${LINE} `));
  assert.deepEqual(byLine[0].slice(1), ['9', '1.350 TL', '0', '0 TL']);

  const downloads = await downloadsOf(page);
  try {
    const saved = downloads.next();
    await page.click('#salesCsv');
    const rows = await readCsv(await saved);
    assert.ok(rows.length >= 2 && rows.slice(1).some((r) => r.includes('Tokat')),
      JSON.stringify(rows));
  } finally {
    await downloads.close();
  }

  await page.waitForSelector(`#occupancyLine option[value="${LINE}"]`, { timeout: 10000 });
  await page.select('#occupancyLine', String(LINE));
  await page.$eval('#occupancyFrom', (e, d) => { e.value = d; }, day.date);
  await page.$eval('#occupancyTo', (e, d) => { e.value = d; }, day.date);
  await page.click('#occupancyShow');
  await page.waitForSelector('body[data-occupancy="shown"]', { timeout: 10000 });
  // The server's taken seats per trip, in the order of the bars.
  const report = await bench.seyahat('Tokat', ['report', 'occupancy', String(LINE), '--from',
    day.date, '--to', day.date]);
  const taken = [...report.matchAll(/ trip (\d+) .* (\d+)\/46 taken/g)]
    .map(([, trip, seats]) => [Number(trip), Number(seats)]);
  assert.deepEqual(taken, TRIPS.map(([trip], i) => [trip, counts[i]]), report);
  // The bars as Chart.js drew them: a bar's pixels from its base up to its top.
  const drawn = await page.evaluate(() => {
    const chart = Chart.getChart(document.querySelector('#occupancyChart canvas'));
    return { heights: chart.getDatasetMeta(0).data.map((bar) => bar.base - bar.y),
      plot: chart.chartArea.bottom - chart.chartArea.top };
  });
  assert.equal(drawn.heights.length, taken.length);
  // The 1 lowest, then the 3, then the 5; each as high as its share of 46 seats.
  const order = (values) => values.map((_, i) => i).sort((a, b) => values[a] - values[b]);
  assert.deepEqual(order(drawn.heights), [1, 0, 2], drawn.heights.join(' '));
  for (const [i, [, seats]] of taken.entries())
    assert.ok(Math.abs(drawn.heights[i] - (seats / 46) * drawn.plot) < 1,
      `bar ${i}: ${drawn.heights[i]} px of ${drawn.plot}`);
  assert.deepEqual(await table('occupancyTable'), taken.map(([trip, seats], i) =>
    [`${day.date.split('-').reverse().join('.')} ${TRIPS[i][1]}`, String(trip), `${seats} / 46`]));
  assert.match(await textOf(page, '#occupancyCaption'), new RegExp(`^${LINE} `));
  // The picture is named as its caption names it.
  assert.deepEqual(await page.$eval('#occupancyChart canvas', (c) => [c.getAttribute('role'),
    c.getAttribute('aria-label')]), ['img', await textOf(page, '#occupancyCaption')]);
  assert.deepEqual(await accessibilityViolations(page), [], 'the report view with its chart');

  await page.click('#reportsButton');
  await page.waitForSelector('#work:not([hidden])');
  await done(page);
});

test('the trip offers its passenger list as PDF and CSV and its account slip', limit,
  async (t) => {
    if (!hasReports)
      return t.skip('the server gives no reports yet');
    const page = await bench.openPage();
    await loginAs(page, 'Tokat');
    const choice = await choose(page, { to: 'Samsun', dateIndex: 1 });
    await sell('Tokat', choice, 9, 'Gülşen Işık', '10000000146');
    const downloads = await downloadsOf(page);
    try {
      assert.equal(await documentOpened(page, () => page.click(
        '#tripDocs button[data-document="passengerList"][data-format="pdf"]')), 'application/pdf');

      const saved = downloads.next();
      await page.click('#tripDocs button[data-document="passengerList"][data-format="csv"]');
      const file = await saved;
      assert.equal(path.basename(file),
        `yolcu-listesi-${choice.line}-${choice.trip}-${choice.date}.csv`);
      const rows = await readCsv(file);
      assert.ok(rows.length >= 2, 'a header and the passenger');
      assert.ok(rows.slice(1).some((row) => row.includes('Gülşen Işık')
        && row.includes('10000000146')), JSON.stringify(rows));

      assert.equal(await documentOpened(page, () => page.click(
        '#tripDocs button[data-document="accountSlip"]')), 'application/pdf');
    } finally {
      await downloads.close();
    }
    await done(page);
  });

