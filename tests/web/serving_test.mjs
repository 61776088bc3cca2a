// The page as it is served, in every engine (harness.mjs): offline, a new
// build, a strict policy, no secure context, opened as a file, its files cut
// or damaged or missing; installable.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { browserCase, check, startServer } from './harness.mjs';
import { RUNNING, hitAtOnce } from './game.mjs';
import { RECORD_BYTES, waitForRecord } from './record.mjs';

browserCase('installable', { needs: ['cdp'] }, async ({ site, launch }) => {
  // Chromium reads the manifest without a complaint and finds the page
  // installable; each icon is the size the manifest gives it.
  const tab = await (await launch()).open(site.url);
  await tab.waitFor(RUNNING, 120, 'the game to start');
  await tab.waitFor("caches.has('purumokka-' + Module.build.version)", 120, 'the page kept for offline');
  const got = await tab.cdp('Page.getAppManifest');
  const manifest = got.manifest || {};
  check(got.errors.length === 0 && manifest.name === 'プルモッカ！' && JSON.parse(got.data).short_name === 'Purumokka!' &&
    ['kFullscreen', 'kStandalone'].includes(manifest.display) && manifest.orientation === 'LANDSCAPE',
  `the manifest names the game, full screen and landscape (${JSON.stringify(got.errors)}, ${JSON.stringify(manifest)})`);
  const icons = manifest.icons || [];
  const right = await tab.eval(`Promise.all(${JSON.stringify(icons)}.map(icon => new Promise(done => {
      const image = new Image();
      image.onload = () => done(image.naturalWidth + 'x' + image.naturalHeight == icon.sizes);
      image.onerror = () => done(false);
      image.src = icon.url;
    }))).then(all => all.every(Boolean))`);
  const sizes = icons.map(i => i.sizes);
  check(sizes.includes('192x192') && sizes.includes('512x512') && right, `its icons are there, at their sizes (${sizes})`);
  const { installabilityErrors } = await tab.cdp('Page.getInstallabilityErrors');
  check(installabilityErrors.length === 0, `Chromium finds the page installable (${JSON.stringify(installabilityErrors)})`);
});

function cacheHolds(version, names) {
  return `caches.keys().then(keys => keys.length == 1 && keys[0] == 'purumokka-${version}' && ` +
    'caches.open(keys[0])).then(c => c && c.keys()).then(r => !!r && ' +
    `${JSON.stringify(names)}.every(n => r.some(q => q.url.endsWith('/' + n))))`;
}

browserCase('offline and a new version', {}, async ({ site, launch, engine }) => {
  // After one visit the page starts and plays with the server gone; a new
  // build served later is taken at the next visit, its cache replacing the old.
  const folder = path.join(site.work, `offline-page-${engine}`);
  fs.cpSync(site.page, folder, { recursive: true });
  let server = await startServer(folder);
  try {
    const url = server.url + 'index.html';
    const tab = await (await launch()).open(url);
    await tab.waitFor(RUNNING, 120, 'the game to start');
    const old = await tab.eval('Module.build.version');
    const kept = ['index.html', 'page.js', 'page.css', 'record_keeper.js', 'record_store.js', 'build.json',
      'manifest.webmanifest', 'icons/512.png', ...['js', 'wasm', 'data'].map(x => `purumokka.${x}?v=${old}`)];
    await tab.waitFor(cacheHolds(old, kept), 120, 'the build kept for offline');
    await server.stop();
    await tab.reload(undefined, 120, 'with the server gone, the game starting from the browser\'s cache');
    await hitAtOnce(tab);
    const record = await waitForRecord(tab, 'r && r.plays == 1');
    check(record.bytes === RECORD_BYTES, `offline a hit is stored (${JSON.stringify(record)})`);

    const fresh = '0123456789abcdef';
    const build = JSON.parse(fs.readFileSync(path.join(folder, 'build.json'), 'utf8'));
    build.version = fresh;
    fs.writeFileSync(path.join(folder, 'build.json'), JSON.stringify(build));
    fs.appendFileSync(path.join(folder, 'page.js'), '\nwindow.newBuild = true;\n');
    server = await startServer(folder, { port: server.port });
    // The visit starts the version it keeps, finds the new one beside it, and loads again as that.
    await tab.navigateAgain();
    await tab.waitFor(`typeof Module == 'object' && Module.running && Module.build.version == '${fresh}' && ` +
      'window.newBuild === true', 120, 'a new build on the server taken at the next visit');
    await tab.waitFor(cacheHolds(fresh, [...kept.slice(0, -3), ...['js', 'wasm', 'data'].map(x => `purumokka.${x}?v=${fresh}`)]),
      120, "the new build's files kept under its version, the old version's cache gone");
    await server.stop();
    await tab.reload();
    check(await tab.eval('Module.build.version') === fresh && await tab.eval('window.newBuild === true'),
      'offline again, the page is the new build');
  } finally {
    await server.stop();
  }
});

browserCase('without a secure context', { needs: ['host-names'] }, async ({ site, launch, engine }) => {
  // Served under a name that is not this machine, over http: no service
  // worker, no Web Locks, no digests; the page plays and stores all the same.
  const browser = await launch(engine === 'chromium'
    ? { args: ['--host-resolver-rules=MAP purumokka.test 127.0.0.1'] }
    : { prefs: { 'network.dns.localDomains': 'purumokka.test' } });
  const tab = await browser.open(`http://purumokka.test:${site.server.port}/index.html`);
  await tab.waitFor(RUNNING, 120, 'the game to start');
  check(await tab.eval('!isSecureContext && !navigator.serviceWorker'), 'the page is not in a secure context');
  await hitAtOnce(tab);
  const record = await waitForRecord(tab, 'r && r.plays == 1');
  check(record.bytes === RECORD_BYTES, `without a service worker the game plays and stores (${JSON.stringify(record)})`);
});

browserCase('a strict Content-Security-Policy', {}, async ({ site, launch }) => {
  // Served with a strict Content-Security-Policy the page still plays, and
  // breaks nothing of it.
  const policy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'";
  const server = await startServer(site.page, { headers: { 'Content-Security-Policy': policy } });
  try {
    const tab = await (await launch()).open(server.url + 'index.html', {
      beforeLoad: "window.violations = []; document.addEventListener('securitypolicyviolation', " +
        "e => window.violations.push(e.violatedDirective + ' ' + e.blockedURI));",
    });
    await tab.waitFor("typeof Module == 'object' && (Module.running === true || " +
      "document.getElementById('status').textContent.includes('could not'))", 120, 'the game to start or say why not');
    check(await tab.eval('Module.running') === true, 'under a strict Content-Security-Policy the game runs');
    const violations = await tab.eval('window.violations');
    check(violations.length === 0, `and nothing breaks the policy: ${violations}`);
  } finally {
    await server.stop();
  }
});

browserCase('opened as a file', {}, async ({ site, launch }) => {
  // index.html opened from the unzipped folder says how to serve it.
  const tab = await (await launch()).open('file://' + path.join(site.page, 'index.html'));
  const said = await tab.waitFor("document.getElementById('status').textContent.includes('web server') && " +
    "document.getElementById('status').textContent", 60, 'the page to say how to serve it');
  check(said.includes('python3 -m http.server'), `opened as a file, the page says how to serve it: ${JSON.stringify(said)}`);
});

browserCase('damaged files', {}, async ({ site, launch, engine }) => {
  // A program or data cut short or damaged on the way is refused before it
  // runs; data damaged at the build (its sums matching) is told without a
  // desktop's advice.
  const data = fs.readFileSync(path.join(site.page, 'purumokka.data'));
  const flipped = Buffer.from(data);
  flipped[Math.floor(data.length / 3)] ^= 0xFF;
  const broken = Buffer.from(data);
  broken.write('IHDX', data.indexOf('IHDR'));  // the first sprite is no PNG picture now
  for (const [name, bytes, resum, expect] of [['cut short', data.subarray(0, data.length >> 1), false, 'came with'],
    ['damaged', flipped, false, 'damaged'], ['a broken sprite', broken, true, 'Reload the page']]) {
    const folder = path.join(site.work, `data-${engine}-${name.split(' ').pop()}`);
    fs.cpSync(site.page, folder, { recursive: true });
    fs.writeFileSync(path.join(folder, 'purumokka.data'), bytes);
    if (resum) {
      const build = JSON.parse(fs.readFileSync(path.join(folder, 'build.json'), 'utf8'));
      build.files['purumokka.data'] = { size: bytes.length, sha256: crypto.createHash('sha256').update(bytes).digest('hex') };
      fs.writeFileSync(path.join(folder, 'build.json'), JSON.stringify(build));
    }
    const server = await startServer(folder);
    try {
      const browser = await launch();
      const tab = await browser.open(server.url + 'index.html');
      const said = await tab.waitFor("document.getElementById('status').textContent.includes('could not start') && " +
        "document.getElementById('status').textContent", 120, 'the page to say it could not start');
      check(said.includes(expect) && !said.includes('reinstall') && !said.includes('own folder'), `data ${name}: ${JSON.stringify(said)}`);
      await browser.close();
    } finally {
      await server.stop();
    }
  }
});

browserCase('a missing file is said', {}, async ({ site, launch, engine }) => {
  // A page whose program cannot be loaded says so instead of a blank field.
  for (const missing of ['purumokka.wasm', 'purumokka.js']) {
    const folder = path.join(site.work, `without-${engine}-${missing}`);
    fs.cpSync(site.page, folder, { recursive: true, filter: f => path.basename(f) !== missing });
    const server = await startServer(folder);
    try {
      const browser = await launch();
      const tab = await browser.open(server.url + 'index.html');
      await tab.waitFor("document.getElementById('status').textContent.includes('could not start')", 120,
        'the page to say it could not start');
      const said = await tab.eval("document.getElementById('status').textContent");
      check(await tab.eval('getComputedStyle(canvas).display') === 'none',
        `without ${missing} the page says so in place of the field: ${JSON.stringify(said)}`);
      await browser.close();
    } finally {
      await server.stop();
    }
  }
});
