// The page laid out for the screen it is on: the field as large as the screen
// allows in either orientation, nothing over it and nothing that moves it;
// every line within the screen; a finger's words, and its way out of full
// screen; what a loaded record holds. Touch screens and device-pixel ratios in
// Chromium and Firefox; with a mouse at ratio 1 in all three engines.
//   PURUMOKKA_PAGE=build/web-test/page node --test tests/web/layout_test.mjs
import fs from 'node:fs';
import path from 'node:path';
import { browserCase, cannotShow, check } from './harness.mjs';
import { PLAY, RUNNING, fieldPoint, openGame, waitLockFree } from './game.mjs';

// Screens: width and height in CSS pixels, the device-pixel ratio, and the
// share of the largest 4 : 3 box of the screen the field must take at least.
const TOUCH_SCREENS = [
  [844, 390, 3, 'a phone held sideways', 0.9],
  [568, 320, 2, 'a small phone held sideways', 0.9],
  [390, 844, 3, 'a phone held upright', 0.9],
  [360, 640, 3, 'a small phone held upright', 0.9],
  [1024, 768, 2, 'a tablet held sideways', 0.85],
  [768, 1024, 2, 'a tablet held upright', 0.85],
  // Its room lay on half a pixel once (599.5 CSS px high, in Firefox).
  [900, 679, 2, 'a touch screen of 900 x 679', 0.85],
];
const MOUSE_SCREENS = [
  [1280, 720, 1, 'a laptop', 0.85],
  [1024, 600, 1, 'a netbook', 0.85],
  [900, 600, 1, 'a window of 900 x 600', 0.85],
];

// Loads the page anew in `tab` on a screen, once the game it showed let go of its lock.
async function visit(tab, url, [width, height, ratio], mobile) {
  await tab.goto(url.replace('index.html', 'build.json'));
  await waitLockFree(tab);
  await tab.setViewport(width, height, ratio, mobile);
  await tab.goto(url);
  await tab.waitFor(`location.href.endsWith('index.html') && typeof Module == 'object' && (Module.running || ` +
    "!!document.getElementById('status').textContent.match(/already open|could not/))", 120, 'the game to start');
}
async function tabOn(browser, site, screen, mobile) {
  const tab = await browser.open(site.url.replace('index.html', 'build.json'),
    { width: screen[0], height: screen[1], ratio: screen[2], mobile });
  await visit(tab, site.url, screen, mobile);
  return tab;
}

// Registers a case run on each touch screen (Chromium and Firefox) and on
// each mouse screen (every engine): body(tab, screen, touch, site, t).
function onScreens(name, touchScreens, mouseScreens, body) {
  for (const [touch, screens] of [[true, touchScreens], [false, mouseScreens]]) {
    if (!screens.length) continue;
    browserCase(`${name}, ${touch ? 'on touch screens' : 'with a mouse'}`,
      { needs: touch ? ['touch', 'ratio'] : [] }, async ({ engine, site, launch, t }) => {
        const shown = screens.filter(([w, h, ratio, what]) => {
          const why = cannotShow(engine, w, h, ratio);
          if (why) t.diagnostic(`${what} (${w} x ${h}) left out: ${why}`);
          return !why;
        });
        if (!shown.length) return;
        const browser = await launch({ mobile: touch });
        const tab = await tabOn(browser, site, shown[0], touch);
        for (const screen of shown) {
          if (screen !== shown[0]) await visit(tab, site.url, screen, touch);
          check(await tab.eval(RUNNING), `${screen[3]}: the game runs (${await tab.eval('document.body.innerText')})`);
          await body(tab, screen, touch, site, t);
        }
      });
  }
}

// The field, its room, the screen, and every other thing shown on it.
const LAYOUT = `(() => {
  const box = e => { const r = e.getBoundingClientRect();
    return {left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height}; };
  const shown = e => e.getClientRects().length > 0 && getComputedStyle(e).visibility != 'hidden' &&
    e.getBoundingClientRect().width > 0 && e.getBoundingClientRect().height > 0;
  const others = [...document.body.querySelectorAll('*')]
    .filter(e => !e.closest('#room') && !['SCRIPT', 'NOSCRIPT', 'INPUT'].includes(e.tagName) && shown(e))
    .filter(e => !e.children.length || e.matches('button, p'))
    .map(e => Object.assign(box(e), {id: e.id || e.tagName.toLowerCase() + '.' + e.className}));
  return {field: box(canvas), room: box(document.getElementById('room')), width: canvas.width, height: canvas.height,
          vw: innerWidth, vh: innerHeight, ratio: devicePixelRatio, others,
          down: box(document.getElementById('level-down')), up: box(document.getElementById('level-up')),
          scrollW: document.documentElement.scrollWidth, scrollH: document.documentElement.scrollHeight};
})()`;

const apart = (a, b) => a.right <= b.left + 0.5 || b.right <= a.left + 0.5 ||
  a.bottom <= b.top + 0.5 || b.bottom <= a.top + 0.5;
// Layout keeps lengths in steps of 1/64 CSS px (Blink): a tenth of a device pixel off is none.
const whole = v => Math.abs(v - Math.round(v)) < 0.1;
const round1 = v => Math.round(v * 10) / 10;

onScreens('the field as large as the screen allows, nothing over it', TOUCH_SCREENS, MOUSE_SCREENS,
  async (tab, [w, h, ratio, name, goal], touch, site, t) => {
    const g = await tab.eval(LAYOUT);
    const f = g.field;
    const largest = Math.min(g.vw, g.vh * 4 / 3);
    t.diagnostic(`${w} x ${h} at ${ratio}: the field ${round1(f.width)} x ${round1(f.height)} CSS px ` +
      `(${g.width} x ${g.height} device px), ${(100 * f.width / largest).toFixed(1)} % of the largest 4 : 3 box`);
    check(f.width >= goal * largest - 0.5,
      `${name}: the field is ${round1(f.width)} x ${round1(f.height)} CSS px, ` +
      `${Math.round(100 * f.width / largest)} % of the ${round1(largest)}-px-wide box the screen allows (at least ${100 * goal} %)`);
    check(Math.abs(g.width * 3 - g.height * 4) <= 4 && f.left >= 0 && f.top >= 0 && f.right <= g.vw && f.bottom <= g.vh,
      `${name}: the field is 4 : 3 on the screen (${g.width} x ${g.height} at ${round1(f.left)}, ${round1(f.top)})`);
    check(g.scrollW <= g.vw && g.scrollH <= g.vh, `${name}: nothing scrolls (${g.scrollW} x ${g.scrollH})`);
    // One canvas pixel per device pixel, on whole device pixels, inside its
    // room, whatever fractions the room lies on.
    check(whole(f.left * ratio) && whole(f.top * ratio) && Math.abs(f.width * ratio - g.width) < 0.1 &&
      Math.abs(f.height * ratio - g.height) < 0.1,
      `${name}: the canvas's ${g.width} x ${g.height} pixels lie on whole device pixels ` +
      `(at ${f.left * ratio}, ${f.top * ratio}, ${f.width * ratio} x ${f.height * ratio} device px)`);
    const r = g.room;
    check(f.left >= r.left - 0.02 && f.top >= r.top - 0.02 && f.right <= r.right + 0.02 && f.bottom <= r.bottom + 0.02,
      `${name}: the room (${r.left}…${r.right} x ${r.top}…${r.bottom}) cuts off none of the canvas ` +
      `(${f.left}…${f.right} x ${f.top}…${f.bottom})`);
    const over = g.others.filter(o => !apart(o, f)).map(o => o.id);
    check(!over.length, `${name}: nothing lies over the field (${over.join(', ')})`);
    if (touch && w > h) {
      // Held sideways: ← and → beside the field, in the lower half, under the thumbs.
      check(g.down.right <= f.left + 0.5 && g.up.left >= f.right - 0.5 && g.down.top >= g.vh / 2 && g.up.top >= g.vh / 2,
        `${name}: ← and → are beside the field, low (← ${round1(g.down.left)}…${round1(g.down.right)}, ` +
        `→ ${round1(g.up.left)}…${round1(g.up.right)}, from ${round1(g.down.top)} down)`);
    }
  });

// The lines the page may show at once, each as long as it gets: the keeping
// note, a save that failed, the page storing the record itself.
const LONG_LINES = `(() => {
  Module.recordSays('This browser may clear the record when it runs short of space: ' +
                    'keep a copy with "Save the record".', 'keeping');
  Module.printErr("purumokka: the record was not saved: the browser's storage for this page is full");
  Module.recordSays('The record keeper could not start; this page stores the record itself, ' +
                    'which may hold up its frames.', 'lasting');
  canvas.blur();
  return true;
})()`;
const FIELD = "JSON.stringify(canvas.getBoundingClientRect())";

onScreens('the field keeps its size and place when a line appears or wraps',
  [[360, 640, 3, 'a small phone held upright'], [390, 844, 3, 'a phone held upright'],
    [844, 390, 3, 'a phone held sideways']],
  [[1024, 600, 1, 'a netbook'], [1280, 720, 1, 'a laptop']],
  async (tab, [, , , name]) => {
    const before = await tab.eval(FIELD);
    await tab.eval(LONG_LINES);
    await tab.waitFor("document.getElementById('status').textContent.includes('storage for this page is full')");
    // A frame for the layout to settle, and the page's own fit after it.
    await tab.eval('new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))).then(() => true)');
    const after = await tab.eval(FIELD);
    check(after === before, `${name}: the field stays where it was as the lines appear (${before} → ${after})`);
  });

// Every line of text and every button on the screen, and within its own box.
const LINES_OUTSIDE = `[...document.querySelectorAll('p, button, span')]
  .filter(e => e.getClientRects().length && getComputedStyle(e).visibility != 'hidden' && e.textContent.trim())
  .map(e => { const r = e.getBoundingClientRect();
    return {id: e.id || e.className, left: Math.round(r.left), right: Math.round(r.right),
            cut: getComputedStyle(e).display != 'inline' && e.scrollWidth > e.clientWidth + 1}; })
  .filter(l => l.left < 0 || l.right > innerWidth || l.cut)`;

onScreens('every line wraps within the screen',
  [[320, 568, 2, 'a phone 320 px wide'], [568, 320, 2, 'a small phone held sideways'],
    [390, 844, 3, 'a phone held upright'], [844, 390, 3, 'a phone held sideways']],
  [[320, 640, 1, 'a window 320 px wide'], [1280, 720, 1, 'a laptop']],
  async (tab, [, , , name]) => {
    await tab.eval(LONG_LINES);
    await tab.waitFor("document.getElementById('status').textContent.includes('storage for this page is full')");
    const outside = await tab.eval(LINES_OUTSIDE);
    check(!outside.length, `${name}: every line is within the screen (${JSON.stringify(outside)})`);
  });

browserCase('opened as a file, the page says how to serve it, within the screen', {}, async ({ engine, site, launch, t }) => {
  const browser = await launch();
  const url = 'file://' + path.join(site.page, 'index.html');
  const tab = await browser.open(url, { width: 1280, height: 720 });
  for (const [width, height] of [[1280, 720], [320, 640]]) {
    const why = cannotShow(engine, width, height, 1);
    if (why) {
      t.diagnostic(`${width} x ${height} left out: ${why}`);
      continue;
    }
    await tab.setViewport(width, height);
    await tab.goto(url);
    await tab.waitFor("document.getElementById('status').textContent.includes('web server')", 60);
    const outside = await tab.eval(LINES_OUTSIDE);
    check(!outside.length, `${width} x ${height}: the line is within the screen (${JSON.stringify(outside)})`);
  }
});

// The words a finger reads: tap, never click; the help says what a finger does.
const SHOWN_TEXT = 'document.body.innerText';
browserCase('on a touch screen the page says tap, and what a finger does', { needs: ['touch', 'ratio'] },
  async ({ site, launch }) => {
    const browser = await launch({ mobile: true });
    const tab = await tabOn(browser, site, [844, 390, 3], true);
    for (const [width, height] of [[844, 390], [390, 844]]) {
      await visit(tab, site.url, [width, height, 3], true);
      await tab.eval('canvas.blur(), true');
      const away = await tab.waitFor("document.getElementById('status').textContent.includes('the field to play') && " +
        "document.getElementById('status').textContent");
      check(away.includes('Tap the field'), `${width} x ${height}: without focus the page says ${JSON.stringify(away)}`);
      // A tap on the field starts a play; the page left, the game pauses, and says how to go on.
      await tab.tap(...await fieldPoint(tab, 400, 500));
      await tab.waitFor(`Module._purumokka_phase() == ${PLAY}`, 60, 'a play started by a tap');
      await tab.eval('canvas.blur(), true');
      const paused = await tab.waitFor("document.getElementById('status').textContent.includes('Paused') && " +
        "document.getElementById('status').textContent", 30, 'the pause told');
      check(paused.includes('Tap the field to play on'), `${width} x ${height}: paused, the page says ${JSON.stringify(paused)}`);
      const text = await tab.eval(SHOWN_TEXT);
      check(!/click/i.test(text) && /finger/.test(text) && /tap/.test(text),
        `${width} x ${height}: the page speaks of a finger and taps, never of clicks: ${JSON.stringify(text)}`);
    }
  });

browserCase('with a mouse the page says click', {}, async ({ site, launch }) => {
  const browser = await launch();
  const tab = await openGame(browser, site.url, { width: 1280, height: 720 });
  await tab.eval('canvas.blur(), true');
  const away = await tab.waitFor("document.getElementById('status').textContent.includes('the field to play') && " +
    "document.getElementById('status').textContent");
  check(away.includes('Click the field'), `without focus the page says ${JSON.stringify(away)}`);
  check(!/finger/.test(await tab.eval(SHOWN_TEXT)), 'and says nothing of fingers');
});

// In full screen: the button that leaves it on the screen, off the field, for a
// finger; a save that fails meanwhile told over the field, and kept in the line.
async function fullScreenByHand(tab, name, press) {
  await press('#full-screen');
  await tab.waitFor('!!document.fullscreenElement', 30, `${name}: full screen`);
  await tab.waitFor("document.getElementById('full-screen').textContent == 'Leave full screen'", 10);
  const g = await tab.eval(`(() => { const b = document.getElementById('full-screen').getBoundingClientRect(),
    f = canvas.getBoundingClientRect();
    return {b: {left: b.left, top: b.top, right: b.right, bottom: b.bottom, width: b.width, height: b.height},
            f: {left: f.left, top: f.top, right: f.right, bottom: f.bottom}, vw: innerWidth, vh: innerHeight}; })()`);
  check(g.b.width >= 20 && g.b.height >= 16 && g.b.left >= 0 && g.b.top >= 0 && g.b.right <= g.vw && g.b.bottom <= g.vh,
    `${name}: in full screen "Leave full screen" is on the screen (${JSON.stringify(g.b)})`);
  await tab.eval("Module.printErr(\"purumokka: the record was not saved: the browser's storage for this page is full\"), true");
  const told = await tab.waitFor(`(() => { const n = document.getElementById('notice'), r = n.getBoundingClientRect();
    return !n.hidden && r.width > 0 && r.left >= 0 && r.right <= innerWidth && r.bottom <= innerHeight && n.textContent; })()`,
  10, `${name}: the failed save told in full screen`);
  check(told.includes('not saved'), `${name}: in full screen the page says ${JSON.stringify(told)}`);
  const covered = await tab.eval(`(() => { const n = document.getElementById('notice').getBoundingClientRect();
    return ['full-screen', 'level-down', 'level-up'].filter(id => { const b = document.getElementById(id).getBoundingClientRect();
      return b.width > 0 && !(b.right <= n.left || n.right <= b.left || b.bottom <= n.top || n.bottom <= b.top); }); })()`);
  check(!covered.length, `${name}: the notice covers no button (${covered.join(', ')})`);
  await press('#full-screen');
  await tab.waitFor('!document.fullscreenElement', 30, `${name}: full screen left by the button`);
  const line = await tab.waitFor("document.getElementById('status').getClientRects().length > 0 && " +
    "document.getElementById('status').textContent", 10);
  check(line.includes('not saved'), `${name}: out of full screen the line still says it: ${JSON.stringify(line)}`);
  return g;
}

browserCase('a finger leaves full screen, and a failed save is told in it', { needs: ['touch', 'ratio'] },
  async ({ site, launch }) => {
    const browser = await launch({ mobile: true });
    const tab = await tabOn(browser, site, [844, 390, 3], true);
    for (const [width, height] of [[844, 390], [390, 844]]) {
      await visit(tab, site.url, [width, height, 3], true);
      const name = `${width} x ${height}`;
      const g = await fullScreenByHand(tab, name, selector => tab.tapOn(selector));
      check(apart(g.b, g.f), `${name}: the button is off the field (${JSON.stringify(g.b)}, field ${JSON.stringify(g.f)})`);
    }
  });

browserCase('a click leaves full screen, and a failed save is told in it', {}, async ({ site, launch }) => {
  const browser = await launch();
  const tab = await openGame(browser, site.url, { width: 1000, height: 800 });
  await fullScreenByHand(tab, 'a desktop', selector => tab.clickOn(selector));
});

browserCase('after "Load a record" the page says what it now holds', {}, async ({ site, launch }) => {
  // A short record file: the best at byte 40, the play count at 44, as the desktop game writes them.
  const file = path.join(site.work, 'layout-loaded.record');
  const bytes = Buffer.alloc(48);
  bytes.writeInt32LE(4000000, 40);
  bytes.writeInt32LE(7, 44);
  fs.writeFileSync(file, bytes);
  const browser = await launch();
  const tab = await openGame(browser, site.url, { width: 1000, height: 800 });
  await tab.eval('window.oldPage = true, window.confirm = () => true, true');
  await tab.chooseFile('#record-file', file);
  const line = await tab.waitFor(`!window.oldPage && ${RUNNING} && document.getElementById('status').textContent`, 120,
    'the page again, with the loaded record');
  check(line.includes('best 4000000, 7 plays'), `after the load the line says ${JSON.stringify(line)}`);
  await tab.reload();
  const again = await tab.eval("document.getElementById('status').textContent");
  check(!again.includes('7 plays'), `the next visit says it no more: ${JSON.stringify(again)}`);
});
