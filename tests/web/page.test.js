// How the page shows things and what it costs: text from the store shown as text, the focus
// ring and the own seats' frame against the panels, the accessibility rules, and the
// requests a sale takes.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  accessibilityViolations, Bench, choose, done, emptySeat, login, loginAs, press, seatSelector,
  textOf, waitText,
} from './harness.js';

const bench = new Bench();
const limit = { timeout: 60000 };
const openPage = (options) => bench.openPage(options);

before(() => bench.start());
after(() => bench.stop());

// Markup and character references, as a head office might type them into the store.
const BRANCH = '<b>Ş&amp;</b> & Co';
const DESTINATION = '<i>Niğde</i>&lt;&';
const PLACE = '<u>Yer</u>&amp;';
const quote = (text) => `'${text.replaceAll("'", "''")}'`;

test('names from the store are shown as the text they are, never as markup', limit, async () => {
  await bench.sql(`
    INSERT INTO sube (Sube_adi, Alt_subeler, Operator, Sifre) VALUES (${quote(BRANCH)}, '', '', '');
    INSERT INTO hatlar (Nereden, Hat_no, Nereye, Gun, Sefer_adet, Sehirler, Fiyat)
      VALUES ('Tokat', 99, ${quote(DESTINATION)}, 'pazartesi', 1, '', 123);
    INSERT INTO sefer (Sefer_no, Gun, Otobus_adi, Hat, "Süre", Saat, Nereden, Nereye)
      VALUES (990, 'pazartesi', 'Otobüs', 99, '5', '10:00:00', 'Tokat', ${quote(DESTINATION)});`);
  await bench.setPassword(BRANCH, 'isaret60');
  // Each place: its text exactly, and no element inside it.
  const place = (page, selector) => page.$eval(selector, (e) => [e.textContent,
    e.childElementCount]);

  const tokat = await openPage();
  await loginAs(tokat, 'Tokat');
  const choice = await choose(tokat, { to: DESTINATION });
  assert.deepEqual(await place(tokat, '#line option:checked'), [`${DESTINATION} (hat 99)`, 0]);
  assert.deepEqual(await place(tokat, '#infoTo'), [DESTINATION, 0]);

  await bench.sql(`INSERT INTO durum (Tarih, Hat, Sefer, Durum, Cins, Koltuk, Alindigi_yer)
    VALUES ('${choice.date}', 99, 990, 'satildi', 'erkek', 5, ${quote(PLACE)});`);
  await tokat.waitForSelector(`${seatSelector(5)}[data-code="1"]`, { timeout: 10000 });
  assert.deepEqual(await tokat.$eval(seatSelector(5), (b) => [b.title, b.dataset.holder]),
    [`Koltuk 5, satıldı, erkek — ${PLACE}`, PLACE]);
  await tokat.click(seatSelector(5));
  await tokat.waitForSelector('#seatDialog[open]');
  assert.deepEqual(await place(tokat, '#seatDialogText'), [`satıldı, erkek. Bu koltuk ${PLACE} `
    + 'tarafından alınmıştır; buradan değiştirilemez.', 0]);
  await press(tokat, 'Kapat');

  // The branch itself: its name in the bar, in the origins and on the seats it takes.
  const branch = await openPage();
  await login(branch, BRANCH, 'isaret60');
  await branch.waitForSelector('body[data-state="ready"]', { timeout: 10000 });
  assert.deepEqual(await place(branch, '#connection'), [`Şube: ${BRANCH}`, 0]);
  await branch.waitForFunction((b) => document.querySelector('#line').dataset.origin === b,
    { timeout: 10000 }, BRANCH);
  assert.deepEqual(await place(branch, '#origin option:checked'), [BRANCH, 0]);
  await bench.seyahat(BRANCH, ['sell', '99', '990', '6', '--date', choice.date], 'isaret60');
  await tokat.waitForSelector(`${seatSelector(6)}[data-code="1"]`, { timeout: 10000 });
  assert.equal(await tokat.$eval(seatSelector(6), (b) => b.dataset.holder), BRANCH);
  await tokat.click(seatSelector(6));
  await tokat.waitForSelector('#seatDialog[open]');
  assert.deepEqual(await place(tokat, '#seatDialogText'), [`satıldı, erkek. Bu koltuk ${BRANCH} `
    + 'tarafından alınmıştır; buradan değiştirilemez.', 0]);
  await press(tokat, 'Kapat');
  await done(tokat);
  await done(branch);
});

test('a sale is one request, and each change one read and one drawing', limit, async () => {
  const page = await openPage();
  await loginAs(page, 'Tokat');
  const choice = await choose(page, { to: 'İstanbul', dateIndex: 1 });
  await page.waitForSelector('body[data-live="on"]', { timeout: 10000 });
  const redraws = Number(await page.$eval('body', (b) => b.dataset.redraws));
  const from = page.sent.length;

  const seat = await emptySeat(page);
  await page.click(seatSelector(seat));
  await press(page, 'Erkek — Satış');
  await waitText(page, '#message', `Koltuk ${seat} satıldı.`);
  await page.waitForSelector(`${seatSelector(seat)}[data-code="1"]`, { timeout: 10000 });
  // Another writer's change comes after everything the sale set off, and shows once too.
  const other = seat === 46 ? 45 : 46;
  await bench.seyahat('Sivas', ['sell', String(choice.line), String(choice.trip), String(other),
    '--date', choice.date]);
  await page.waitForSelector(`${seatSelector(other)}[data-code="1"]`, { timeout: 10000 });

  const sent = page.sent.slice(from).flat();
  assert.deepEqual(sent.map((m) => m.method), ['provider.applyUpdates', 'provider.getRecords',
    'provider.getRecords']);
  assert.equal(sent[0].params.delta.length, 1);
  assert.equal(Number(await page.$eval('body', (b) => b.dataset.redraws)), redraws + 2);
  await done(page);
});

// WCAG 2.1's relative luminance and contrast ratio of two CSS rgb() colours.
function contrast(a, b) {
  const luminance = (css) => {
    const [r, g, b] = css.match(/[\d.]+/g).slice(0, 3).map((v) => Number(v) / 255)
      .map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

test('the focus ring and the frame of the branch\'s own seats stand out 3:1 from the panels',
  limit, async () => {
    const page = await openPage();
    // The ring of the focused element, and the background behind it.
    const ring = async (behind) => page.evaluate((selector) => {
      const style = getComputedStyle(document.activeElement);
      return [style.outlineStyle, parseFloat(style.outlineWidth), style.outlineColor,
        getComputedStyle(document.querySelector(selector)).backgroundColor];
    }, behind);
    const check = async (what, behind) => {
      const [style, width, colour, background] = await ring(behind);
      assert.equal(style, 'solid', what);
      assert.ok(width >= 2, `${what}: ${width}px`);
      const ratio = contrast(colour, background);
      assert.ok(ratio >= 3, `${what}: ${colour} on ${background} is ${ratio.toFixed(2)}:1`);
    };
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'password');
    await check('a field of the login', '#login');
    await page.keyboard.press('Tab');
    await check('the login button', '#login');

    await loginAs(page, 'Tokat');
    await choose(page, { to: 'Ankara' });
    await page.focus(seatSelector(1));
    await page.keyboard.press('ArrowRight');
    await check('a seat', '.seats-panel');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#seatDialog[open]');
    await check('a button of the dialog', '#seatDialog');
    // After a key, a focus moved by the page shows its ring too.
    await page.keyboard.press('Escape');
    await page.focus('#logout');
    await check('a button of the bar', '.bar');

    const own = await page.$eval('#seats button.seat.own', (b) => getComputedStyle(b)
      .borderTopColor).catch(() => null);
    assert.ok(own, 'the sample has a seat of Tokat\'s on this trip');
    const panel = await page.$eval('.seats-panel', (p) => getComputedStyle(p).backgroundColor);
    assert.ok(contrast(own, panel) >= 3, `${own} on ${panel}`);
    // The legend explains the frame with the same colour.
    const legend = await page.$eval('#ownLegend', (p) => [p.hidden, p.textContent.trim(),
      getComputedStyle(p.querySelector('.frame')).borderTopColor]);
    assert.deepEqual(legend, [false,
      'Çerçeveli koltuk: bu şubenin aldığı koltuk; buradan değiştirilebilir.', own]);
  await done(page);
});

test('the login, the seat map and a seat\'s dialog break no rule of axe', limit, async () => {
  const page = await openPage();
  const violations = () => accessibilityViolations(page);
  assert.deepEqual(await violations(), []);
  await loginAs(page, 'Tokat');
  await choose(page, { to: 'Sivas' });
  assert.deepEqual(await violations(), []);
  await page.click(seatSelector(await emptySeat(page)));
  await page.waitForSelector('#seatDialog[open]');
  assert.deepEqual(await violations(), []);
  await press(page, 'Vazgeç');
  assert.equal(await textOf(page, '#connection'), 'Şube: Tokat');
  await done(page);
});
