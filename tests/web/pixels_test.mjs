// The field's pixels on SDL's WebGL renderer, the path the page takes where
// WebGL runs on a GPU: WebKit takes it by itself (it reports an "Apple GPU",
// as every iPhone does); Chromium and Firefox are asked for it by hand, as
// they have none here. Read from screenshots, as a player sees them.
import fs from 'node:fs';
import path from 'node:path';
import { ENGINES, browserCase, check } from './harness.mjs';
import { TITLE, colours, loadIn, moveTo, puddingAt, settledGeometry, startPlaying } from './game.mjs';

const ON_WEBGL = "!!(canvas.getContext('webgl2') || canvas.getContext('webgl'))";

// The game's scaler's taps (src/kit/scaler.cpp, FrameScaler::Taps): for each
// shown column, the field's column it comes from and the weight (of 1) of the
// next one; 0 where it is a copy.
function taps(frameSize, shownSize, whole) {
  const out = [];
  const upSize = whole * frameSize, den = 2 * shownSize;
  for (let c = 0; c < shownSize; c++) {
    const num = (2 * c + 1) * upSize - shownSize;
    const left = Math.floor(num / den), rest = num % den;
    let from = Math.floor(left / whole), weight = 0;
    if (!(rest === 0 || left + 1 >= upSize || Math.floor((left + 1) / whole) === from)) {
      weight = rest / den;
      if (Math.round(weight * 65536) === 65536) { from++; weight = 0; }
    }
    out.push({ from, weight });
  }
  return out;
}

const differ = (a, b, by) => a.some((v, i) => Math.abs(v - b[i]) > by);

// Every field pixel an even `whole` × `whole` block: the blocks that are not.
function unevenBlocks(shot, whole) {
  let uneven = 0, blocks = 0;
  for (let y = 0; y + whole <= shot.height; y += whole) {
    for (let x = 0; x + whole <= shot.width; x += whole) {
      blocks++;
      const first = shot.at(x, y);
      let even = true;
      for (let dy = 0; dy < whole && even; dy++) {
        for (let dx = 0; dx < whole && even; dx++) even = !differ(shot.at(x + dx, y + dy), first, 1);
      }
      if (!even) uneven++;
    }
  }
  return { uneven, blocks };
}

// Sharp bilinear: a shown column is the field's column it copies, or the
// blend of two neighbours by the scaler's weight. Along each row that copies
// one field row, the field's columns are read off the copies, the rest
// worked out from one blend each, and every other blend checked against them:
// neither the nearest's copies nor plain bilinear's blends fit where the
// picture changes.
function sharpBilinear(shot) {
  const whole = Math.max(Math.ceil(shot.width / 800), Math.ceil(shot.height / 600));
  const columns = taps(800, shot.width, whole), rows = taps(600, shot.height, whole);
  let copied = 0, unlike = 0, blends = 0, fitting = 0;
  for (let y = 0; y < shot.height; y++) {
    if (rows[y].weight) continue;
    const field = new Array(801);
    for (let x = 0; x < shot.width; x++) {
      if (columns[x].weight) continue;
      const colour = shot.at(x, y), seen = field[columns[x].from];
      copied++;
      if (!seen) field[columns[x].from] = colour;
      else if (differ(seen, colour, 2)) unlike++;
    }
    const used = new Set();
    for (let x = 0; x < shot.width; x++) {
      const { from, weight: w } = columns[x];
      if (!w || !field[from] || field[from + 1] || w < 0.2) continue;
      field[from + 1] = shot.at(x, y).map((v, i) => (v - (1 - w) * field[from][i]) / w);
      used.add(x);
    }
    for (let x = 0; x < shot.width; x++) {
      const { from, weight: w } = columns[x];
      const a = field[from], b = field[from + 1];
      if (!w || used.has(x) || !a || !b || !differ(a, b, 40)) continue;
      blends++;
      if (!differ(shot.at(x, y), a.map((v, i) => (1 - w) * v + w * b[i]), 6)) fitting++;
    }
  }
  return { whole, copied, unlike, blends, fitting };
}

browserCase("the WebGL path's pixels", {}, async ({ site, launch, engine, t }) => {
  const byItself = ENGINES[engine].can.has('webgl-by-default');
  const url = site.url + (byItself ? '' : '?renderer=opengles2');
  // Firefox keeps WebGL from a machine without a GPU unless told.
  const tab = await (await launch({ prefs: { 'webgl.force-enabled': true } })).open(new URL('build.json', url).href);
  // A viewport where the field is twice its size, and one where it is not a whole multiple.
  for (const [width, height] of [[1600, 1300], [1000, 800]]) {
    const name = `${width} x ${height}`;
    await loadIn(tab, url, [width, height, 1]);
    if (!byItself && !await tab.eval("!!document.createElement('canvas').getContext('webgl')")) {
      t.skip(`${engine} has no WebGL on this machine`);
      return;
    }
    check(await tab.eval('Module.running') === true && await tab.eval(ON_WEBGL),
      `${name}: the page runs on SDL's WebGL renderer${byItself ? ', taken by itself' : ''}`);
    await startPlaying(tab);
    await tab.waitFor('Module._purumokka_steps() > 300', 120, 'the title opaque');
    const g = await settledGeometry(tab);
    const shot = await tab.screenshot('#canvas');
    fs.writeFileSync(path.join(site.keep, `webgl-${engine}-${width}.png`), shot.png);
    check(shot.width === g.bw && shot.height === g.bh, `${name}: the screenshot is the canvas's ${g.bw} x ${g.bh}`);
    const { reds, whites } = colours(shot, 4);
    check(reds > 30 && whites > 30, `${name}: on WebGL the title shows (${reds} red, ${whites} white samples)`);
    if (g.bw % 800 === 0 && g.bh % 600 === 0 && g.bw / 800 === g.bh / 600) {
      const whole = g.bw / 800;
      const { uneven, blocks } = unevenBlocks(shot, whole);
      check(whole === 2 && uneven === 0, `${name}: at ${whole} x every field pixel is an even block (${uneven} of ${blocks} are not)`);
    } else {
      const s = sharpBilinear(shot);
      check(s.copied > 100_000 && s.unlike <= s.copied / 1000,
        `${name}: at ${g.bw} x ${g.bh} the shown pixels copying one field pixel are alike (${s.unlike} of ${s.copied} not)`);
      check(s.blends > 200 && s.fitting >= 0.95 * s.blends,
        `${name}: the columns between two field columns blend them by the scaler's weights, sharp bilinear ` +
        `(${s.fitting} of ${s.blends} where they differ)`);
    }
    await moveTo(tab, 400, 300);
    await tab.key('Return');
    await tab.waitFor(`Module._purumokka_phase() != ${TITLE}`);
    for (const [x, y] of [[100, 500], [700, 100]]) {
      await moveTo(tab, x, y);
      await puddingAt(tab, x, y, 2 * 800 / g.w + 0.5);
    }
  }
});
