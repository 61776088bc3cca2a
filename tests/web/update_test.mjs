// The page as it starts and is taken anew: a new version unzipped over the
// old one and served as the README says, what a first visit and the next
// fetch, a Content-Security-Policy with Trusted Types, another tab holding
// the record's database, and the record an earlier version kept in IDBFS.
//   PURUMOKKA_PAGE=build/web-test/page node --test tests/web/update_test.mjs
import { execFileSync, spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { browserCase, check, sleep, startServer } from './harness.mjs';
import { RUNNING, hitAtOnce, openGame, status } from './game.mjs';
import { LoadServer } from './load_server.mjs';
import { RECORD_BYTES, idbfsKeys, plantFurther, plantInIdbfs, readRecord, recordFile, storedMode, storedSum,
  waitForRecord } from './record.mjs';

const ROOT = path.join(path.dirname(new URL(import.meta.url).pathname), '..', '..');
const sha256 = data => crypto.createHash('sha256').update(data).digest('hex');
const STARTED = "typeof Module == 'object' && (Module.running || /could not|another tab/i.test(" +
  "document.getElementById('status').textContent))";

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    }).on('error', reject);
  });
}

// `python3 -m http.server` in `folder`, as the README tells players to serve the zip.
async function pythonServer(folder) {
  const port = await freePort();
  const child = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1'],
    { cwd: folder, stdio: 'ignore' });
  for (const end = Date.now() + 30000; ; await sleep(100)) {
    const up = await new Promise(resolve => {
      const s = net.connect(port, '127.0.0.1', () => { s.end(); resolve(true); }).on('error', () => resolve(false));
    });
    if (up) break;
    if (Date.now() > end) throw new Error('python3 -m http.server did not start');
  }
  return { url: `http://127.0.0.1:${port}/`, stop: () => child.kill() };
}

// Build B: build A's page with a page.js of its own and another version, as
// the next build would be.
function nextBuild(page, folder, { workerChanged = false } = {}) {
  fs.cpSync(page, folder, { recursive: true });
  fs.appendFileSync(path.join(folder, 'page.js'), '\nwindow.newBuild = true;\n');
  if (workerChanged) fs.appendFileSync(path.join(folder, 'sw.js'), '\n// the next build\n');
  const build = JSON.parse(fs.readFileSync(path.join(folder, 'build.json'), 'utf8'));
  build.version = '0123456789abcdef';
  fs.writeFileSync(path.join(folder, 'build.json'), JSON.stringify(build));
  return build.version;
}

const onlyCache = version => `caches.keys().then(k => k.length == 1 && k[0] == 'purumokka-${version}')`;

browserCase('a new version unzipped over the old one is taken', {}, async ({ site, launch, engine }) => {
  // The zip pins every file's date, so a revalidation of a changed file gets
  // 304 Not Modified: the next visit still runs the new version, its cache in
  // place of the old one's, and the record stays.
  const work = fs.mkdtempSync(path.join(site.work, `unzip-${engine}-`));
  // Two builds of one version number: their zips unpack into the same folder.
  for (const build of ['a', 'b']) fs.mkdirSync(path.join(work, build));
  const zipA = path.join(work, 'a', 'purumokka-web.zip'), zipB = path.join(work, 'b', 'purumokka-web.zip');
  const unzipped = path.join(work, 'purumokka-web');
  execFileSync('python3', [path.join(ROOT, 'tools', 'make_zip.py'), zipA, site.page]);
  const fresh = nextBuild(site.page, path.join(work, 'b', 'page'));
  execFileSync('python3', [path.join(ROOT, 'tools', 'make_zip.py'), zipB, path.join(work, 'b', 'page')]);
  execFileSync('unzip', ['-q', '-o', zipA, '-d', work]);
  const server = await pythonServer(unzipped);
  try {
    const tab = await (await launch()).open(server.url);
    await tab.waitFor(RUNNING, 120, 'build A to start');
    const old = await tab.eval('Module.build.version');
    await tab.waitFor(`!!navigator.serviceWorker.controller && ${onlyCache(old)}`, 120, 'build A kept for offline');
    await hitAtOnce(tab);
    await waitForRecord(tab, 'r && r.plays == 1');
    await tab.waitFor('Module.recordKeeper.pending == 0');

    execFileSync('unzip', ['-q', '-o', zipB, '-d', work]);
    await tab.navigateAgain();
    const taken = await tab.waitFor(`typeof Module == 'object' && Module.running && Module.build.version == '${fresh}' && ` +
      `window.newBuild === true && ${onlyCache(fresh)}`, 120, 'the next visit to run build B, its cache alone kept');
    check(taken, 'the visit after the unzip runs build B');
    const record = await readRecord(tab);
    check(record && record.plays === 1, `and the record stays (${JSON.stringify(record)})`);
    await tab.navigateAgain();
    await tab.waitFor(RUNNING, 120, 'the visit after');
    check(await tab.eval(`Module.build.version == '${fresh}' && window.newBuild === true`), 'and so does the one after');
  } finally {
    server.stop();
  }
});

browserCase('a changed sw.js under the old version\'s name leaves that version\'s cache alone', {},
  async ({ site, launch, engine }) => {
    // The browser checks the running worker's script under its own name
    // (sw.js?v=<old>) at each visit and, finding the next build's sw.js there,
    // installs it: that worker must not put the next build's page into the
    // running version's cache, and the next visit still takes the new version.
    const served = path.join(fs.mkdtempSync(path.join(site.work, `worker-${engine}-`)), 'page');
    fs.cpSync(site.page, served, { recursive: true });
    const server = await pythonServer(served);
    try {
      const tab = await (await launch()).open(server.url);
      await tab.waitFor(RUNNING, 120, 'build A to start');
      const old = await tab.eval('Module.build.version');
      await tab.waitFor(`!!navigator.serviceWorker.controller && ${onlyCache(old)}`, 120, 'build A kept for offline');
      const fresh = nextBuild(site.page, served, { workerChanged: true });
      await tab.run('const r = await navigator.serviceWorker.getRegistration(); await r.update().catch(() => null);');
      await tab.waitFor('navigator.serviceWorker.getRegistration().then(r => !r.installing)', 120,
        'the browser\'s check of the worker to settle');
      const kept = await tab.eval(`caches.open('purumokka-${old}').then(c => c.match('page.js')).then(r => r.text())`);
      check(!/newBuild/.test(kept), 'build A\'s cache still holds build A\'s page.js');
      await tab.navigateAgain();
      await tab.waitFor(`typeof Module == 'object' && Module.running && Module.build.version == '${fresh}' && ` +
        `window.newBuild === true && ${onlyCache(fresh)}`, 120, 'the next visit to run build B, its cache alone kept');
    } finally {
      server.stop();
    }
  });

browserCase('a visit past the worker does not wait for it', { needs: ['cdp'] }, async ({ site, launch }) => {
  // A hard reload (or any visit the worker does not serve) finds the worker
  // registered and active already: it takes no page it did not serve, so the
  // program's script must not wait for it to.
  const server = await pythonServer(site.page);
  try {
    const tab = await (await launch()).open(server.url);
    await tab.waitFor(RUNNING, 120, 'the first visit to start');
    await tab.waitFor('!!navigator.serviceWorker.controller', 120, 'the page kept for offline');
    await tab.cdp('Network.enable');
    await tab.cdp('Network.setBypassServiceWorker', { bypass: true });
    await tab.navigateAgain();
    await tab.waitFor(RUNNING, 120, 'the visit past the worker to start');
    check(await tab.eval('navigator.serviceWorker.controller === null'), 'the visit is past the worker');
    // The page holds the script back for WORKER_WAIT_SECONDS (10 s) where it
    // waits for a worker: the script follows the data at once, or it waited.
    const gap = await tab.eval("(() => { const e = n => performance.getEntriesByType('resource').find(r => " +
      "new URL(r.name).pathname === '/' + n); return e('purumokka.js').startTime - e('purumokka.data').responseEnd; })()");
    check(gap < 9000, `the program's script asked ${Math.round(gap)} ms after the data came`);
  } finally {
    server.stop();
  }
});

// The page's own files, as a player's browser loads them: what the service
// worker keeps but the icons the manifest names.
const PAGE_FILES = ['index.html', 'page.css', 'page.js', 'record_keeper.js', 'record_store.js', 'record_layout.js',
  'manifest.webmanifest', 'icon.png', 'build.json', 'purumokka.js', 'purumokka.wasm', 'purumokka.data'];

// As python3 -m http.server serves (dates, 304), and with nothing the browser may keep itself.
const SERVERS = [['dated', {}], ['no-store', { 'Cache-Control': 'no-store' }]];

browserCase('a first visit fetches the page once, the next asks nothing first', {}, async ({ site, launch }) => {
  const own = PAGE_FILES.reduce((sum, name) => sum + fs.statSync(path.join(site.page, name)).size, 0);
  for (const [serving, headers] of SERVERS) await fetchedOnce(own, site.page, serving, headers, launch);
});

async function fetchedOnce(own, page, serving, headers, launch) {
  const server = await new LoadServer(page, { headers }).start();
  try {
    const browser = await launch();
    const cold = await browser.open(server.url);
    await cold.waitFor(RUNNING, 120, 'the first visit to start');
    await cold.waitFor(`!!navigator.serviceWorker.controller && caches.open('purumokka-' + Module.build.version)` +
      ".then(c => c.keys()).then(k => ['js', 'wasm', 'data'].every(x => k.some(r => " +
      "r.url.endsWith('/purumokka.' + x + '?v=' + Module.build.version))) && k.length >= 18)", 120,
      'the page kept for offline, the program with it');
    await sleep(1000);
    const first = server.since();
    check(first.bytes <= 1.1 * own, `${serving}: a first visit fetched ${first.bytes} bytes for a page of ${own} ` +
      `(${(first.bytes / own).toFixed(2)} x): ${JSON.stringify(first.requests)}`);
    server.mark();
    await cold.navigateAgain();
    await cold.waitFor('Module.running && Module._purumokka_steps() > 0', 120, 'the next visit to draw');
    await sleep(1000);
    // Beside the page's own question, the browser may ask whether the worker's script changed.
    const asked = server.since().requests.filter(r => !/^\/sw\.js\?v=\w+ (200|304)$/.test(r));
    check(asked.every(r => /^\/build\.json\?fresh=\S+ 200$/.test(r)) && asked.length <= 1,
      `${serving}: the next visit asks the server for no file of the page, only whether there is a new version: ${JSON.stringify(asked)}`);
  } finally {
    await server.stop();
  }
}

browserCase('under Trusted Types', {}, async ({ site, launch }) => {
  // The page runs its own scripts through a policy of its own; where the
  // policy would let it have none, it says why at once.
  const strict = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; require-trusted-types-for 'script'";
  const browser = await launch();
  let server = await startServer(site.page, { headers: { 'Content-Security-Policy': strict } });
  try {
    const tab = await browser.open(server.url + 'index.html');
    await tab.waitFor(STARTED, 30, 'the game to start, or the page to say why not');
    check(await tab.eval('Module.running') === true,
      `under Trusted Types the game runs: ${JSON.stringify(await status(tab))}`);
    await hitAtOnce(tab);
    const record = await waitForRecord(tab, 'r && r.plays == 1');
    check(await tab.eval('!Module.recordKeeper.broken'), `its keeper stores the hit (${JSON.stringify(record)})`);
    await tab.waitFor('!!navigator.serviceWorker.controller', 60, 'the service worker registered');
    const broken = (await tab.consoleLines()).filter(l => /Content.Security.Policy|Trusted ?Type/i.test(l));
    check(broken.length === 0, `and nothing breaks the policy: ${JSON.stringify(broken)}`);
  } finally {
    await server.stop();
  }
  server = await startServer(site.page, { headers: { 'Content-Security-Policy': strict + "; trusted-types 'none'" } });
  try {
    const tab = await browser.open(server.url + 'index.html');
    const said = await tab.waitFor("/could not start/.test(document.getElementById('status').textContent) && " +
      "document.getElementById('status').textContent", 10, 'the page to say why it cannot start');
    check(/Content-Security-Policy/.test(said), `allowed no policy, the page says why: ${JSON.stringify(said)}`);
  } finally {
    await server.stop();
  }
});

browserCase('another tab holding the storage for an older version', {}, async ({ site, launch }) => {
  // What a later version meets while a tab of this one holds the database
  // and does not let go: the open waits, and the page says why at once.
  // The holder is a page of the same origin, never the game's own, which
  // stores a record of one play as the game would.
  const browser = await launch();
  const holder = await browser.open(site.server.url + 'no-such-page');
  await plantFurther(holder, 1);
  const held = await holder.eval(`indexedDB.databases().then(all => Promise.all(all.map(d => new Promise((resolve, reject) => {
    const req = indexedDB.open(d.name);
    req.onsuccess = () => { (window.held = window.held || []).push(req.result); resolve(d.name); };
    req.onerror = () => reject(req.error);
  }))))`);
  const later = "{ const open = IDBFactory.prototype.open; IDBFactory.prototype.open = function (name, version) { " +
    'return version === undefined ? open.call(this, name) : open.call(this, name, version + 1); }; }';
  const began = Date.now();
  const tab = await browser.open(site.url, { beforeLoad: later });
  const said = await tab.waitFor("document.getElementById('status') && /another tab/i.test(" +
    "document.getElementById('status').textContent) && document.getElementById('status').textContent", 10,
    `the page to say another tab holds the storage (${held})`);
  check(said, `said within ${((Date.now() - began) / 1000).toFixed(1)} s: ${JSON.stringify(said)}`);
  await holder.eval('(window.held.forEach(db => db.close()), true)');
  await tab.waitFor(RUNNING, 60, 'the game to start once the other tab let go');
  const record = await readRecord(tab);
  check(record && record.plays === 1 && await tab.eval('Module._purumokka_play_no()') === 2,
    `and it starts on the record as stored (${JSON.stringify(record)})`);
});

// What earlier versions kept in IDBFS, moved once into the page's own store.
const IDBFS_RECORDS = [
  // name, the IDBFS value (a script), what the page's store holds after
  ['a record of three plays', null, 'moved'],
  ['a socket where the file was', '{ timestamp: new Date(), mode: 0o140644, contents: new Uint8Array(8) }', 'unreadable'],
];

browserCase('the record moved from IDBFS, every play with it', {}, async ({ site, launch }) => {
  const ints = { 0: 7, 9: -5, 10: 300, 11: 3, 13: 100, 14: 300, 15: 200, 1_000_010: 42 };
  const fixture = recordFile(ints);
  for (const [name, planted, after] of IDBFS_RECORDS) {
    const browser = await launch();
    const tab = await browser.open(site.server.url + 'no-such-page');  // of the page's origin, and nothing more
    const value = planted || `{ timestamp: new Date(), mode: 0o100644, contents: (() => {
      const c = new Uint8Array(${RECORD_BYTES}); const v = new DataView(c.buffer);
      for (const [i, n] of ${JSON.stringify(Object.entries(ints))}) v.setInt32(4 * i, n, true);
      return c; })() }`;
    await plantInIdbfs(tab, value);
    await tab.goto(site.url);
    await tab.waitFor(RUNNING, 120, `${name}: the game to start`);
    check(JSON.stringify(await idbfsKeys(tab)) === JSON.stringify(['/SYSTEM']),
      `${name}: IDBFS's store no longer holds the record (${JSON.stringify(await idbfsKeys(tab))})`);
    if (after === 'moved') {
      check(JSON.stringify(await storedSum(tab)) === JSON.stringify([RECORD_BYTES, sha256(fixture)]),
        `${name}: moved byte for byte`);
      check(await tab.eval('Module._purumokka_play_no()') === 4, `${name}: the game goes on from play 4`);
      await hitAtOnce(tab);
      const record = await waitForRecord(tab, 'r && r.plays == 4');
      check(JSON.stringify(record.all.slice(0, 3)) === JSON.stringify([100, 300, 200]) && record.best >= 300,
        `${name}: the next play is stored beside the three moved (${JSON.stringify(record)})`);
      await tab.navigateAgain();
      await tab.waitFor(RUNNING, 120, `${name}: the page again`);
      check(await tab.eval('Module._purumokka_play_no()') === 5, `${name}: read once, the move is not done again`);
    } else {
      check(await storedMode(tab) === 0o140644, `${name}: moved as it was, not a record`);
      await tab.waitConsole('the record cannot be read', 30);
      const said = await status(tab);
      check(/cannot be read/.test(said), `${name}: and the page says it cannot be read: ${JSON.stringify(said)}`);
    }
    await browser.close();
  }
});
