// The record the page keeps, in every engine (harness.mjs): saved over
// nothing it cannot read or another tab stored, stored whatever its keeper
// does, carried to and from a file, and the browser asked to keep it.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { ENGINES, REASONS, browserCase, check, sleep } from './harness.mjs';
import { PLAY, RESULT, RUNNING, hitAtOnce, moveTo, openGame, retryAndHit, startPlaying, status } from './game.mjs';
import {
  RECORD_BYTES, UNLOADABLE_MODE, plantFurther, plantUnloadable, readRecord, recordFile, setAsideModes, storedMode,
  storedSum, waitForRecord,
} from './record.mjs';

// Keepers that cannot do their work, put in place of the real one before the page loads.
const KEEPERS = {
  'missing (404)': "const RealWorker = Worker; window.Worker = function () { return new RealWorker('no-such-keeper.js'); };",
  throwing: 'const RealWorker = Worker; window.Worker = function () { return new RealWorker(URL.createObjectURL(' +
    "new Blob([\"throw new Error('the keeper broke')\"], {type: 'text/javascript'}))); };",
  silent: 'window.Worker = function () { return {postMessage() {}, terminate() {}}; };',
};
const NO_WEB_LOCKS = "Object.defineProperty(Navigator.prototype, 'locks', {get: () => undefined});";
const sha256 = data => crypto.createHash('sha256').update(data).digest('hex');

browserCase('an unreadable record is not saved over', {}, async ({ site, launch }) => {
  const tab = await openGame(await launch(), site.url);
  await plantUnloadable(tab);
  await tab.reload();
  const line = await tab.waitConsole('the record cannot be read');
  check(line.includes('will not save it'), `a record that cannot be read is told: ${JSON.stringify(line)}`);
  await startPlaying(tab);
  let said = await status(tab);
  check(said.includes('cannot be read') && !said.includes('Object') && await tab.eval("!document.getElementById('fresh').hidden"),
    `the line under the field says so in words, and offers a new record: ${JSON.stringify(said)}`);
  await hitAtOnce(tab);
  await sleep(1000);  // a save, had one been asked for, would be under way
  const mode = await storedMode(tab);
  check(mode === UNLOADABLE_MODE, `the hit did not save over the record it could not read (mode ${mode?.toString(8)})`);
  said = await status(tab);
  check(said.includes('cannot be read'), `after the hit the line still says why nothing is saved: ${JSON.stringify(said)}`);
  // Set aside, the old record is kept apart and the next run saves again.
  await tab.run("window.oldPage = true; window.confirm = () => true; " +
    "setTimeout(() => document.getElementById('fresh').click(), 0);");
  await tab.waitFor(`!window.oldPage && ${RUNNING}`, 120, 'the page started again on a new record');
  await hitAtOnce(tab);
  const record = await waitForRecord(tab, 'r && r.plays == 1');
  const kept = await setAsideModes(tab);
  check(kept.includes(UNLOADABLE_MODE),
    `set aside, the unreadable record is kept (${kept}), and a new one saved (${JSON.stringify(record)})`);
});

browserCase('a further record is not saved over', {}, async ({ site, launch }) => {
  // Where no Web Lock keeps a second tab out, a save does not wipe the plays
  // another tab stored since this one loaded the record.
  const tab = await openGame(await launch(), site.url);
  await startPlaying(tab);
  await plantFurther(tab, 99);
  await hitAtOnce(tab);
  await tab.waitConsole('another tab has stored play 99', 60, "a save behind another tab's refused and told on the console");
  const record = await readRecord(tab);
  check(record.plays === 99, `the other tab's record stays (${JSON.stringify(record)})`);
});

browserCase('two tabs without Web Locks', { needs: ['hide'] }, async ({ site, launch }) => {
  // Without Web Locks two tabs play on one record: neither stores over the
  // plays the other stored, however their counts compare, on any path.
  const browser = await launch();
  // The first tab's keeper never answers, so that its save is still pending
  // when it is hidden, and the page's own store is the one that refuses.
  const first = await browser.open(site.url, { beforeLoad: NO_WEB_LOCKS + KEEPERS.silent });
  await first.waitFor(RUNNING, 120, 'the first tab to start');
  const second = await browser.open(site.url, { beforeLoad: NO_WEB_LOCKS });
  await second.waitFor(RUNNING, 120, 'the second tab to start');
  check(await second.eval('Module.oneCopy') === 'unavailable', 'both tabs play, with no Web Locks to keep one out');
  // The second tab plays first, and longer: its score is not the first tab's.
  await startPlaying(second);
  await moveTo(second, 400, 500);
  await second.key('Return');
  await second.waitFor(`Module._purumokka_phase() == ${PLAY}`);
  await second.waitFor('Module._purumokka_steps() > 30 + Module._purumokka_phase_changed_at()');
  await moveTo(second, 2, 2);
  await second.waitFor(`Module._purumokka_phase() == ${RESULT}`, 120, 'a hit');
  const theirs = await waitForRecord(second, 'r && r.plays == 1');
  await hitAtOnce(first);
  await first.hide();
  await first.waitFor('document.hidden', 30, 'the first tab hidden');
  await first.show();
  await first.focus('#canvas');  // the game tells what the save met once it steps again
  const line = await first.waitConsole('another tab has stored play 1', 60);
  const record = await readRecord(first);
  check(JSON.stringify(record) === JSON.stringify(theirs) && record.best > 0,
    `the first tab's play 1 did not replace the second's (${JSON.stringify(record)}, theirs ${JSON.stringify(theirs)}): ${line}`);
});

browserCase('a keeper that cannot work', {}, async ({ site, launch, engine, t }) => {
  // A keeper that fails to load, throws or never answers: each save is stored
  // whole all the same, by the page, and the player is told so.
  for (const [name, script] of Object.entries(KEEPERS)) {
    // A page hidden with a save pending stores it itself: the silent keeper's case.
    if (name === 'silent' && !ENGINES[engine].can.has('hide')) {
      t.diagnostic(`keeper ${name} left out: ${REASONS.hide}`);
      continue;
    }
    const browser = await launch();
    const tab = await browser.open(site.url, { beforeLoad: script });
    await tab.waitFor(RUNNING, 120, 'the game to start');
    await hitAtOnce(tab);
    if (name === 'silent') await tab.hide();
    const record = await waitForRecord(tab, 'r && r.plays == 1', 90);
    check(record.bytes === RECORD_BYTES && record.plays === 1, `keeper ${name}: the hit's save is stored whole (${JSON.stringify(record)})`);
    if (name === 'silent') await tab.show();
    const line = await tab.waitFor("document.getElementById('status').textContent.includes('stores the record itself')" +
      " && document.getElementById('status').textContent", 90, 'the player told');
    check(Boolean(line), `keeper ${name}: the player is told: ${JSON.stringify(line)}`);
    await browser.close();
  }
});

browserCase('closed with a save pending', { needs: ['restart'] }, async ({ site, launch, engine }) => {
  // The tab closed right after a hit, its keeper silent: the page's own store still lands.
  const profile = path.join(site.work, `closed-${engine}`);
  const browser = await launch({ profile });
  const tab = await browser.open(site.url, { beforeLoad: KEEPERS.silent });
  await tab.waitFor(RUNNING, 120, 'the game to start');
  await hitAtOnce(tab);
  await tab.close();
  await browser.close();
  const again = await openGame(await launch({ profile }), site.url);
  const record = await readRecord(again);
  check(record && record.plays === 1 && record.bytes === RECORD_BYTES,
    `the play ended just before the tab closed is stored whole (${JSON.stringify(record)})`);
});

browserCase('site data cleared', { needs: ['cdp'] }, async ({ site, launch }) => {
  // The site's data cleared while the game runs: the next save opens the
  // storage anew and stores the whole record, every play of the run in it.
  const tab = await openGame(await launch(), site.url);
  await hitAtOnce(tab);
  await waitForRecord(tab, 'r && r.plays == 1');
  await tab.cdp('Storage.clearDataForOrigin', { origin: new URL(site.url).origin, storageTypes: 'indexeddb' });
  await waitForRecord(tab, 'r === null', 30);
  await retryAndHit(tab);
  const record = await waitForRecord(tab, 'r && r.plays == 2');
  check(record.bytes === RECORD_BYTES, `after the site's data was cleared the next save is stored (${JSON.stringify(record)})`);
  const said = await status(tab);
  check(!said.includes('not saved'), `and the line under the field says no save failed: ${JSON.stringify(said)}`);
});

const PERSIST_DECLINED = 'window.keepAsked = 0; StorageManager.prototype.persisted = () => Promise.resolve(false);' +
  'StorageManager.prototype.persist = () => { window.keepAsked++; return Promise.resolve(false); };';

browserCase('the browser asked to keep the record', { needs: ['storage-manager'] }, async ({ site, launch }) => {
  // The browser is asked to keep the site's storage once the first save is
  // stored, and only once; declined, the page says so once, pointing to a file.
  const tab = await (await launch()).open(site.url, { beforeLoad: PERSIST_DECLINED });
  await tab.waitFor(RUNNING, 120, 'the game to start');
  await startPlaying(tab);
  check(await tab.eval('window.keepAsked') === 0, 'no record yet: the browser is not asked to keep it');
  await hitAtOnce(tab);
  await waitForRecord(tab, 'r && r.plays == 1');
  const line = await tab.waitFor("window.keepAsked == 1 && document.getElementById('status').textContent", 60, 'the browser asked');
  check(line.includes('Save the record'), `after the first save it is asked, and its refusal told: ${JSON.stringify(line)}`);
  await retryAndHit(tab);
  await waitForRecord(tab, 'r && r.plays == 2');
  const again = await status(tab);
  check(await tab.eval('window.keepAsked') === 1 && again.split('Save the record').length === 2,
    `a second save asks no more, and the line says it once: ${JSON.stringify(again)}`);
});

browserCase("the browser's own answer on keeping the record", {}, async ({ site, launch, engine }) => {
  // As each engine answers by itself: WebKitGTK has no navigator.storage,
  // Firefox asks the player and persist() stays unanswered, Chromium answers
  // at once. Whatever the answer, the game plays on, and unless the browser
  // said it keeps the record the player is told it may be cleared.
  const tab = await openGame(await launch(), site.url);
  await hitAtOnce(tab);
  await waitForRecord(tab, 'r && r.plays == 1');
  const api = await tab.eval("navigator.storage && navigator.storage.persist ? 'persist' : 'none'");
  const answered = await tab.eval(`navigator.storage && navigator.storage.persisted ?
    Promise.race([navigator.storage.persisted(), new Promise(r => setTimeout(() => r('no answer'), 5000))]) : 'no storage manager'`);
  const line = await tab.waitFor(`document.getElementById('status').textContent.includes('may clear the record') ||
    (${answered === true} && Module._purumokka_steps() > 0 && 'kept')`, 30, 'the page to tell whether the record is kept');
  check(line === 'kept' ? answered === true : answered !== true,
    `${engine} (${api}, kept: ${answered}): the page says ${JSON.stringify(await status(tab))}`);
  const before = await tab.eval('Module._purumokka_steps()');
  await retryAndHit(tab);
  const record = await waitForRecord(tab, 'r && r.plays == 2');
  check(await tab.eval('Module._purumokka_steps()') > before && record.bytes === RECORD_BYTES,
    `${engine}: the game and its saves went on while the browser was asked (${JSON.stringify(record)})`);
});

async function loadRecordFile(tab, file) {
  // The player's confirmation, and what was asked.
  await tab.run("window.oldPage = true; window.asked = []; " +
    "window.confirm = text => { window.asked.push(text); localStorage.asked = text; return true; };");
  await tab.chooseFile('#record-file', file);
  await tab.waitFor(`!window.oldPage && ${RUNNING}`, 120, 'the page started again on the loaded record');
  return tab.eval('localStorage.asked');
}

browserCase('a record carried to and from a file', { needs: ['downloads'] }, async ({ site, launch, engine }) => {
  // A record file made by the desktop game, loaded into the page (asked first,
  // both records described), played once and saved again: every earlier play
  // and the new one are in it, every other byte as it was.
  const downloads = path.join(site.work, `downloads-${engine}`);
  fs.mkdirSync(downloads);
  const ints = Object.fromEntries(Array.from({ length: 10 }, (_, i) => [i, 1000 + i]));
  Object.assign(ints, { 10: 4_000_000, 11: 7, 1_000_010: -42, [12 + 500]: 123_456 });
  for (let n = 1; n < 8; n++) ints[12 + n] = 100 * n;
  const fixture = recordFile(ints);
  const file = path.join(site.work, `desktop-${engine}.record`);
  fs.writeFileSync(file, fixture);
  const browser = await launch({ downloads });
  const tab = await browser.open(site.url);
  await tab.waitFor(RUNNING, 120, 'the game to start');
  await hitAtOnce(tab);
  const mine = await waitForRecord(tab, 'r && r.plays == 1');
  const asked = await loadRecordFile(tab, file);
  check(asked.includes(`best ${mine.best}, 1 plays`) && asked.includes('best 4000000, 7 plays'),
    `the player is asked, with both records' best and plays: ${JSON.stringify(asked)}`);
  check(JSON.stringify(await storedSum(tab)) === JSON.stringify([RECORD_BYTES, sha256(fixture)]),
    'the loaded record is stored byte for byte');
  check(await tab.eval('Module._purumokka_play_no()') === 8, 'the game goes on from its play 8');

  const second = await browser.open(site.url);
  await second.waitFor("document.getElementById('status').textContent.includes('already open')", 120, 'the second tab refused');
  check(await second.eval("document.getElementById('load-record').hidden"), 'a second tab offers no record to load');
  await second.close();

  await startPlaying(tab);
  await moveTo(tab, 400, 500);
  await tab.key('Return');
  await tab.waitFor(`Module._purumokka_phase() == ${PLAY}`);
  await tab.waitFor('Module._purumokka_steps() > 30 + Module._purumokka_phase_changed_at()');  // it scores
  await moveTo(tab, 2, 2);
  await tab.waitFor(`Module._purumokka_phase() == ${RESULT}`, 120, 'a hit');
  await waitForRecord(tab, 'r && r.plays == 8');
  await tab.waitFor('Module.recordKeeper.pending == 0');
  await tab.clickOn('#save-record');
  const saved = path.join(downloads, 'SCORE.プルモッカ！');
  const end = Date.now() + 60_000;
  while (Date.now() < end && !(fs.existsSync(saved) && fs.statSync(saved).size === RECORD_BYTES)) await sleep(200);
  const bytes = fs.readFileSync(saved);
  const score = bytes.readInt32LE(4 * 20);
  const expected = recordFile({ ...ints, 11: 8, [12 + 8]: score });
  check(bytes.equals(expected) && score > 0,
    `saved, the record holds the 7 plays of the file and play 8 (${score}), every other byte unchanged`);
});

browserCase('damaged record files', {}, async ({ site, launch, engine }) => {
  // A record file cut short, cut inside an integer, with a negative best and
  // count, or longer than a record is read by the desktop's rules.
  const rows = [
    ['cut short, best and count negative', recordFile({ 10: -3, 11: -5, 12: 9, 13: 77 }, 100), recordFile({ 10: 0, 11: 0, 12: 9, 13: 77 })],
    ['cut inside the play count', recordFile({ 10: 500, 11: 0x0201 }, 46), recordFile({ 10: 500, 11: 0x0201 })],
    ['longer than a record', recordFile({ 10: 77, 11: 3, 15: 77 }, RECORD_BYTES + 100), recordFile({ 10: 77, 11: 3, 15: 77 })],
  ];
  const tab = await (await launch()).open(site.url);
  await tab.waitFor(RUNNING, 120, 'the game to start');
  for (const [name, data, expected] of rows) {
    const file = path.join(site.work, `record-${engine}-${name.split(' ').join('-')}`);
    fs.writeFileSync(file, data);
    await loadRecordFile(tab, file);
    check(JSON.stringify(await storedSum(tab)) === JSON.stringify([RECORD_BYTES, sha256(expected)]),
      `a file ${name} is read as the desktop reads it`);
  }
});

browserCase('no load while saving', {}, async ({ site, launch, engine }) => {
  // While a save is still pending a record file is not loaded: the page says
  // why, and asks nothing.
  const file = path.join(site.work, `pending-${engine}.record`);
  fs.writeFileSync(file, recordFile({ 10: 50, 11: 40 }));
  const tab = await (await launch()).open(site.url, { beforeLoad: KEEPERS.silent });
  await tab.waitFor(RUNNING, 120, 'the game to start');
  await hitAtOnce(tab);
  await tab.run('window.asked = []; window.confirm = text => { window.asked.push(text); return true; };');
  await tab.chooseFile('#record-file', file);
  const line = await tab.waitFor("document.getElementById('status').textContent.includes('still being saved') && " +
    '[document.getElementById(\'status\').textContent, Module.recordKeeper.pending]', 60, 'the page to refuse the file');
  check(line[1] > 0 && await tab.eval('window.asked.length') === 0,
    `a file chosen while a save is pending is not loaded, and the page says so: ${JSON.stringify(line[0])}`);
  const record = await waitForRecord(tab, 'r && r.plays == 1', 90);
  check(record.best !== 50, `the record stored is the game's own (${JSON.stringify(record)})`);
});
