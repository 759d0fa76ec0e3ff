// Tickets on the page, against the real server on a sample store: the passenger form by
// keyboard, refusals at their fields, the PNR and the ticket's PDF, a taken seat's ticket
// (masked for a branch that may not see it), cancelling, selling a reservation to its
// passenger, the search, and axe on each of them.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import {
  accessibilityViolations, Bench, buttonsOf, choose, documentOpened, done, downloadsOf,
  emptySeat, loginAs, mapOf, press, seatSelector, textOf, waitText,
} from './harness.js';

const bench = new Bench();
const limit = { timeout: 60000 };

before(() => bench.start());
after(() => bench.stop());

// Invented passengers; the ID numbers pass the check digits and belong to no one.
const AYSE = { name: 'Ayşe Çağlar', id: '10000000146', phone: '0532 000 00 01' };
const IBRAHIM = { name: 'İbrahim Öztürk', id: '10000000078', phone: '0533 000 00 02' };

const focusedId = (page) => page.evaluate(() => document.activeElement.id
  || document.activeElement.getAttribute('aria-label') || document.activeElement.textContent);
const factOf = (page, key) => textOf(page, `#seatTicket [data-fact="${key}"] dd`);
const formOpen = (page) => page.waitForSelector('#seatDialog[open] #saleForm:not([hidden])',
  { timeout: 5000 });

async function openForm(page, seat) {
  await page.click(seatSelector(seat));
  await formOpen(page);
}

// Types into the form's fields; kind: 'sale' | 'reserve'.
async function fill(page, values) {
  const ids = { name: 'passengerName', id: 'passengerId', nationality: 'nationality',
    phone: 'phone', fare: 'fare' };
  if (values.idKind)
    await page.select('#idKind', values.idKind);
  for (const [key, id] of Object.entries(ids)) {
    if (values[key] === undefined)
      continue;
    await page.$eval(`#${id}`, (e) => { e.value = ''; });
    await page.type(`#${id}`, values[key]);
  }
  if (values.sex)
    await page.click(`#saleForm input[name="sex"][value="${values.sex}"]`);
  if (values.kind)
    await page.click(`#saleForm input[name="kind"][value="${values.kind}"]`);
}

// The ticket as `seyahat ticket` prints it for that branch, line by line ("State: satildi").
async function storedTicket(branch, pnr) {
  const text = await bench.seyahat(branch, ['ticket', pnr]);
  return Object.fromEntries(text.trim().split('\n').map((line) => {
    const colon = line.indexOf(': ');
    return [line.slice(0, colon), line.slice(colon + 2)];
  }));
}

// Sells with the form and waits for the PNR; returns it.
async function sellWithForm(page, seat, values) {
  await openForm(page, seat);
  await fill(page, values);
  await page.click('#saleSubmit');
  await page.waitForSelector('#seatTicket [data-fact="pnr"]', { timeout: 10000 });
  return factOf(page, 'pnr');
}

test('the passenger form works by keyboard alone: focus in it, Enter sells in one request, '
  + 'the PNR is shown, Escape closes and gives the seat its focus back', limit, async () => {
  const page = await bench.openPage();
  await loginAs(page, 'Tokat');
  const choice = await choose(page, { to: 'Sivas', dateIndex: 1 });
  const seat = await emptySeat(page);
  await page.focus(seatSelector(seat));
  await page.keyboard.press('Enter');
  await formOpen(page);
  assert.equal(await focusedId(page), 'passengerName');
  // The fare starts as the line's.
  assert.equal(await page.$eval('#fare', (e) => e.value), '200');

  // Escape closes the form and the seat has the focus again.
  await page.keyboard.press('Escape');
  await page.waitForSelector('#seatDialog:not([open])');
  assert.equal(await focusedId(page), `Koltuk ${seat}, boş`);

  await page.keyboard.press('Enter');
  await formOpen(page);
  const from = page.sent.length;
  await page.keyboard.type(AYSE.name);
  await page.keyboard.press('Tab');
  assert.equal(await focusedId(page), 'idKind');
  await page.keyboard.press('Tab');
  assert.equal(await focusedId(page), 'passengerId');
  await page.keyboard.type(AYSE.id);
  await page.keyboard.press('Tab');
  // The sex's radio group: the arrow picks the other one.
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.$eval('#saleForm input[name="sex"]:checked', (e) => e.value), 'kadin');
  await page.keyboard.press('Tab');
  assert.equal(await focusedId(page), 'phone');
  await page.keyboard.type(AYSE.phone);
  await page.keyboard.press('Enter');
  await page.waitForSelector('#seatTicket [data-fact="pnr"]', { timeout: 10000 });

  const pnr = await factOf(page, 'pnr');
  assert.match(pnr, /^[ACDEFGHJKMNPQRTUVWXY34679]{8}$/);
  assert.equal(await textOf(page, '#message'), `Koltuk ${seat} satıldı. PNR: ${pnr}`);
  assert.equal(await factOf(page, 'name'), AYSE.name);
  assert.deepEqual(await buttonsOf(page), ['Bileti yazdır', 'Bileti indir', 'Kapat']);
  // One write; the map's read follows the server's notice of it.
  const sent = page.sent.slice(from).flat();
  assert.deepEqual(sent.map((m) => m.method).filter((m) => m !== 'provider.getRecords'),
    ['tickets.sell']);
  assert.deepEqual(sent[0].params, { line: choice.line, trip: choice.trip, date: choice.date,
    seat, fare: 200, passenger: { name: AYSE.name, id: AYSE.id, sex: 'kadin',
      phone: AYSE.phone } });

  const stored = await storedTicket('Tokat', pnr);
  assert.deepEqual([stored.State, stored.Trip, stored.Passenger, stored.Fare],
    ['satildi', `line ${choice.line} trip ${choice.trip} on ${choice.date}, seat ${seat}`,
      `${AYSE.name} (kadin)`, '200']);
  assert.match(stored.ID, new RegExp(`^tc ${AYSE.id}\\b`));
  assert.match(stored.Sold, / by Tokat$/);
  await page.waitForSelector(`${seatSelector(seat)}[data-code="2"]`, { timeout: 10000 });
  await page.keyboard.press('Escape');
  await page.waitForSelector('#seatDialog:not([open])');
  assert.equal(await focusedId(page), `Koltuk ${seat}, satıldı, kadın`);
  await done(page);
});

test('a refusal is shown at its field in Turkish and nothing is stored', limit, async () => {
  const page = await bench.openPage();
  await loginAs(page, 'Tokat');
  const choice = await choose(page, { to: 'Samsun', dateIndex: 1 });
  const seat = await emptySeat(page);
  const cases = [
    ['a wrong check digit', { name: AYSE.name, id: '10000000147' }, 'passengerId',
      'passengerIdError', 'T.C. kimlik numarası geçersiz'],
    ['a sale without an ID', { name: AYSE.name, id: '' }, 'passengerId', 'passengerIdError',
      'Satış için yolcunun T.C. kimlik ya da pasaport numarası gereklidir'],
    ['a name of one letter', { name: 'A', id: AYSE.id }, 'passengerName', 'passengerNameError',
      /^Yolcu adı 2 ile 60 karakter arasında olmalı/],
    ['a passport without a nationality', { name: AYSE.name, idKind: 'pasaport',
      id: 'U1234567', nationality: '' }, 'nationality', 'nationalityError',
    'Pasaport numarası için uyruk (iki harfli ülke kodu) gereklidir'],
    ['a phone too short', { idKind: 'tc', name: AYSE.name, id: AYSE.id, phone: '12' }, 'phone',
      'phoneError', /^Telefon numarası geçersiz/],
    ['a reservation without a phone', { name: AYSE.name, id: '', phone: '', kind: 'reserve' },
      'phone', 'phoneError', 'Rezervasyon için yolcunun telefonu gereklidir'],
    ['a fare that is no number, caught before asking', { kind: 'sale', name: AYSE.name,
      id: AYSE.id, phone: '', fare: 'on' }, 'fare', 'fareError',
    'Ücret sıfır ya da pozitif bir tam sayı olmalıdır'],
  ];
  await openForm(page, seat);
  for (const [what, values, input, error, expected] of cases) {
    const from = page.sent.length;
    await fill(page, values);
    await page.click('#saleSubmit');
    await page.waitForFunction((id) => document.getElementById(id).textContent !== '',
      { timeout: 10000 }, error);
    const text = await textOf(page, `#${error}`);
    if (expected instanceof RegExp)
      assert.match(text, expected, what);
    else
      assert.equal(text, expected, what);
    assert.equal(await focusedId(page), input, what);
    assert.equal(await page.$eval(`#${input}`, (e) => e.getAttribute('aria-invalid')), 'true',
      what);
    assert.equal(await page.$$eval('.field-error', (es) => es.filter((e) => e.textContent)
      .length), 1, `${what}: one error at a time`);
    const methods = page.sent.slice(from).flat().map((m) => m.method);
    assert.deepEqual(methods, what.includes('before asking') ? [] : ['tickets.sell'], what);
  }
  assert.deepEqual(await accessibilityViolations(page), [], 'the form with a refusal shown');
  const stored = await bench.storedSeats(choice.line, choice.trip);
  assert.deepEqual(stored.filter((r) => r.Tarih === choice.date && r.Koltuk === seat), []);
  await page.keyboard.press('Escape');
  await done(page);
});

test('a taken seat shows its ticket: in full to the seller, masked to another branch, and '
  + '"Yolcu bilgisi yok" without one', limit, async () => {
  const page = await bench.openPage();
  await loginAs(page, 'Tokat');
  const choice = await choose(page, { origin: 'Sivas', to: 'Tokat', dateIndex: 1 });
  const [sold, bare] = [3, 4];
  const line = String(choice.line);
  const trip = String(choice.trip);
  const out = await bench.seyahat('Sivas', ['sell', line, trip, String(sold), '--date',
    choice.date, '--name', IBRAHIM.name, '--id', IBRAHIM.id, '--phone', IBRAHIM.phone]);
  const pnr = /[ACDEFGHJKMNPQRTUVWXY34679]{8}/.exec(out)[0];
  await bench.seyahat('Sivas', ['sell', line, trip, String(bare), '--date', choice.date]);
  await page.waitForSelector(`${seatSelector(bare)}[data-code="1"]`, { timeout: 10000 });

  await page.click(seatSelector(sold));
  await page.waitForSelector('#seatDialog[open] #seatTicket:not([hidden])', { timeout: 10000 });
  assert.equal(await factOf(page, 'pnr'), pnr);
  assert.equal(await factOf(page, 'name'), IBRAHIM.name);
  assert.equal(await factOf(page, 'branch'), 'Sivas');
  assert.equal(await factOf(page, 'fare'), '200 TL');
  // Tokat neither sold it nor does the trip leave from Tokat: the last 4 of the ID only.
  const id = await factOf(page, 'id');
  assert.ok(id.endsWith('0078') && !id.includes(IBRAHIM.id.slice(0, 7)), id);
  assert.deepEqual(await buttonsOf(page), ['Kapat']);
  assert.deepEqual(await accessibilityViolations(page), [], 'the ticket view');
  await press(page, 'Kapat');

  await page.click(seatSelector(bare));
  await page.waitForSelector('#seatDialog[open] #seatTicket:not([hidden])', { timeout: 10000 });
  assert.equal(await textOf(page, '#seatTicket'), 'Yolcu bilgisi yok');
  await press(page, 'Kapat');

  // The seller sees it whole.
  const sivas = await bench.openPage();
  await loginAs(sivas, 'Sivas');
  await choose(sivas, { to: 'Tokat', dateIndex: 1 });
  await sivas.click(seatSelector(sold));
  await sivas.waitForSelector('#seatDialog[open] #seatTicket:not([hidden])', { timeout: 10000 });
  assert.equal(await factOf(sivas, 'id'), IBRAHIM.id);
  assert.deepEqual(await buttonsOf(sivas), ['Bileti yazdır', 'Bileti indir', 'Bileti iptal et',
    'Vazgeç']);
  await done(sivas);
  await done(page);
});

test('the trip\'s departure branch may cancel another branch\'s ticket; a third may not',
  limit, async () => {
    const page = await bench.openPage();
    await loginAs(page, 'Tokat');
    const choice = await choose(page, { to: 'Sivas', dateIndex: 2 });
    const out = await bench.seyahat('Sivas', ['sell', String(choice.line), String(choice.trip),
      '15', '--date', choice.date, '--name', IBRAHIM.name, '--id', IBRAHIM.id]);
    const pnr = /[ACDEFGHJKMNPQRTUVWXY34679]{8}/.exec(out)[0];
    await page.waitForSelector(`${seatSelector(15)}[data-code="1"]`, { timeout: 10000 });

    // Samsun sells on lines to Tokat only: it sees the seat and cannot cancel it.
    const samsun = await bench.openPage();
    await loginAs(samsun, 'Samsun');
    await choose(samsun, { origin: 'Tokat', to: 'Sivas', dateIndex: 2 });
    await samsun.click(seatSelector(15));
    await samsun.waitForSelector('#seatDialog[open] #seatTicket:not([hidden])',
      { timeout: 10000 });
    assert.deepEqual(await buttonsOf(samsun), ['Kapat']);
    await done(samsun);

    await page.click(seatSelector(15));
    await page.waitForSelector('#seatDialog[open] #seatTicket:not([hidden])', { timeout: 10000 });
    assert.match(await textOf(page, '#seatDialogText'), /bileti buradan iptal edilebilir\.$/);
    assert.deepEqual(await buttonsOf(page), ['Bileti iptal et', 'Kapat']);
    await press(page, 'Bileti iptal et');
    await press(page, 'Evet');
    await page.waitForSelector(`${seatSelector(15)}[data-code="0"]`, { timeout: 10000 });
    const stored = await storedTicket('Sivas', pnr);
    assert.equal(stored.State, 'iptal');
    assert.match(stored.Cancelled, / by Tokat$/);
    await done(page);
  });

test('a reservation is sold to its passenger with the same PNR, printed, downloaded and '
  + 'cancelled', limit, async () => {
  const page = await bench.openPage();
  await loginAs(page, 'Tokat');
  const choice = await choose(page, { to: 'İstanbul', dateIndex: 1 });
  const seat = await emptySeat(page);
  const pnr = await sellWithForm(page, seat, { kind: 'reserve', name: IBRAHIM.name, id: '',
    phone: IBRAHIM.phone });
  assert.equal(await textOf(page, '#message'), `Koltuk ${seat} için sipariş alındı. PNR: ${pnr}`);
  await press(page, 'Kapat');
  await page.waitForSelector(`${seatSelector(seat)}[data-code="3"]`, { timeout: 10000 });

  await page.click(seatSelector(seat));
  await page.waitForSelector('#seatDialog[open] #seatTicket:not([hidden])', { timeout: 10000 });
  assert.equal(await factOf(page, 'state'), 'Sipariş');
  await press(page, 'Satışa çevir');
  await formOpen(page);
  assert.equal(await page.$eval('#passengerName', (e) => e.value), IBRAHIM.name);
  assert.equal(await page.$eval('#kindField', (e) => e.hidden), true);
  await page.type('#passengerId', IBRAHIM.id);
  const from = page.sent.length;
  await page.keyboard.press('Enter');
  await waitText(page, '#message', `Koltuk ${seat} satıldı. PNR: ${pnr}`);
  const sent = page.sent.slice(from).flat().find((m) => m.method === 'tickets.sell');
  assert.equal(sent.params.pnr, pnr);
  await page.waitForSelector(`${seatSelector(seat)}[data-code="1"]`, { timeout: 10000 });

  // Print opens the PDF in a tab of its own; download saves it; the PDF is fetched once.
  assert.equal(await documentOpened(page, () => press(page, 'Bileti yazdır')),
    'application/pdf');
  const downloads = await downloadsOf(page);
  try {
    const saved = downloads.next();
    await press(page, 'Bileti indir');
    const file = await saved;
    assert.equal(path.basename(file), `bilet-${pnr}.pdf`);
    assert.equal((await readFile(file)).subarray(0, 5).toString(), '%PDF-');
    const methods = page.sent.slice(from).flat().map((m) => m.method);
    assert.equal(methods.filter((m) => m === 'tickets.document').length, 1);
  } finally {
    await downloads.close();
  }

  await press(page, 'Kapat');
  await page.click(seatSelector(seat));
  await press(page, 'Bileti iptal et');
  await press(page, 'Hayır');
  assert.equal(await factOf(page, 'pnr'), pnr);
  await press(page, 'Bileti iptal et');
  await press(page, 'Evet');
  await waitText(page, '#message', `Koltuk ${seat}: ${pnr} iptal edildi.`);
  await page.waitForSelector(`${seatSelector(seat)}[data-code="0"]`, { timeout: 10000 });
  const stored = await storedTicket('Tokat', pnr);
  assert.equal(stored.State, 'iptal');
  assert.match(stored.Cancelled, / by Tokat$/);
  assert.equal(stored.Prints, '1');
  const seats = await bench.storedSeats(choice.line, choice.trip);
  assert.deepEqual(seats.filter((r) => r.Tarih === choice.date && r.Koltuk === seat), []);
  await done(page);
});

test('the search finds tickets by PNR and phone; choosing one goes to its trip and seat',
  limit, async () => {
    const page = await bench.openPage();
    await loginAs(page, 'Tokat');
    const choice = await choose(page, { to: 'Ankara', dateIndex: 2 });
    const seat = await emptySeat(page);
    const phone = '0535 000 00 07';
    const pnr = await sellWithForm(page, seat, { name: 'Zeynep Şahin', id: AYSE.id, phone,
      sex: 'kadin' });
    await press(page, 'Kapat');
    // Elsewhere on the page before the search.
    await choose(page, { to: 'Sivas' });

    await page.type('#findText', pnr.toLowerCase());
    await page.keyboard.press('Enter');
    await waitText(page, '#findMessage', '1 bilet bulundu.');
    const found = await page.$$eval('#findResults button', (bs) => bs.map((b) => b.textContent));
    assert.equal(found.length, 1);
    assert.ok(found[0].startsWith(`${pnr} — Zeynep Şahin — `), found[0]);
    assert.match(found[0], new RegExp(`koltuk ${seat} \\(Satıldı\\)$`));

    await page.$eval('#findText', (e) => { e.value = ''; });
    await page.type('#findText', '+90 535 000 0007');
    await page.keyboard.press('Enter');
    await page.waitForFunction((p) => document.querySelector('#findResults button')
      ?.textContent.startsWith(p), { timeout: 10000 }, pnr);
    assert.deepEqual(await accessibilityViolations(page), [], 'the search with its list');

    await page.click('#findResults button');
    await page.waitForSelector(`body[data-seats="shown"][data-shown="${choice.line}/`
      + `${choice.trip}/${choice.date}"]`, { timeout: 10000 });
    await page.waitForSelector('#seatDialog[open] #seatTicket:not([hidden])', { timeout: 10000 });
    assert.equal(await factOf(page, 'pnr'), pnr);
    assert.equal(await page.$eval('#line', (s) => s.value), String(choice.line));
    assert.equal(await page.$eval('#date', (s) => s.value), choice.date);
    await press(page, 'Vazgeç');
    assert.equal(await focusedId(page), `Koltuk ${seat}, satıldı, kadın`);

    await page.$eval('#findText', (e) => { e.value = ''; });
    await page.type('#findText', 'QQQQQQQQ');
    await page.keyboard.press('Enter');
    await waitText(page, '#findMessage', 'Bilet bulunamadı.');
    assert.deepEqual((await mapOf(page))[seat].code, 2);
    await done(page);
  });

test('with the neighbour rule on, the form asks whether the two travel together before it '
  + 'sells, and keeps what was typed when the answer is no', limit, async () => {
  const ruled = await new Bench().start({ seatRules: ['neighbour=block'],
    browser: bench.browser });
  try {
    const page = await ruled.openPage();
    await loginAs(page, 'Tokat');
    await page.waitForSelector('body[data-rules="block/0"]', { timeout: 10000 });
    const choice = await choose(page, { to: 'Sivas', dateIndex: 1 });
    const map = await mapOf(page);
    const seat = Object.keys(map).map(Number).find((n) => n % 2 === 1 && map[n].code === 0
      && map[n + 1].code === 0);
    await ruled.seyahat('Sivas', ['sell', String(choice.line), String(choice.trip),
      String(seat + 1), '--date', choice.date, '--woman']);
    await page.waitForSelector(`${seatSelector(seat)}.beside`, { timeout: 10000 });

    await openForm(page, seat);
    await fill(page, { name: IBRAHIM.name, id: IBRAHIM.id });
    const from = page.sent.length;
    await page.click('#saleSubmit');
    await waitText(page, '#seatDialogText',
      'Yanındaki koltukta kadın yolcu var. Birlikte mi seyahat ediyorlar?');
    assert.deepEqual(await buttonsOf(page), ['Evet', 'Hayır']);
    await press(page, 'Hayır');
    await formOpen(page);
    assert.equal(await page.$eval('#passengerName', (e) => e.value), IBRAHIM.name);
    assert.equal(await page.$eval('#passengerId', (e) => e.value), IBRAHIM.id);
    assert.deepEqual(page.sent.slice(from).flat().map((m) => m.method), []);

    await page.click('#saleSubmit');
    await press(page, 'Evet');
    await page.waitForSelector('#seatTicket [data-fact="pnr"]', { timeout: 10000 });
    const sent = page.sent.slice(from).flat().filter((m) => m.method === 'tickets.sell');
    assert.equal(sent.length, 1);
    assert.equal(sent[0].params.together, true);
    await done(page);
  } finally {
    await ruled.stop();
  }
});
