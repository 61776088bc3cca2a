// The game's page as a player gets it, served from 127.0.0.1, in Chromium,
// Firefox and WebKitGTK (harness.mjs):
//   PURUMOKKA_PAGE=build/web-test/page node --test tests/web/game_test.mjs
// Waits are on conditions, with generous timeouts for a loaded machine; counts
// are of game steps, never of wall-clock rates. Each case runs on browser
// profiles of its own.
import fs from 'node:fs';
import path from 'node:path';
import { ENGINES, REASONS, browserCase, cannotShow, check, sleep } from './harness.mjs';
import { GEOMETRY, PLAY, RESULT, RUNNING, TITLE, colours, fieldPoint, hitAtOnce, moveTo, openGame, phase, puddingAt,
  settledGeometry, startPlaying, status, steps, waitLockFree, whiteExtent, loadIn } from './game.mjs';
import { RECORD_BYTES, readRecord, waitForRecord } from './record.mjs';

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

browserCase('a reload keeps the record', {}, async ({ site, launch }) => {
  // The page loaded again in the same browser (where WebKitWebDriver cannot
  // restart a browser on the same profile, this is how a record outlives its
  // page there): the play stored, the next play number 2.
  const tab = await openGame(await launch(), site.url);
  await hitAtOnce(tab);
  await waitForRecord(tab, 'r && r.plays == 1');
  await tab.waitFor('Module.recordKeeper.pending == 0');
  await tab.reload();
  const record = await readRecord(tab);
  check(record && record.plays === 1 && record.bytes === RECORD_BYTES, `the record outlived the page (${JSON.stringify(record)})`);
  check(await tab.eval('Module._purumokka_play_no()') === 2, 'the next play is number 2');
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

// Viewports in CSS pixels and the device-pixel ratio, set before the page loads:
// phones, a netbook, laptops, HiDPI desktops, and a 4K monitor at 200 %.
const VIEWPORTS = [
  [360, 640, 3], [390, 844, 3], [1024, 600, 1], [1280, 720, 1], [1366, 768, 1],
  [1000, 800, 1.5], [1000, 800, 2], [1920, 1080, 1.25], [1920, 1080, 1.5], [1920, 1080, 2],
];

browserCase('every screen', {}, async ({ site, launch, engine, t }) => {
  // The field as large as the viewport allows, 4 : 3, centred, whole on the
  // screen with the controls line; its canvas the displayed device pixels; the
  // field drawn over all of it; the pudding under the pointer.
  // WebKitGTK takes its ratio when it starts, a whole one: a browser for each.
  const anyRatio = ENGINES[engine].can.has('ratio');
  const tabs = new Map();
  for (const viewport of VIEWPORTS) {
    const name = `${viewport[0]} x ${viewport[1]} at ${viewport[2]}`;
    const why = cannotShow(engine, ...viewport);
    if (why) {
      t.diagnostic(`${name} left out: ${why}`);
      continue;
    }
    const ratio = anyRatio ? 1 : viewport[2];
    if (!tabs.has(ratio)) {
      const browser = await launch({ ratio });
      tabs.set(ratio, await browser.open(site.url.replace('index.html', 'build.json'), { width: 800, height: 600, ratio }));
    }
    const tab = tabs.get(ratio);
    await loadIn(tab, site.url, viewport);
    const g = await settledGeometry(tab);
    const inside = g.x >= 0 && g.y >= 0 && g.x + g.w <= g.vw + 0.01 && g.controlsBottom <= g.vh + 0.01 &&
      g.scrollW <= g.vw && g.scrollH <= g.vh;
    check(inside, `${name}: the field and the controls are on the screen, nothing scrolls (${JSON.stringify(g)})`);
    check(Math.abs(g.w * 3 - g.h * 4) <= 4 / g.ratio && Math.abs(2 * g.x + g.w - g.vw) <= 2,
      `${name}: the field is 4 : 3 and centred (${g.w} x ${g.h} at x ${g.x})`);
    check(Math.abs(g.bw - g.w * g.ratio) < 1 && Math.abs(g.bh - g.h * g.ratio) < 1,
      `${name}: the canvas holds the displayed device pixels (${g.bw} x ${g.bh})`);
    const room = Math.min(g.vw * g.ratio / 800, (g.vh - 60) * g.ratio / 600);
    check(g.bw >= 800 * Math.min(room, 1) * 0.95, `${name}: the field is as large as the room allows (${g.bw} device px wide)`);
    await startPlaying(tab);
    await tab.waitFor('Module._purumokka_steps() > 300', 120, 'the title opaque');
    const white = await whiteExtent(tab);
    // The title's name reaches from 0.13 to 0.69 of the field's width.
    check(white.n > 50 && white.minX < 0.3 && white.maxX > 0.6 && white.maxY > 0.4,
      `${name}: the title is drawn across the whole canvas (${JSON.stringify(white)})`);
    await moveTo(tab, 400, 300);
    await tab.key('Return');
    await tab.waitFor(`Module._purumokka_phase() != ${TITLE}`);
    // The browser gives the pointer in whole CSS pixels: on a small screen one
    // of them spans more than one field pixel.
    const near = 2 * 800 / g.w + 0.5;
    for (const [x, y] of [[400, 300], [100, 500], [700, 100]]) {
      await moveTo(tab, x, y);
      await puddingAt(tab, x, y, near);
    }
  }
});

browserCase('touch', { needs: ['touch'] }, async ({ site, launch }) => {
  // On a phone: a finger steers the pudding, putting it down stands for Return
  // behind the result screen's gate, and nothing scrolls or zooms.
  const browser = await launch({ mobile: true });
  const tab = await browser.open(site.url, { width: 390, height: 844, ratio: 3, mobile: true });
  await tab.waitFor(RUNNING, 120, 'the game to start');
  check(await tab.eval('getComputedStyle(canvas).touchAction') === 'none',
    'the field takes every touch: no scrolling, zooming or pulling to refresh');
  await tab.waitFor("Module._purumokka_steps() > 0 || document.getElementById('status').textContent.match(/Click|Tap/)");
  await tab.tap(...await fieldPoint(tab, 400, 500));
  await tab.waitFor(`Module._purumokka_phase() == ${PLAY}`, 60, 'a tap on the title starting a play');
  await tab.touchStart(...await fieldPoint(tab, 400, 500));
  const near = 2 * 800 / (await tab.box('#canvas')).width + 0.5;
  for (const [x, y] of [[300, 450], [200, 400]]) {
    await tab.touchMove(...await fieldPoint(tab, x, y));
    await puddingAt(tab, x, y, near);
  }
  await tab.touchMove(...await fieldPoint(tab, 2, 2));
  await tab.waitFor(`Module._purumokka_phase() == ${RESULT}`, 120, 'a hit');
  await tab.touchEnd();
  const hit = await tab.eval('Module._purumokka_phase_changed_at()');
  await tab.tap(...await fieldPoint(tab, 400, 500));
  await tab.waitFor(`Module._purumokka_steps() > ${hit + 30}`);
  const early = await tab.eval('[Module._purumokka_phase(), Module._purumokka_steps()]');
  check(early[0] === RESULT && early[1] - hit < 255,
    `a tap before the result's gate does nothing (phase ${early[0]}, ${early[1] - hit} steps after the hit)`);
  await tab.waitFor(`Module._purumokka_steps() > ${hit + 256}`, 60);
  await tab.tap(...await fieldPoint(tab, 400, 500));
  await tab.waitFor(`Module._purumokka_phase() == ${PLAY} && Module._purumokka_play_no() == 2`, 60,
    'a tap after the gate retrying');
});

browserCase('opened without focus', {}, async ({ site, launch }) => {
  // Loaded in a window without focus (a background window, a link opened from
  // another program), the page shows the title all the same, and asks for a
  // click to play.
  const browser = await launch();
  const tab = await browser.open(site.url, { beforeLoad: 'Document.prototype.hasFocus = () => false;' });
  await tab.waitFor(RUNNING, 120, 'the game to start');
  await tab.waitFor('Module._purumokka_steps() > 300', 120, 'the title faded in');
  const white = await whiteExtent(tab);
  const said = await status(tab);
  check(white.n > 50 && /(Click|Tap) the field/.test(said),
    `without focus the title shows (${white.n} white samples) and the page says ${JSON.stringify(said)}`);
});

browserCase('level buttons', {}, async ({ site, launch, engine, t }) => {
  // On a touch screen ← and → buttons change the level once per press, as the
  // keys do, and the field keeps the focus; with a mouse and keyboard they are
  // not there, and the keys work as ever.
  for (const [name, [width, height, ratio], mobile] of [['a phone', [390, 844, 3], true], ['a desktop', [1000, 800, 1], false]]) {
    if (mobile && !ENGINES[engine].can.has('touch')) {
      t.diagnostic(`${name} left out: ${REASONS.touch}`);
      continue;
    }
    const browser = await launch({ mobile });
    const tab = await browser.open(site.url, { width, height, ratio, mobile });
    await tab.waitFor(RUNNING, 120, 'the game to start');
    await startPlaying(tab);
    const shown = await tab.eval("getComputedStyle(document.getElementById('levels')).display != 'none'");
    check(shown === mobile, `${name}: the level buttons are ${shown ? 'shown' : 'hidden'}`);
    check(await tab.eval("[document.documentElement, document.body].every(e => getComputedStyle(e).overscrollBehaviorY == 'none')"),
      `${name}: no swipe pulls the page to refresh it`);
    if (!mobile) {
      await playInACorner(tab, mobile);
      await tab.key('ArrowRight');
      await tab.waitFor('Module._purumokka_level() == 1', 30, `${name}: → on the keyboard stepping the level up`);
      await browser.close();
      continue;
    }
    for (const [button, level] of [['#level-up', 1], ['#level-up', 2], ['#level-down', 1]]) {
      await playInACorner(tab, mobile);
      await tab.tapOn(button);
      await tab.waitFor(`Module._purumokka_level() == ${level}`, 30, `the level ${level}`);
      const after = await steps(tab);
      await tab.waitFor(`Module._purumokka_steps() > ${after + 30}`, 60);
      check(await tab.eval('Module._purumokka_level()') === level,
        `${name}: a tap on ${button} makes the level ${level}, one step per tap`);
    }
    check(await tab.eval('document.activeElement === canvas'), `${name}: the field keeps the focus`);
    await browser.close();
  }
});

// A play under way, the pudding far from the corner the dots come from; the
// level changes only in a play.
async function playInACorner(tab, mobile) {
  if (await phase(tab) === PLAY) return;
  await tab.waitFor(`Module._purumokka_phase() == ${TITLE} || ` +
    'Module._purumokka_steps() > Module._purumokka_phase_changed_at() + 256', 60);
  if (mobile) {
    await tab.tap(...await fieldPoint(tab, 760, 560));
  } else {
    await moveTo(tab, 760, 560);
    await tab.key('Return');
  }
  await tab.waitFor(`Module._purumokka_phase() == ${PLAY}`, 60, 'a play');
}

// Where the prompt "Enterでスタート" is drawn, as fractions of the field.
const PROMPT = { x0: 0.37, x1: 0.8, y0: 0.79, y1: 0.88 };

function whitesIn(shot, box) {
  let n = 0;
  for (let y = Math.floor(box.y0 * shot.height); y < box.y1 * shot.height; y += 2) {
    for (let x = Math.floor(box.x0 * shot.width); x < box.x1 * shot.width; x += 2) {
      const [r, g, b] = shot.at(x, y);
      if (r > 220 && g > 220 && b > 220) n++;
    }
  }
  return n;
}

browserCase('full screen', {}, async ({ site, launch, engine, t }) => {
  // The full-screen button, clicked or tapped (a user gesture), puts the page
  // in full screen: the field as large as the screen allows, 4 : 3, centred
  // between black bands, the lines of text gone, the title's prompt blinking
  // on; left, it is as before.
  for (const [name, [w, h, ratio, mobile]] of [['a desktop', [1000, 800, 1, false]], ['a phone', [844, 390, 3, true]]]) {
    if (mobile && !ENGINES[engine].can.has('touch')) {
      t.diagnostic(`${name} left out: ${REASONS.touch}`);
      continue;
    }
    const browser = await launch({ mobile });
    const tab = await browser.open(site.url, { width: w, height: h, ratio, mobile });
    await tab.waitFor(RUNNING, 120, 'the game to start');
    const before = await settledGeometry(tab);
    if (mobile) await tab.tapOn('#full-screen');
    else await tab.clickOn('#full-screen');
    await tab.waitFor('(document.fullscreenElement || document.webkitFullscreenElement) === document.documentElement', 30,
      'full screen');
    // The window may reach the screen's size in steps: the field is read once it stops changing.
    await tab.waitFor(`canvas.width != ${before.bw}`, 30, 'the field resized');
    const g = await settledGeometry(tab);
    const fullW = Math.min(g.vw, g.vh * 4 / 3);
    check(Math.abs(g.w - fullW) <= 1 && Math.abs(g.w * 3 - g.h * 4) <= 4 / g.ratio &&
      Math.abs(2 * g.x + g.w - g.vw) <= 2 && Math.abs(2 * g.y + g.h - g.vh) <= 2,
    `${name}: in full screen the field fills the screen 4 : 3, centred (${JSON.stringify(g)})`);
    check(Math.abs(g.bw - g.w * g.ratio) < 1 && Math.abs(g.bh - g.h * g.ratio) < 1,
      `${name}: its canvas holds the displayed device pixels (${g.bw} x ${g.bh})`);
    check(await tab.eval("['status', 'actions', 'controls'].every(id => getComputedStyle(document.getElementById(id)).display == 'none')"),
      `${name}: no line of text beside the field in full screen`);
    if (mobile) {
      const apart = await tab.eval(`(() => { const f = canvas.getBoundingClientRect();
        return ['level-down', 'level-up'].map(id => document.getElementById(id).getBoundingClientRect())
          .every(b => b.width > 0 && (b.right <= f.left || b.left >= f.right)); })()`);
      check(apart, `${name}: ← and → are in the bands beside the field`);
    } else {
      // The prompt blinks (a sine of the title's frame, dark half of each 72):
      // over several blinks some screenshot catches it drawn.
      await startPlaying(tab);
      await tab.waitFor('Module._purumokka_steps() > 300', 120, 'the title opaque');
      const end = await steps(tab) + 600;
      let most = 0;
      const seen = [];
      while (most <= 100 && await steps(tab) < end) {
        const n = whitesIn(await tab.screenshot('#canvas'), PROMPT);
        seen.push(n);
        most = Math.max(most, n);
      }
      check(most > 100, `${name}: in full screen the title's prompt shows as it blinks (white samples ${seen})`);
    }
    await tab.eval('(document.exitFullscreen || document.webkitExitFullscreen).call(document)');
    const after = await tab.waitFor(`!(document.fullscreenElement || document.webkitFullscreenElement) && ` +
      `canvas.width == ${before.bw} && (${GEOMETRY})`, 30, 'full screen left');
    check(after.controlsBottom === before.controlsBottom && after.w === before.w,
      `${name}: out of full screen the page is as before (${after.w} wide)`);
    await browser.close();
  }
});
