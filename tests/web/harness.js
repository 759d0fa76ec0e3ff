// A sample store, the real server on it and Debian's Chromium, for the page's tests and the
// screenshots; and the steps a branch operator takes on the page.

import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { mkdtemp, mkdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const build = path.resolve(root, process.env.BUILD_DIR ?? 'build');
export const programs = {
  yol: path.join(build, 'yol/yol'),
  tirvana: path.join(build, 'Tirvana/tirvana'),
  seyahat: path.join(build, 'client/seyahat'),
};

// The sample company's demonstration passwords (README).
export const passwords = {
  Tokat: 'tokat60', Ankara: 'ankara06', Sivas: 'sivas58', Samsun: 'samsun55', Amasya: 'amasya05',
};

function run(program, args, env = {}) {
  return new Promise((resolve, reject) => {
    const options = { env: { ...process.env, ...env }, timeout: 60000 };
    execFile(program, args, options, (error, stdout, stderr) => {
      const command = `${path.basename(program)} ${args.join(' ')}`;
      if (error)
        reject(new Error(`${command}: ${stderr || error.message}`));
      else
        resolve(stdout);
    });
  });
}

export class Bench {
  // serverSettings: lines for the [server] group of the server's server.ini; seatRules:
  // lines for its [seats] group (the company's seat rules); browser: one
  // already running to use instead of a new one; tls: serve https and wss with a
  // certificate made for the occasion, which the browser then accepts.
  async start({ serverSettings = [], seatRules = [], browser = null, tls = false } = {}) {
    this.dir = await mkdtemp(path.join(tmpdir(), 'tirvana-web-'));
    const store = path.join(this.dir, 'store');
    this.store = store;
    await run(programs.yol, ['sample', store]);
    const certificate = {};
    if (tls) {
      certificate.TIRVANA_TLS_CERT = path.join(this.dir, 'cert.pem');
      certificate.TIRVANA_TLS_KEY = path.join(this.dir, 'key.pem');
      await run('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1',
        '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
        '-keyout', certificate.TIRVANA_TLS_KEY, '-out', certificate.TIRVANA_TLS_CERT]);
    }
    const config = path.join(this.dir, 'config');
    await mkdir(path.join(config, 'tirvana'), { recursive: true });
    await writeFile(path.join(config, 'tirvana/server.ini'),
      ['[server]', ...serverSettings, '[seats]', ...seatRules, ''].join('\n'));
    this.serverLog = '';
    this.environment = {
      ...process.env,
      TIRVANA_YOL: store,
      XDG_CONFIG_HOME: config,
      XDG_DATA_HOME: path.join(this.dir, 'data'),
      TIRVANA_DIALOGS: 'console',
      QT_QPA_PLATFORM: 'offscreen',
      ...certificate,
    };
    this.ws = await this.startServer('127.0.0.1:0');
    this.http = this.ws.replace(/^ws/, 'http');
    this.ownBrowser = !browser;
    this.browser = browser ?? await puppeteer.launch({
      executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
      headless: true,
      args: ['--no-sandbox', '--disable-gpu'],
      acceptInsecureCerts: tls,
    });
    return this;
  }

  // Starts the server on `listen` (HOST:PORT); resolves to the endpoint it serves.
  startServer(listen) {
    this.server = spawn(programs.tirvana, [], {
      env: { ...this.environment, TIRVANA_LISTEN: listen },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.server.stderr.on('data', (chunk) => { this.serverLog += chunk; });
    return new Promise((resolve, reject) => {
      let seen = '';
      const timer = setTimeout(
        () => reject(new Error(`the server did not start:\n${this.serverLog}`)), 30000);
      this.server.stdout.on('data', (chunk) => {
        seen += chunk;
        const found = /serves workstations on (wss?:\/\/\S+)/.exec(seen);
        if (found) {
          clearTimeout(timer);
          resolve(found[1]);
        }
      });
      this.server.on('exit', (code) => {
        clearTimeout(timer);
        reject(new Error(`the server ended (${code}):\n${this.serverLog}`));
      });
    });
  }

  // Ends the server with `signal` (a stopped one is let go on first) and waits until it has.
  async stopServer(signal = 'SIGTERM') {
    const server = this.server;
    if (!server || server.exitCode !== null || server.signalCode !== null)
      return;
    const ended = new Promise((resolve) => server.once('exit', resolve));
    server.kill(signal);
    server.kill('SIGCONT');
    const killer = setTimeout(() => server.kill('SIGKILL'), 10000);
    await ended;
    clearTimeout(killer);
  }

  // A new server on the same port and store, as after a restart of the machine's service.
  async restartServer(signal = 'SIGTERM') {
    await this.stopServer(signal);
    const ws = await this.startServer(new URL(this.ws).host);
    if (ws !== this.ws)
      throw new Error(`the server came back at ${ws}, not ${this.ws}`);
  }

  // The server stops answering (SIGSTOP) with its connections open, and goes on (SIGCONT).
  pauseServer() {
    this.server.kill('SIGSTOP');
  }

  resumeServer() {
    this.server.kill('SIGCONT');
  }

  async stop() {
    for (const page of this.pages ?? [])
      await page.closeAll().catch(() => {});
    if (this.ownBrowser)
      await this.browser?.close();
    await this.stopServer();
    if (this.dir)
      await rm(this.dir, { recursive: true, force: true });
  }

  // Runs SQL on the store behind the server's back, as the head office's windows write it.
  sql(statements) {
    return run('sqlite3', [path.join(this.store, 'tirvana.sqlite3'), statements]);
  }

  // Sets a branch's password as the store tool does.
  setPassword(branch, password) {
    return new Promise((resolve, reject) => {
      const child = execFile(programs.yol, ['passwd', branch, this.store], { timeout: 60000 },
        (error, stdout, stderr) => (error ? reject(new Error(stderr || error.message))
          : resolve(stdout)));
      child.stdin.end(`${password}\n`);
    });
  }

  seyahat(branch, args, password = passwords[branch]) {
    return run(programs.seyahat, ['--url', this.ws, ...args],
      { TIRVANA_BRANCH: branch, TIRVANA_PASSWORD: password });
  }

  // A provider's records as the server reads them for the sample's Tokat branch, each an
  // object by field name.
  async fetch(provider, params) {
    const packet = JSON.parse(await this.seyahat('Tokat', ['fetch', provider,
      ...Object.entries(params).map(([name, value]) => `${name}=${value}`), '--json']));
    const names = packet.metadata.fields.map((f) => f.name);
    return packet.rows.map((row) => Object.fromEntries(names.map((n, i) => [n, row[i]])));
  }

  // Writes a delta through `seyahat apply` as that branch; returns the server's answer.
  async apply(branch, provider, delta) {
    const file = path.join(this.dir, `delta-${Date.now()}.json`);
    await writeFile(file, JSON.stringify(delta));
    return JSON.parse(await this.seyahat(branch, ['apply', provider, file]));
  }

  storedSeats(line, trip) {
    return this.fetch('tedariksefer', { hat: line, sefer: trip });
  }

  // The stored records of one seat of a chosen trip and date.
  async storedSeat(choice, seat) {
    const records = await this.storedSeats(choice.line, choice.trip);
    return records.filter((r) => r.Tarih === choice.date && r.Koltuk === seat);
  }

  // A page of its own browser profile, so two pages are two workstations; it records every
  // script error and every message the browser logs as an error (a refused resource too).
  // query: the page's settings, as its address carries them ("answerWithin=2").
  async openPage({ width = 1280, height = 900, query = '' } = {}) {
    const phone = width < 600;
    const context = await this.browser.createBrowserContext();
    const page = await context.newPage();
    page.problems = [];
    page.on('pageerror', (error) => page.problems.push(`page error: ${error.message}`));
    page.on('console', (message) => {
      if (message.type() === 'error')
        page.problems.push(`console: ${message.text()}`);
    });
    page.on('requestfailed', (request) => page.problems.push(`request failed: ${request.url()}`));
    // Every JSON-RPC message the page sends, as the browser's developer tools see it leave.
    page.sent = [];
    const devtools = await page.createCDPSession();
    await devtools.send('Network.enable');
    devtools.on('Network.webSocketFrameSent', ({ response }) => {
      if (response.opcode === 1)
        page.sent.push(JSON.parse(response.payloadData));
    });
    await page.setViewport({ width, height, isMobile: phone, hasTouch: phone });
    await page.goto(query ? `${this.http}?${query}` : this.http, { waitUntil: 'load' });
    await page.waitForSelector('body[data-state="login"]', { timeout: 10000 });
    page.closeAll = () => context.close();
    this.pages = [...(this.pages ?? []), page];
    return page;
  }
}

// Every page ends without a script error, a refused resource or a failed request, but for
// the problems `expected` matches.
export async function done(page, expected = null) {
  await page.closeAll();
  assert.deepEqual(page.problems.filter((p) => !expected?.test(p)), []);
}

export async function login(page, branch, password = passwords[branch]) {
  await page.$eval('#branch', (e) => { e.value = ''; });
  await page.$eval('#loginError', (e) => { e.textContent = ''; });
  await page.type('#branch', branch);
  await page.type('#password', password);
  await page.click('#loginButton');
}

// Logs in with a password that is refused; returns what the page says.
export async function refusedLogin(page, branch, password) {
  await login(page, branch, password);
  await page.waitForFunction(() => document.querySelector('#loginError').textContent !== '',
    { timeout: 10000 });
  return textOf(page, '#loginError');
}

export function textOf(page, selector) {
  return page.$eval(selector, (e) => e.textContent);
}

export function waitText(page, selector, text, timeout = 10000) {
  return page.waitForFunction((s, t) => document.querySelector(s).textContent === t,
    { timeout, polling: 'mutation' }, selector, text);
}

export async function loginAs(page, branch) {
  await login(page, branch);
  await page.waitForSelector('body[data-state="ready"]', { timeout: 10000 });
  await page.waitForSelector(`#line[data-origin="${branch}"]`, { timeout: 10000 });
}

// Chooses the line to `to` (from `origin`, else the branch's own), the trip at `tripIndex`
// and the date at `dateIndex`, and waits until that map is drawn. Returns the choice.
export async function choose(page, { origin, to, tripIndex = 0, dateIndex = 0 }) {
  if (origin && (await page.$eval('#origin', (s) => s.value)) !== origin) {
    await page.select('#origin', origin);
    await page.waitForFunction((o) => document.querySelector('#line').dataset.origin === o,
      { timeout: 10000 }, origin);
  }
  const line = await page.$eval('#line', (select, wanted) =>
    [...select.options].find((o) => o.value && o.text.startsWith(`${wanted} `))?.value, to);
  if (!line)
    throw new Error(`no line to ${to}`);
  await page.select('#line', line);
  await page.waitForSelector(`#trip[data-line="${line}"]`, { timeout: 10000 });
  const trip = await page.$eval('#trip', (s, i) => s.options[i].value, tripIndex);
  if ((await page.$eval('#trip', (s) => s.value)) !== trip)
    await page.select('#trip', trip);
  await page.waitForSelector(`#date[data-trip="${trip}"]`, { timeout: 10000 });
  const date = await page.$eval('#date', (s, i) => s.options[i].value, dateIndex);
  if ((await page.$eval('#date', (s) => s.value)) !== date)
    await page.select('#date', date);
  const choice = { line: Number(line), trip: Number(trip), date };
  await waitShown(page, choice);
  return choice;
}

export function waitShown(page, { line, trip, date }, timeout = 10000) {
  return page.waitForSelector(`body[data-seats="shown"][data-shown="${line}/${trip}/${date}"]`,
    { timeout });
}

// What the map shows: per seat its picture code, accessible name and holder.
export function mapOf(page) {
  return page.$$eval('#seats button.seat', (buttons) => Object.fromEntries(buttons.map((b) => [
    Number(b.dataset.seat),
    {
      code: Number(b.dataset.code),
      name: b.getAttribute('aria-label'),
      holder: b.dataset.holder ?? '',
    },
  ])));
}

export async function emptySeat(page) {
  const map = await mapOf(page);
  const seat = Object.keys(map).map(Number).find((s) => map[s].code === 0);
  if (!seat)
    throw new Error('no empty seat left');
  return seat;
}

// A seat as a screen reader reads it ("Koltuk 5, satıldı, kadın").
export function seatLabel(page, seat) {
  return page.$eval(seatSelector(seat), (b) => b.getAttribute('aria-label'));
}

// One of the page's states the body carries as data (state, rules, …).
export function bodyData(page, name) {
  return page.$eval('body', (b, n) => b.dataset[n], name);
}

export function seatSelector(seat) {
  return `#seats button.seat[data-seat="${seat}"]`;
}

// Clicks the dialog's button with that text.
export async function press(page, text) {
  await page.waitForSelector('#seatDialog[open]', { timeout: 5000 });
  const buttons = await page.$$('#seatActions button');
  for (const button of buttons) {
    if ((await button.evaluate((b) => b.textContent)) === text) {
      await button.click();
      return;
    }
  }
  throw new Error(`no button "${text}" in the seat dialog`);
}

export function messageOf(page) {
  return textOf(page, '#message');
}

const axeSource = createRequire(import.meta.url)('axe-core').source;

// What axe-core finds against WCAG 2.1 A and AA and its best practices on the page as it
// stands, one line per rule broken.
export async function accessibilityViolations(page) {
  await page.evaluate(axeSource);
  const result = await page.evaluate(() => window.axe.run(document,
    { runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'] }));
  return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`);
}

export function buttonsOf(page) {
  return page.$$eval('#seatActions button', (buttons) => buttons.map((b) => b.textContent));
}

// Lets the page's downloads land in a folder of their own; `next()` waits for the next one.
export async function downloadsOf(page) {
  const dir = await mkdtemp(path.join(tmpdir(), 'tirvana-download-'));
  const session = await page.browser().target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir,
    browserContextId: page.browserContext().id, eventsEnabled: true });
  return {
    dir,
    next: () => new Promise((resolve) => {
      let name = '';
      const begin = (e) => { name = e.suggestedFilename; };
      const progress = (e) => {
        if (e.state !== 'completed')
          return;
        session.off('Browser.downloadWillBegin', begin);
        session.off('Browser.downloadProgress', progress);
        resolve(path.join(dir, name));
      };
      session.on('Browser.downloadWillBegin', begin);
      session.on('Browser.downloadProgress', progress);
    }),
    close: async () => {
      await session.detach();
      await rm(dir, { recursive: true, force: true });
    },
  };
}

// What `action` opens in a tab of its own (a PDF the page shows for printing): the type of
// its document. The tab is closed and the page brought to the front again, where clicks land.
export async function documentOpened(page, action) {
  const tab = page.browserContext().waitForTarget((t) => t.url().startsWith('blob:'),
    { timeout: 10000 });
  await action();
  const viewer = await (await tab).asPage();
  const type = await viewer.evaluate(() => document.contentType);
  await viewer.close();
  await page.bringToFront();
  return type;
}
