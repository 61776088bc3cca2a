// The game's page as a player gets it, served from 127.0.0.1, in Chromium,
// Firefox and WebKitGTK (harness.mjs):
//   PURUMOKKA_PAGE=build/web-test/page node --test tests/web/game_test.mjs
// Waits are on conditions, with generous timeouts for a loaded machine; counts
// are of game steps, never of wall-clock rates. Each case runs on browser
// profiles of its own.
import fs from 'node:fs';
import path from 'node:path';
import { browserCase, check, sleep } from './harness.mjs';
import { PLAY, RESULT, TITLE, colours, fieldPoint, hitAtOnce, moveTo, openGame, startPlaying, status, steps,
  waitLockFree } from './game.mjs';
import { RECORD_BYTES, readRecord } from './record.mjs';

async function firstVisit(browser, site) {
  const tab = await openGame(browser, site.url);
  check(await tab.eval('Module.running') === true, 'the page starts the game');
  check(await tab.eval('document.title') === 'プルモッカ！', 'the page is titled プルモッカ！');
  await startPlaying(tab);
  await tab.waitFor('Module._purumokka_steps() > 300', 120, 'the title faded in');
  const shot = await tab.screenshot('#canvas');
  const shown = await tab.box('#canvas');
  const ratio = await tab.eval('devicePixelRatio');
  const { reds, whites } = colours(shot);
  check(Math.abs(shot.width - shown.width * ratio) <= 1 && Math.abs(shot.height - shown.height * ratio) <= 1,
    `the screenshot of the field is ${shot.width} x ${shot.height}`);
  check(reds > 500, `the title shows red dots (${reds} red pixels)`);
  check(whites > 500, `the title shows white text (${whites} white pixels)`);
  fs.writeFileSync(path.join(site.keep, `title-${browser.engine}.png`), shot.png);

  // Reload and Tab stay the browser's: the game's handler does not swallow them.
  for (const [key, init] of [['F5', "{key: 'F5', keyCode: 116}"], ['Ctrl+R', "{key: 'r', keyCode: 82, ctrlKey: true}"],
    ['Tab', "{key: 'Tab', keyCode: 9}"]]) {
    const kept = await tab.eval(`canvas.dispatchEvent(new KeyboardEvent('keydown', ` +
      `Object.assign({bubbles: true, cancelable: true}, ${init})))`);
    check(kept === true, `${key} on the field is left to the browser`);
  }

  check(await readRecord(tab) === null, 'no record is stored before the first play');
  await moveTo(tab, 400, 500);
  await tab.key('Return');
  await tab.waitFor(`Module._purumokka_phase() == ${PLAY}`);
  await moveTo(tab, 2, 2);  // the corner the dots burst out of
  await tab.waitFor(`Module._purumokka_phase() == ${RESULT}`, 120, 'a hit');
  await tab.keyDown('Return');  // held from the hit on: the retry comes when the gate opens
  const hit = await tab.eval('Module._purumokka_phase_changed_at()');
  await moveTo(tab, 400, 500);  // away from the corner, so that play 2 goes on
  await tab.waitFor(`Module._purumokka_phase() == ${PLAY} && Module._purumokka_play_no() == 2`, 120, 'the retry');
  await tab.keyUp('Return');
  const retry = await tab.eval('Module._purumokka_phase_changed_at()');
  await tab.waitFor('Module.recordKeeper.pending == 0');
  const record = await readRecord(tab);
  check(record && record.bytes === RECORD_BYTES, `the hit stored a ${RECORD_BYTES}-byte record (${record && record.bytes})`);
  check(record && record.plays === 1, `with play count 1 (${JSON.stringify(record)})`);
  // Return held all along: the result screen takes it from its 256th frame, the hit's own being the first.
  check(retry - hit === 255, `the retry gate opened ${retry - hit} steps after the hit, Return held from the hit on`);
  return tab;
}

browserCase('first visit', {}, async ({ site, launch }) => {
  // A new profile: the page titled, the title shown, keys left to the browser,
  // a hit stored and the retry gate.
  await firstVisit(await launch(), site);
});

browserCase('restart keeps the record', { needs: ['restart', 'hide'] }, async ({ site, launch, engine }) => {
  // The first visit's profile in a new browser: its record, a second tab
  // refused, pauses, and the second tab playing once the first is gone.
  const profile = path.join(site.work, `profile-${engine}`);
  const first = await launch({ profile });
  await firstVisit(first, site);
  await first.close();

  const browser = await launch({ profile });
  const tab = await openGame(browser, site.url);
  check(await tab.eval('Module.running') === true, 'the game starts again in a new browser on the profile');
  check(await tab.eval('Module._purumokka_play_no()') === 2, 'the next play is number 2');
  const record = await readRecord(tab);
  check(record && record.plays === 1 && record.bytes === RECORD_BYTES,
    `the record survived the browser's restart (${JSON.stringify(record)})`);

  // A second tab on the same page refuses, and saves nothing.
  const second = await openGame(browser, site.url);
  const said = await status(second);
  check(said.includes('already open in another tab'), `a second tab says so: ${JSON.stringify(said)}`);
  check(await second.eval('Module.running') === false && await second.eval("getComputedStyle(canvas).display") === 'none',
    'the second tab shows no field and runs no game');

  // A hidden tab runs no steps; shown again, it goes on.
  await startPlaying(tab);
  await tab.hide();
  await tab.waitFor('document.hidden', 30, 'the tab hidden');
  let before = await steps(tab);
  await sleep(1500);
  const later = await steps(tab);
  check(later === before, `no step while the tab is hidden (${before} then ${later})`);
  await tab.show();
  await tab.focus('#canvas');
  await tab.waitFor(`Module._purumokka_steps() > ${before + 30}`, 60, 'the steps going on once the tab shows again');
  await moveTo(tab, 400, 500);
  await tab.key('Return');
  await tab.waitFor(`Module._purumokka_phase() != ${TITLE}`);
  // Without focus on the field it pauses too, and says so; a click on the field plays on.
  await tab.eval('canvas.blur()');
  await tab.waitFor("document.getElementById('status').textContent.includes('Paused')");
  before = await steps(tab);
  await sleep(1500);
  check(await steps(tab) === before, 'no step while the field has no focus; the page says it is paused');
  await tab.click(...await fieldPoint(tab, 400, 500));
  await tab.waitFor(`Module._purumokka_steps() > ${before + 30}`, 60, 'a click on the field playing on');
  check(await status(tab) === '', 'a click on the field plays on');

  // The first tab closed, the second plays once reloaded. The browser lets go
  // of the first tab's lock a little after the tab has gone.
  await tab.close();
  await waitLockFree(second);
  await second.reload();
  const plays = (await readRecord(second)).plays;
  check(plays >= 1 && await second.eval('Module._purumokka_play_no()') === plays + 1,
    `after the first tab closed, the second plays on the same record (${plays} plays)`);
});
