// The page's loading over a slow network: a player's first visit (cold, an
// empty profile) and a visit after it (warm, the service worker's cache),
// in Chromium over DevTools' "Fast 3G" (its latency and bandwidth put in the
// server, so that what the service worker fetches is slowed too), served as `python3 -m http.server`
// serves it (dates, 304 on a revalidation), and by a server that forbids the
// browser's own cache (Cache-Control: no-store, so that every request the page
// makes reaches it). Prints the time to the first frame, the bytes the server
// sent by then and in all, and the requests a warm visit made before its
// first frame.
//   node bench/web_load.mjs PAGE_FOLDER [--runs N]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { LoadServer } from '../tests/web/load_server.mjs';

const require = createRequire(path.resolve('tests/web/package.json'));
const puppeteer = require('puppeteer-core');

const args = process.argv.slice(2);
const folder = args[0];
const runs = Number(args[args.indexOf('--runs') + 1]) || 3;
if (!folder || !fs.existsSync(path.join(folder, 'index.html'))) {
  console.error('usage: node bench/web_load.mjs PAGE_FOLDER [--runs N]');
  process.exit(2);
}
// DevTools' own preset: 1.6 Mbit/s down less its 10 % overhead, 150 ms of latency.
const FAST_3G = puppeteer.PredefinedNetworkConditions['Fast 3G'];
const SLOW = { latencyMs: FAST_3G.latency, bytesPerSecond: FAST_3G.download };
// Marks the first frame the game puts into the canvas (steps counted).
const FIRST_FRAME = `(function look() {
  if (typeof Module == 'object' && Module.running && Module._purumokka_steps() > 0) {
    window.firstFrameAt = performance.now();
    return;
  }
  requestAnimationFrame(look);
})();`;

// What a player's browser loads of the page: what the service worker keeps,
// less the icons the manifest names (a browser may never ask for them).
const PAGE_FILES = ['index.html', 'page.css', 'page.js', 'record_keeper.js', 'record_store.js', 'record_layout.js',
                    'manifest.webmanifest', 'icon.png', 'build.json', 'purumokka.js', 'purumokka.wasm', 'purumokka.data'];
function pageBytes(dir) {
  return PAGE_FILES.reduce((sum, name) => sum + fs.statSync(path.join(dir, name)).size, 0);
}

async function until(tab, condition) {
  for (const end = Date.now() + 300000; Date.now() < end; await new Promise(r => setTimeout(r, 100))) {
    if (await tab.evaluate(condition)) return;
  }
  throw new Error('no ' + condition + ' in 300 s');
}

const median = xs => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const kb = n => (n / 1000).toFixed(1) + ' kB';
const own = pageBytes(folder);
console.log(`the page's own files: ${kb(own)} (the icons aside); ${runs} runs each, medians`);
for (const [serving, headers] of [['as python3 -m http.server', {}], ['with Cache-Control: no-store', { 'Cache-Control': 'no-store' }]]) {
  const cold = [], warm = [];
  for (let run = 0; run < runs; run++) {
    const server = await new LoadServer(folder, { headers, slow: SLOW }).start();
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'purumokka-load-'));
    const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true,
                                             userDataDir: profile, args: ['--no-sandbox'] });
    try {
      for (const [kind, into] of [['cold', cold], ['warm', warm]]) {
        const tab = await browser.newPage();
        await tab.evaluateOnNewDocument(FIRST_FRAME);
        server.mark();
        await tab.goto(server.url, { waitUntil: 'load', timeout: 300000 });
        await until(tab, 'window.firstFrameAt');
        const at = await tab.evaluate('window.firstFrameAt');
        const byFirstFrame = server.since();
        if (kind === 'cold') {
          // The service worker holds this version once its cache is whole.
          await until(tab, '!!navigator.serviceWorker.controller');
        }
        await new Promise(r => setTimeout(r, 2000));
        into.push({ at, byFirstFrame, all: server.since() });
        await tab.close();
      }
    } finally {
      await browser.close();
      await server.stop();
      fs.rmSync(profile, { recursive: true, force: true });
    }
  }
  console.log(`\n### served ${serving}`);
  console.log('| visit (Fast 3G) | first frame | sent by then | requests by then | sent in all |');
  console.log('|---|---:|---:|---:|---:|');
  for (const [kind, list] of [['cold', cold], ['warm', warm]]) {
    const at = median(list.map(v => v.at)), by = median(list.map(v => v.byFirstFrame.bytes));
    const n = median(list.map(v => v.byFirstFrame.requests.length)), total = median(list.map(v => v.all.bytes));
    console.log(`| ${kind} | ${(at / 1000).toFixed(2)} s | ${kb(by)} | ${n} | ${kb(total)} (${(total / own).toFixed(2)} x) |`);
  }
  console.log('warm visit, asked of the server before its first frame: ' +
              JSON.stringify(warm[0].byFirstFrame.requests));
}
