// The page in three browser engines, one case API for all of them:
// Chromium (CDP) and Firefox (WebDriver BiDi) through puppeteer-core, WebKitGTK
// (MiniBrowser under Xvfb) through WebKitWebDriver.
//
//   browserCase(name, { needs: ['touch', ...] }, async ({ engine, site, launch }) => { ... })
//     runs once in every engine of the run (PURUMOKKA_BROWSERS, default all
//     three); in an engine that lacks something the case needs it is skipped,
//     the reason printed. Run with `node --test tests/web/game_test.mjs`
//     (PURUMOKKA_PAGE the page's folder).
//   site: { page, url, work, server, keep }; work is a temporary folder of the run.
//   const browser = await launch({ profile, mobile, args, prefs, downloads, ratio }) (closed after the case;
//     downloads: the folder a saved file lands in; ratio: the device-pixel ratio WebKit starts with,
//     a whole one, which its tabs keep; the other engines set one per tab)
//   const tab = await browser.open(url, { width, height, ratio, mobile, beforeLoad })
//   tab.eval(expression)            its value, a promise's once settled; JSON values only
//   tab.run(statements)             statements run in the page (await allowed), no value
//   tab.waitFor(expression, seconds, what)   polls until truthy, returns the value
//   tab.goto(url), tab.reload(until), tab.setViewport(w, h, ratio, mobile)
//   tab.box(selector), tab.move(x, y), tab.click(x, y), tab.tap(x, y),
//   tab.touchStart/touchMove(x, y), tab.touchEnd(), tab.key/keyDown/keyUp(name)
//   tab.focus(selector), tab.hide(), tab.show(), tab.chooseFile(selector, path),
//   tab.screenshot(selector) → { width, height, at(x, y) → [r, g, b] } in device pixels
//   tab.console (lines so far), tab.waitConsole(text, seconds), tab.close()
//   check(condition, message) fails the case with message.
// What an engine can do (engine.can.NAME) is ENGINES[...].can; needs names from it.
// cannotShow(engine, width, height, ratio) says why a viewport cannot be had there (null: it can).
// The stored record is read and planted only through record.mjs.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { PNG } from 'pngjs';
import puppeteer from 'puppeteer-core';
import { serve, Server } from './server.mjs';
import { KEYS, Session } from './webdriver.mjs';

export const HERE = path.dirname(new URL(import.meta.url).pathname);
export const TIMEOUT = 60;

// What each engine can do that a case may need.
//   restart: a profile kept from one browser to the next (WebKitWebDriver starts each anew)
//   touch: touch events (WebKitGTK has none)
//   hide: the tab hidden and shown again
//   cdp: Chromium's own DevTools calls (the manifest, site data cleared)
//   downloads: a file the page saves lands in a folder
//   host-names: another host name mapped to this machine
export const ENGINES = {
  chromium: { can: new Set(['restart', 'touch', 'hide', 'cdp', 'downloads', 'host-names', 'ratio', 'storage-manager']) },
  firefox: { can: new Set(['restart', 'touch', 'hide', 'downloads', 'host-names', 'ratio', 'storage-manager']) },
  webkit: { can: new Set(['hide', 'downloads', 'webgl-by-default']) },
};
export const REASONS = {
  restart: 'WebKitWebDriver keeps no profile from one session to the next',
  touch: 'WebKitGTK has no touch events',
  cdp: "only Chromium's DevTools protocol has it",
  'host-names': 'WebKitGTK cannot map another host name to this machine',
  ratio: 'WebKitGTK takes only a whole device-pixel ratio, from GDK_SCALE when it starts',
  'storage-manager': 'WebKitGTK has no navigator.storage (what the page does there is a case of its own)',
  'webgl-by-default': 'only WebKit takes the WebGL path by default (it reports an "Apple GPU")',
};

/** Why `engine` cannot show a viewport of width × height CSS px at `ratio`, or null if it can. */
export function cannotShow(engine, width, height, ratio) {
  if (!ENGINES[engine].can.has('ratio') && !Number.isInteger(ratio)) return REASONS.ratio;
  // Measured: 300 steps of the title took 49 s at 1000 x 800 and 105 s at 1920 x 1080 (ratio 2).
  if (engine === 'webkit' && ratio !== 1 && width * height * ratio * ratio > 1600 * 1300) {
    return 'WebKitGTK draws WebGL here on a software rasteriser: a canvas this large at a few frames a second';
  }
  // MiniBrowser's window is never narrower than its toolbar.
  if (engine === 'webkit' && width < 447) return "MiniBrowser's page is at least 447 CSS px wide (its toolbar)";
  return null;
}

export function check(condition, message) {
  assert.ok(condition, message);
}

export const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

const chosen = (process.env.PURUMOKKA_BROWSERS || 'chromium,firefox,webkit').split(',').filter(Boolean);
const page = process.env.PURUMOKKA_PAGE && path.resolve(process.env.PURUMOKKA_PAGE);
let site = null;
const servers = new Map();  // by port: where WebKit's before-load scripts go

/** Registers a case, to run in every chosen engine. */
export function browserCase(name, { needs = [] } = {}, body) {
  for (const engine of chosen) {
    const lacking = needs.find(n => !ENGINES[engine].can.has(n));
    describe(engine, () => {
      test(name, lacking ? { skip: REASONS[lacking] } : {}, async t => {
        const opened = [];
        const launch = async (options = {}) => {
          const browser = await launchBrowser(engine, options);
          opened.push(browser);
          return browser;
        };
        try {
          await body({ engine, site, launch, t });
        } catch (e) {
          for (const b of opened) for (const tab of b.tabs) {
            t.diagnostic(`the console of a tab at ${tab.lastUrl}:\n${tab.console.slice(-40).join('\n')}`);
          }
          throw e;
        } finally {
          for (const b of opened.reverse()) await b.close().catch(() => {});
        }
      });
    });
  }
}

before(async () => {
  if (!page || !fs.existsSync(path.join(page, 'index.html'))) {
    throw new Error(`no page in ${page}: set PURUMOKKA_PAGE to the built page (./test --web builds it)`);
  }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'purumokka-web-'));
  const keep = process.env.PURUMOKKA_KEEP || work;
  fs.mkdirSync(keep, { recursive: true });
  const server = await startServer(page);
  site = { page, work, keep, server, url: server.url + 'index.html' };
});

after(async () => {
  for (const s of servers.values()) await s.stop();
  await stopDisplay();
  if (site && !process.env.PURUMOKKA_KEEP) fs.rmSync(site.work, { recursive: true, force: true });
});

/** A server of the page's folder (or another), known to the harness for WebKit's before-load scripts. */
export async function startServer(folder, options = {}) {
  const server = await serve(folder, options);
  servers.set(server.port, server);
  const stop = server.stop.bind(server);
  server.stop = async () => { servers.delete(server.port); await stop(); };
  return server;
}

async function launchBrowser(engine, options) {
  if (engine === 'webkit') return WebKitBrowser.launch(options);
  return PuppeteerBrowser.launch(engine, options);
}

// Evaluated as an expression, a promise's value once it settles.
function wrapped(expression) {
  return `(async () => (${expression}))()`;
}

class Tab {
  constructor() {
    this.console = [];
    this.lastUrl = '';
  }

  async run(statements) {
    await this.eval(`(async () => { ${statements}\n})().then(() => null)`);
  }

  async waitFor(expression, seconds = TIMEOUT, what = null) {
    const end = Date.now() + seconds * 1000;
    let last = null;
    for (;;) {
      try {
        const value = await this.eval(expression);
        if (value) return value;
        last = value;
      } catch (e) {
        last = e.message;  // the page being replaced, say
      }
      if (Date.now() > end) {
        throw new Error(`waited ${seconds} s for ${what || expression} (last: ${JSON.stringify(last)})`);
      }
      await sleep(100);
    }
  }

  async waitConsole(text, seconds = TIMEOUT, what = null) {
    const end = Date.now() + seconds * 1000;
    for (;;) {
      const line = (await this.consoleLines()).find(l => l.includes(text));
      if (line) return line;
      if (Date.now() > end) throw new Error(`waited ${seconds} s for ${what || JSON.stringify(text)} on the console`);
      await sleep(100);
    }
  }

  async consoleLines() { return this.console; }

  /** Loads the page again and waits until `until` holds in the new one. */
  async reload(until = 'Module.running === true', seconds = 120, what = null) {
    await this.eval('window.oldPage = true');
    await this.navigateAgain();
    return this.waitFor(`!window.oldPage && typeof Module == 'object' && (${until})`, seconds, what);
  }

  async box(selector) {
    return this.eval(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height }; })()`);
  }

  async tapOn(selector) {
    const b = await this.box(selector);
    await this.tap(b.x + b.width / 2, b.y + b.height / 2);
  }

  async clickOn(selector) {
    const b = await this.box(selector);
    await this.click(b.x + b.width / 2, b.y + b.height / 2);
  }

  async key(name) {
    await this.keyDown(name);
    await this.keyUp(name);
  }
}

function decodePng(buffer) {
  const png = PNG.sync.read(buffer);
  return {
    width: png.width, height: png.height, png: buffer,
    at: (x, y) => { const i = 4 * (y * png.width + x); return [png.data[i], png.data[i + 1], png.data[i + 2]]; },
  };
}

// ---------------------------------------------------------------- puppeteer

const CHROMIUM = process.env.PURUMOKKA_CHROMIUM || '/usr/bin/chromium';
const FIREFOX = process.env.PURUMOKKA_FIREFOX || '/usr/bin/firefox-esr';
// WebDriver's Enter (which puppeteer sends over BiDi for 'Enter') is the keypad's: Return is its own key.
const PUPPETEER_KEYS = { chromium: { Return: 'Enter' }, firefox: { Return: '\uE006', Enter: '\uE006' } };

class PuppeteerBrowser {
  static async launch(engine, { profile, mobile = false, args = [], prefs = {}, downloads = null } = {}) {
    const self = new PuppeteerBrowser();
    self.engine = engine;
    self.tabs = [];
    profile = profile || fs.mkdtempSync(path.join(site.work, `${engine}-`));
    fs.mkdirSync(profile, { recursive: true });
    if (engine === 'chromium') {
      self.browser = await puppeteer.launch({
        browser: 'chrome', executablePath: CHROMIUM, headless: true, userDataDir: profile,
        protocolTimeout: 180_000,
        ...(downloads ? { downloadBehavior: { policy: 'allow', downloadPath: downloads } } : {}),
        args: [
          // Chromium refuses to start as root with its sandbox.
          ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
          '--no-first-run', '--no-default-browser-check', '--mute-audio',
          '--enable-unsafe-swiftshader', ...args],
      });
    } else {
      self.browser = await puppeteer.launch({
        browser: 'firefox', executablePath: FIREFOX, headless: true, userDataDir: profile,
        protocolTimeout: 180_000, args,
        extraPrefsFirefox: {
          'dom.w3c_touch_events.enabled': 1,
          // A phone: a coarse pointer, as a touch screen reports it.
          ...(mobile ? { 'ui.primaryPointerCapabilities': 1, 'ui.allPointerCapabilities': 1 } : {}),
          ...(downloads ? { 'browser.download.dir': downloads, 'browser.download.folderList': 2,
            'browser.download.useDownloadDir': true, 'browser.download.always_ask_before_handling_new_types': false,
            'browser.download.start_downloads_in_tmp_dir': false } : {}),
          ...prefs,
        },
      });
    }
    return self;
  }

  async open(url, { width = 1000, height = 800, ratio = 1, mobile = false, beforeLoad = null } = {}) {
    const tab = new PuppeteerTab(this, await this.browser.newPage());
    this.tabs.push(tab);
    await tab.start(beforeLoad);
    await tab.setViewport(width, height, ratio, mobile);
    if (url) await tab.goto(url);
    return tab;
  }

  /** Chromium's DevTools calls to the browser itself. */
  async cdp(method, params = {}) {
    const session = await this.browser.target().createCDPSession();
    try { return await session.send(method, params); } finally { await session.detach().catch(() => {}); }
  }

  async close() {
    await this.browser.close();
  }
}

class PuppeteerTab extends Tab {
  constructor(browser, page) {
    super();
    this.browser = browser;
    this.page = page;
    this.chromium = browser.engine === 'chromium';
    page.on('console', m => this.console.push(m.text()));
    page.on('pageerror', e => this.console.push(`uncaught: ${e.message || e}`));
    page.setDefaultTimeout(120_000);
  }

  async start(beforeLoad) {
    if (this.chromium) {
      this.session = await this.page.createCDPSession();
      // Headless Chromium gives a page no focus of its own.
      await this.page.emulateFocusedPage(true);
    }
    if (beforeLoad) await this.page.evaluateOnNewDocument(beforeLoad);
  }

  cdp(method, params = {}) {
    if (!this.session) throw new Error(`${method}: only Chromium's DevTools protocol has it`);
    return this.session.send(method, params);
  }

  async eval(expression) {
    return this.page.evaluate(wrapped(expression));
  }

  async goto(url) {
    this.lastUrl = url;
    await this.page.goto(url, { waitUntil: 'load', timeout: 120_000 }).catch(e => {
      // A page that answers a download or a failure is still a page to look at.
      if (!/ERR_ABORTED|NS_BINDING_ABORTED/.test(String(e))) throw e;
    });
  }

  async navigateAgain() {
    await this.page.reload({ waitUntil: 'load', timeout: 120_000 });
  }

  async setViewport(width, height, ratio = 1, mobile = false) {
    await this.page.setViewport({ width, height, deviceScaleFactor: ratio,
      ...(this.chromium ? { isMobile: mobile, hasTouch: mobile } : {}) });
  }

  async move(x, y) { await this.page.mouse.move(x, y); }

  async click(x, y) {
    await this.page.mouse.move(x, y);
    await this.page.mouse.down();
    await this.page.mouse.up();
  }

  // A finger rests a moment, longer than a frame: the game reads the keys a
  // button stands for once a step.
  async tap(x, y) {
    await this.touchStart(x, y);
    await sleep(60);
    await this.touchEnd();
  }

  async touchStart(x, y) { this.touch = await this.page.touchscreen.touchStart(x, y); }

  async touchMove(x, y) {
    if (this.touch && this.touch.move) await this.touch.move(x, y);
    else await this.page.touchscreen.touchMove(x, y);
  }

  async touchEnd() {
    if (this.touch && this.touch.end) await this.touch.end();
    else await this.page.touchscreen.touchEnd();
    this.touch = null;
  }

  async keyDown(name) { await this.page.keyboard.down(PUPPETEER_KEYS[this.browser.engine][name] || name); }

  async keyUp(name) { await this.page.keyboard.up(PUPPETEER_KEYS[this.browser.engine][name] || name); }

  async screenshot(selector = null) {
    const options = {};
    if (selector) {
      const b = await this.box(selector);
      options.clip = { x: b.x, y: b.y, width: b.width, height: b.height };
    }
    return decodePng(Buffer.from(await this.page.screenshot(options)));
  }

  async focus(selector = null) {
    await this.page.bringToFront();
    if (this.chromium) await this.page.emulateFocusedPage(true);
    if (selector) await this.eval(`document.querySelector(${JSON.stringify(selector)}).focus()`);
  }

  async hide() {
    if (this.chromium) {
      await this.page.emulateFocusedPage(false);
      const { windowId } = await this.cdp('Browser.getWindowForTarget');
      await this.cdp('Browser.setWindowBounds', { windowId, bounds: { windowState: 'minimized' } });
    } else {
      // Firefox hides a tab behind another.
      this.cover = await this.browser.browser.newPage();
      await this.cover.bringToFront();
    }
  }

  async show() {
    if (this.chromium) {
      const { windowId } = await this.cdp('Browser.getWindowForTarget');
      await this.cdp('Browser.setWindowBounds', { windowId, bounds: { windowState: 'normal' } });
    } else if (this.cover) {
      await this.cover.close();
      this.cover = null;
    }
    await this.focus();
  }

  async chooseFile(selector, file) {
    const input = await this.page.$(selector);
    await input.uploadFile(file);
  }

  async close() {
    await this.page.close();
    this.browser.tabs = this.browser.tabs.filter(t => t !== this);
  }
}

// ---------------------------------------------------------------- WebKit

const MINIBROWSER = process.env.PURUMOKKA_MINIBROWSER ||
  ['/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser', '/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser']
    .find(p => fs.existsSync(p)) || 'MiniBrowser';
// An Xvfb for the run's WebKit sessions at each whole device-pixel ratio
// (GDK_SCALE), its screen large enough for the largest viewport there.
const displays = new Map();

async function startDisplay(ratio) {
  if (displays.has(ratio)) return displays.get(ratio);
  const size = ratio === 1 ? '2560x1600x24' : '3840x2880x24';
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', size, '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const number = await new Promise((resolve, reject) => {
    let got = '';
    xvfb.stdio[3].on('data', d => { got += d; if (got.includes('\n')) resolve(got.trim()); });
    xvfb.on('exit', code => reject(new Error(`Xvfb ended (${code})`)));
  });
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'purumokka-webkit-run-'));
  fs.chmodSync(runtime, 0o700);
  // A window manager, so that MiniBrowser's window has the focus, as a player's has.
  const wm = spawn('openbox', ['--sm-disable'], { env: { ...process.env, DISPLAY: `:${number}`, XDG_RUNTIME_DIR: runtime },
    stdio: 'ignore' });
  const display = { xvfb, wm, name: `:${number}`, runtime };
  displays.set(ratio, display);
  return display;
}

async function stopDisplay() {
  for (const display of displays.values()) {
    display.wm.kill();
    display.xvfb.kill();
    fs.rmSync(display.runtime, { recursive: true, force: true });
  }
  displays.clear();
}

async function freePort() {
  return new Promise(resolve => {
    const s = net.createServer().listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
  });
}

// The console's lines kept where the harness can read them: WebDriver has no console.
const CONSOLE_HOOK = `(() => {
  const lines = window.__consoleLines = [];
  for (const kind of ['log', 'info', 'warn', 'error', 'debug']) {
    const real = console[kind].bind(console);
    console[kind] = (...args) => { lines.push(args.map(a => a instanceof Error ? a.message : String(a)).join(' ')); real(...args); };
  }
  addEventListener('error', e => lines.push('uncaught: ' + e.message));
  addEventListener('unhandledrejection', e => lines.push('uncaught: ' + (e.reason && e.reason.message || e.reason)));
})();\n`;

class WebKitBrowser {
  static async launch({ args = [], downloads = null, ratio = 1 } = {}) {
    if (!Number.isInteger(ratio)) throw new Error(REASONS.ratio);
    const self = new WebKitBrowser();
    self.engine = 'webkit';
    self.tabs = [];
    self.ratio = ratio;
    const d = self.display = await startDisplay(ratio);
    const port = await freePort();
    // A home of its own for each session: MiniBrowser keeps its data there, and saves downloads in it.
    const home = downloads || fs.mkdtempSync(path.join(site.work, 'webkit-home-'));
    self.driver = spawn('WebKitWebDriver', [`--port=${port}`],
      { env: { ...process.env, HOME: home, DISPLAY: d.name, XDG_RUNTIME_DIR: d.runtime, WAYLAND_DISPLAY: '',
        GDK_SCALE: String(ratio) },
        stdio: ['ignore', 'ignore', 'pipe'] });
    self.driverLog = '';
    self.driver.stderr.on('data', c => { self.driverLog = (self.driverLog + c).slice(-4000); });
    const base = `http://127.0.0.1:${port}`;
    const end = Date.now() + 60_000;
    for (;;) {
      try {
        await fetch(base + '/status');
        break;
      } catch (e) {
        if (Date.now() > end) throw new Error(`WebKitWebDriver did not answer: ${self.driverLog}`);
        await sleep(100);
      }
    }
    self.session = await Session.create(base, {
      'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation', ...args] },
    });
    await self.session.send('POST', '/timeouts', { script: 180_000, pageLoad: 180_000 });
    self.firstWindow = await self.session.send('GET', '/window');
    return self;
  }

  async open(url, { width = 1000, height = 800, ratio = this.ratio, beforeLoad = null } = {}) {
    let handle = this.firstWindow;
    if (this.tabs.length > 0 || !handle) {
      handle = (await this.session.send('POST', '/window/new', { type: 'window' })).handle;
    }
    this.firstWindow = null;
    const tab = new WebKitTab(this, handle);
    this.tabs.push(tab);
    tab.beforeLoad = beforeLoad;
    await tab.select();
    await tab.setViewport(width, height, ratio);
    if (url) await tab.goto(url);
    return tab;
  }

  async close() {
    await this.session.delete().catch(() => {});
    this.driver.kill();
    const d = this.driver;
    await new Promise(resolve => (d.exitCode !== null || d.signalCode !== null ? resolve() : d.once('exit', resolve)));
  }
}

class WebKitTab extends Tab {
  constructor(browser, handle) {
    super();
    this.browser = browser;
    this.session = browser.session;
    this.handle = handle;
  }

  // WebDriver speaks to one window at a time.
  async select() {
    if (this.browser.current !== this.handle) {
      await this.session.send('POST', '/window', { handle: this.handle });
      this.browser.current = this.handle;
    }
  }

  async eval(expression) {
    await this.select();
    return this.session.execute(`return ${wrapped(expression)};`);
  }

  async consoleLines() {
    const lines = await this.eval('window.__consoleLines || []').catch(() => []);
    this.console = lines;
    return lines;
  }

  // Before-load scripts go into index.html through the harness's server.
  prepare(url) {
    this.lastUrl = url;
    const server = servers.get(Number(new URL(url).port || 80));
    if (server && url.startsWith('http')) server.beforeLoad(CONSOLE_HOOK + (this.beforeLoad || ''));
  }

  async goto(url) {
    await this.select();
    this.prepare(url);
    await this.session.send('POST', '/url', { url });
  }

  async navigateAgain() {
    await this.select();
    this.prepare(this.lastUrl);
    await this.session.send('POST', '/refresh', {});
  }

  async setViewport(width, height, ratio = 1) {
    if (ratio !== this.browser.ratio) throw new Error(`${REASONS.ratio} (this session's is ${this.browser.ratio})`);
    await this.select();
    // The window's rectangle is the outer one: MiniBrowser's own bar is on top.
    let rect = { width, height };
    // The page takes the window's new size a moment after it has it.
    for (let i = 0; i < 4; i++) {
      await this.session.send('POST', '/window/rect', rect);
      this.rect = rect;
      let inner = null;
      for (const end = Date.now() + 10_000; Date.now() < end;) {
        const now = await this.session.execute('return [innerWidth, innerHeight];');
        if (now[0] === width && now[1] === height) return;
        if (inner && now[0] === inner[0] && now[1] === inner[1]) break;
        inner = now;
        await sleep(200);
      }
      rect = { width: rect.width + width - inner[0], height: rect.height + height - inner[1] };
    }
    throw new Error(`the window's page could not be made ${width} x ${height}`);
  }

  pointer(actions, type = 'mouse') {
    return this.session.actions([{ type: 'pointer', id: type, parameters: { pointerType: type }, actions }]);
  }

  async move(x, y) {
    await this.select();
    await this.pointer([{ type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(x), y: Math.round(y) }]);
  }

  async click(x, y) {
    await this.select();
    await this.pointer([{ type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(x), y: Math.round(y) },
      { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }]);
  }

  async tap() { throw new Error(REASONS.touch); }

  keyAction(type, name) {
    const value = KEYS[name] || name;
    return this.session.actions([{ type: 'key', id: 'keyboard', actions: [{ type, value }] }]);
  }

  async keyDown(name) { await this.select(); await this.keyAction('keyDown', name); }

  async keyUp(name) { await this.select(); await this.keyAction('keyUp', name); }

  async screenshot(selector = null) {
    await this.select();
    let data;
    if (selector) {
      const element = await this.session.send('POST', '/element', { using: 'css selector', value: selector });
      data = await this.session.send('GET', `/element/${Object.values(element)[0]}/screenshot`);
    } else {
      data = await this.session.send('GET', '/screenshot');
    }
    return decodePng(Buffer.from(data, 'base64'));
  }

  // WebDriver's switch to a window does not give it the keyboard: the window
  // manager is asked to, the window found by a title of the moment.
  async focus(selector = null) {
    await this.select();
    if (this.browser.tabs.length > 1 && !await this.eval('document.hasFocus()')) {
      const mark = `purumokka-focus-${process.pid}-${Date.now()}`;
      await this.run(`window.keptTitle = document.title; document.title = ${JSON.stringify(mark)};`);
      const env = { ...process.env, DISPLAY: this.browser.display.name };
      for (let end = Date.now() + 30_000; ;) {
        const found = spawnSync('xdotool', ['search', '--name', mark, 'windowactivate', '--sync'], { env, timeout: 30_000 });
        if (found.status === 0 || Date.now() > end) break;
        await sleep(200);  // the new title on its way to the window
      }
      await this.run('document.title = window.keptTitle;');
    }
    if (selector) await this.eval(`document.querySelector(${JSON.stringify(selector)}).focus()`);
  }

  // Minimised (openbox iconifies it), the page is hidden; given its size again, it shows.
  async hide() {
    await this.select();
    await this.session.send('POST', '/window/minimize', {});
  }

  async show() {
    await this.select();
    await this.session.send('POST', '/window/rect', this.rect);
  }

  async chooseFile(selector, file) {
    await this.select();
    const element = await this.session.send('POST', '/element', { using: 'css selector', value: selector });
    await this.session.send('POST', `/element/${Object.values(element)[0]}/value`, { text: file });
  }

  async close() {
    await this.select();
    await this.session.send('DELETE', '/window');
    this.browser.current = null;
    this.browser.tabs = this.browser.tabs.filter(t => t !== this);
  }
}

export { Server };
