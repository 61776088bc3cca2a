// What the cases do with the game: the page tells how far the game is
// (Module._purumokka_steps, _phase, _play_no: src/main/main_web.cpp).
export const TITLE = 0, PLAY = 1, RESULT = 2;

export const status = tab => tab.eval("document.getElementById('status').textContent");
export const steps = tab => tab.eval('Module._purumokka_steps()');
export const phase = tab => tab.eval('Module._purumokka_phase()');

export const RUNNING = "typeof Module == 'object' && Module.running === true";

/** Opens the page and waits until the game runs or the page says why not. */
export async function openGame(browser, url, options = {}) {
  const tab = await browser.open(url, options);
  await tab.waitFor("typeof Module == 'object' && (Module.running || " +
    "!!document.getElementById('status').textContent.match(/already open|could not/))", 120, 'the game to start');
  return tab;
}

export async function startPlaying(tab) {
  await tab.focus('#canvas');
  await tab.waitFor('Module._purumokka_steps() > 0', 60, 'the game to step');
}

/** Where the field's point (x, y) is on the page. */
export async function fieldPoint(tab, x, y) {
  const box = await tab.box('#canvas');
  return [box.x + x * box.width / 800, box.y + y * box.height / 600];
}

export async function moveTo(tab, x, y) {
  await tab.move(...await fieldPoint(tab, x, y));
}

/** Starts a play and ends it in the dots' corner; returns the play's number. */
export async function hitAtOnce(tab) {
  await startPlaying(tab);
  await moveTo(tab, 400, 500);
  await tab.key('Return');
  await tab.waitFor(`Module._purumokka_phase() == ${PLAY}`);
  const number = await tab.eval('Module._purumokka_play_no()');
  await moveTo(tab, 2, 2);  // the corner the dots burst out of
  await tab.waitFor(`Module._purumokka_phase() == ${RESULT}`, 120, 'a hit');
  return number;
}

/** On the result screen: Return once the gate is open, and the next play ended in the dots' corner. */
export async function retryAndHit(tab) {
  await tab.waitFor('Module._purumokka_steps() > Module._purumokka_phase_changed_at() + 256', 60);
  await moveTo(tab, 400, 500);
  await tab.key('Return');
  await tab.waitFor(`Module._purumokka_phase() == ${PLAY}`);
  await moveTo(tab, 2, 2);
  await tab.waitFor(`Module._purumokka_phase() == ${RESULT}`, 120, 'a hit');
}

/** Waits until no tab of the browser holds the game's Web Lock. */
export async function waitLockFree(tab, seconds = 60) {
  await tab.waitFor("navigator.locks.query().then(q => !q.held.some(l => l.name == 'purumokka'))", seconds,
    'the game\'s lock let go');
}

/** Loads the page anew in `tab` at a viewport, set before it loads, once the game it showed let go of its lock. */
export async function loadIn(tab, url, [width, height, ratio]) {
  await tab.goto(new URL('build.json', url).href);
  await waitLockFree(tab);
  await tab.setViewport(width, height, ratio);
  await tab.goto(url);
  await tab.waitFor(`location.href == ${JSON.stringify(url)} && typeof Module == 'object' && ` +
    "(Module.running === true || document.getElementById('status').textContent.includes('could not'))", 120,
  'the game to start or say why not');
}

// Counts the red and white pixels of a screenshot, every `every`th in each direction.
export function colours(shot, every = 1) {
  let reds = 0, whites = 0;
  for (let y = 0; y < shot.height; y += every) {
    for (let x = 0; x < shot.width; x += every) {
      const [r, g, b] = shot.at(x, y);
      if (r > 120 && r > g + 40 && r > b + 40) reds++;
      if (r > 220 && g > 220 && b > 220) whites++;
    }
  }
  return { reds, whites };
}

/** Where the white pixels of the field lie, as fractions of its width and height (a screenshot,
 * so that the WebGL path is read as the 2D one). */
export async function whiteExtent(tab) {
  const shot = await tab.screenshot('#canvas');
  let minX = 1, maxX = 0, minY = 1, maxY = 0, n = 0;
  const step = Math.max(1, Math.floor(shot.width / 400));
  for (let y = 0; y < shot.height; y += step) {
    for (let x = 0; x < shot.width; x += step) {
      const [r, g, b] = shot.at(x, y);
      if (r > 200 && g > 200 && b > 200) {
        n++;
        minX = Math.min(minX, x / shot.width); maxX = Math.max(maxX, x / shot.width);
        minY = Math.min(minY, y / shot.height); maxY = Math.max(maxY, y / shot.height);
      }
    }
  }
  return { n, minX, maxX, minY, maxY };
}

export const GEOMETRY = `(() => {
  const r = canvas.getBoundingClientRect(), c = document.getElementById('controls').getBoundingClientRect();
  return {x: r.x, y: r.y, w: r.width, h: r.height, bw: canvas.width, bh: canvas.height,
          vw: innerWidth, vh: innerHeight, ratio: devicePixelRatio, controlsBottom: c.bottom,
          scrollW: document.documentElement.scrollWidth, scrollH: document.documentElement.scrollHeight};
})()`;

/** The page's geometry once it stops changing (the game takes a new canvas size at its next
 * frame; a window may grow in steps), read every half second for up to `seconds`. */
export async function settledGeometry(tab, seconds = 30) {
  let g = await tab.eval(GEOMETRY);
  for (const end = Date.now() + seconds * 1000; Date.now() < end;) {
    await new Promise(resolve => setTimeout(resolve, 500));
    const now = await tab.eval(GEOMETRY);
    if (JSON.stringify(now) === JSON.stringify(g)) break;
    g = now;
  }
  return g;
}

/** Waits until the pudding is within `near` field pixels of (x, y); returns where it is. */
export function puddingAt(tab, x, y, near, seconds = 30) {
  return tab.waitFor(`Math.abs(Module._purumokka_player_x() - ${x}) <= ${near} && ` +
    `Math.abs(Module._purumokka_player_y() - ${y}) <= ${near} && ` +
    '[Module._purumokka_player_x(), Module._purumokka_player_y()]', seconds, `the pudding at (${x}, ${y})`);
}
