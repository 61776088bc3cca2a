// The page around the game: sizes the field to the window, fetches and checks
// the program and its data, tells the player what is going on, and hands the
// game (purumokka.js, whose own part of the page is pre.js) what it asks for.
// What the page and the program share is listed in src/web/README.md.
'use strict';

var canvas = document.getElementById('canvas');
var room = document.getElementById('room');
var statusLine = document.getElementById('status');
var stopped = false;
// The program this page runs: purumokka, or the benchmark's (bench.html).
var program = document.currentScript.dataset.program || 'purumokka';

// The status line: the record's state, which stays until it changes, and the
// pause, which comes and goes; loading and fatal problems stand alone.
var lastingNote = '';  // where the page had to fall back
var keepingNote = '';  // the browser may evict the record
var recordNote = '';  // the last problem, until a save is stored
var pauseNote = '';
var heldNote = '';  // what a loaded record holds, for a while after it is loaded
function showStatus() {
  if (!stopped) statusLine.textContent = [lastingNote, keepingNote, recordNote, heldNote, pauseNote].filter(Boolean).join(' ');
}
function say(text) { statusLine.textContent = text; }
// Where the line is not shown (full screen), a problem shows over the field
// for a while; the line still holds it when it shows again.
var noticeLine = document.getElementById('notice');
var noticeTimer = 0;
function notice(text) {
  clearTimeout(noticeTimer);
  noticeLine.textContent = text;
  noticeLine.hidden = !text || statusLine.getClientRects().length > 0;
  if (!noticeLine.hidden) noticeTimer = setTimeout(function () { noticeLine.hidden = true; }, 6000);
}
// The page cannot run the game: the reason, in place of the field.
function cannotRun(text) {
  if (stopped) return;
  stopped = true;
  canvas.style.display = 'none';
  document.body.classList.add('stopped');
  say(text);
}

// Anything that fails while the game starts says so on the status line,
// a promise that nothing else catches among it.
window.addEventListener('error', function (e) {
  if (!Module.running) cannotRun('プルモッカ！ could not start: ' + e.message);
});
window.addEventListener('unhandledrejection', function (e) {
  var why = e.reason && e.reason.message || String(e.reason);
  if (!Module.running) cannotRun('プルモッカ！ could not start: ' + why + '. Reload the page to try again.');
  else console.error('purumokka: ' + why);
});

// The only scripts this page hands the browser to run are its own. Where a
// Content-Security-Policy requires Trusted Types, their addresses go through
// a policy of the page's own, which lets nothing else through.
var OWN_SCRIPTS = /^(?:purumokka(?:_bench)?\.js|sw\.js)\?v=[0-9a-f]+$|^record_keeper\.js$/;
var scriptUrl = (function () {
  function own(url) {
    if (!OWN_SCRIPTS.test(url)) throw new TypeError(url + ' is not a script of this page');
    return url;
  }
  if (!window.trustedTypes || !trustedTypes.createPolicy) return own;
  var policy;
  try {
    policy = trustedTypes.createPolicy('purumokka', { createScriptURL: own });
  } catch (e) {
    return function () {
      throw new Error('this page\'s Content-Security-Policy lets it run no script of its own ' +
                      '(its trusted-types list leaves out "purumokka")');
    };
  }
  return function (url) { return policy.createScriptURL(url); };
})();

// The field as large as the room allows, 4 : 3, centred; its canvas one pixel
// for each device pixel it covers (the game scales the field into it, sharp),
// placed on whole device pixels so that nothing is resampled. The room can
// lie on fractions of a device pixel: the canvas takes only the whole device
// pixels inside it, so that the room never cuts off its last row.
// Where the canvas starts along one side of its room, in device pixels:
// centred to within a CSS pixel, on a whole CSS pixel where one is that near,
// as the browser gives the pointer in whole CSS pixels.
function placed(start, room, size, ratio) {
  var centre = start + Math.floor((room - size) / 2), best = centre;
  var apart = function (k) { return Math.abs(k / ratio - Math.round(k / ratio)); };
  var reach = Math.ceil(ratio) - 1;
  for (var k = Math.max(start, centre - reach); k <= Math.min(start + room - size, centre + reach); k++) {
    var better = apart(k) < apart(best) - 1e-6 ||
                 (apart(k) < apart(best) + 1e-6 && Math.abs(k - centre) < Math.abs(best - centre));
    if (better && Math.abs(k - centre) < ratio) best = k;
  }
  return best;
}
function fit() {
  var ratio = window.devicePixelRatio || 1;
  var box = room.getBoundingClientRect();
  var x0 = Math.ceil(box.left * ratio - 0.01), x1 = Math.floor(box.right * ratio + 0.01);
  var y0 = Math.ceil(box.top * ratio - 0.01), y1 = Math.floor(box.bottom * ratio + 0.01);
  var roomW = Math.max(1, x1 - x0), roomH = Math.max(1, y1 - y0);
  var w = roomW, h = roomH;
  if (roomW * 600 >= roomH * 800) w = Math.max(4, Math.floor(roomH * 800 / 600));
  else h = Math.max(3, Math.floor(roomW * 600 / 800));
  w = Math.min(w, Math.max(4, roomW));
  h = Math.min(h, Math.max(3, roomH));
  canvas.style.width = (w / ratio) + 'px';
  canvas.style.height = (h / ratio) + 'px';
  canvas.style.left = (placed(x0, roomW, w, ratio) / ratio - box.left) + 'px';
  canvas.style.top = (placed(y0, roomH, h, ratio) / ratio - box.top) + 'px';
  // The game takes this size for its window at its next frame (src/platform/display_web.cpp).
  Module.canvasPixels = [w, h];
}
window.addEventListener('resize', fit);
// The room also changes with no change of the window: full screen, ← → shown.
if (window.ResizeObserver) new ResizeObserver(fit).observe(room);
window.addEventListener('orientationchange', fit);
// A change of the device-pixel ratio alone (zoom, another monitor) need not resize the window.
(function followRatio() {
  if (!window.matchMedia) return;
  var query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
  var again = function () { fit(); followRatio(); };
  if (query.addEventListener) query.addEventListener('change', again, { once: true });
})();

// A finger taps, a mouse clicks: the page words what it asks for the screen
// it is on, a touch screen (or one a finger has touched) or not.
var touched = false;
var coarse = window.matchMedia ? window.matchMedia('(pointer: coarse)') : null;
function isTouch() { return touched || !!(coarse && coarse.matches); }
function followTouch() {
  document.body.classList.toggle('touch', isTouch());
  if (Module) pausedLine();
}
followTouch();
if (coarse && coarse.addEventListener) coarse.addEventListener('change', followTouch);
function pausedLine() {
  if (stopped || !Module.running) return;
  var press = isTouch() ? 'Tap' : 'Click';
  pauseNote = Module._purumokka_paused && Module._purumokka_paused() ? 'Paused. ' + press + ' the field to play on.'
            : Module.hasFocus() ? '' : press + ' the field to play.';
  showStatus();
}
// The game's input handler keeps a press on the field from focusing it, as
// a click would: the page does it, and the game goes on.
canvas.addEventListener('pointerdown', function () { canvas.focus(); });
canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
['focus', 'blur'].forEach(function (kind) {
  canvas.addEventListener(kind, pausedLine);
  window.addEventListener(kind, pausedLine);
});
document.addEventListener('visibilitychange', pausedLine);
// The browser's own keys stay the browser's: reload, and Tab to leave the
// field. They never reach the game's handler, which would swallow them.
window.addEventListener('keydown', function (e) {
  var reload = e.key === 'F5' || ((e.ctrlKey || e.metaKey) && (e.key === 'r' || e.key === 'R'));
  if (reload || e.key === 'Tab') e.stopImmediatePropagation();
}, true);

// The page's own buttons leave the focus on the field: a press neither
// pauses a play nor changes the line the buttons share.
Array.prototype.forEach.call(document.querySelectorAll('#tools button'), function (button) {
  button.addEventListener('mousedown', function (e) { e.preventDefault(); });
});

// Full screen: the whole page, whose room is then the screen (the lines of
// text hidden), so fit() puts the field between black bands as F11 does on
// the desktop. Escape, the browser's own key, leaves it, and so does the
// button, which stays on the screen for a finger (a phone has no Escape).
var fullScreenButton = document.getElementById('full-screen');
function fullScreenElement() { return document.fullscreenElement || document.webkitFullscreenElement || null; }
function showFullScreen() {
  var full = !!fullScreenElement();
  document.body.classList.toggle('full', full);
  fullScreenButton.textContent = full ? 'Leave full screen' : 'Full screen';
  fit();
  if (!full) notice('');
}
if (document.fullscreenEnabled || document.webkitFullscreenEnabled) {
  fullScreenButton.hidden = false;
  fullScreenButton.addEventListener('click', function () {
    var page = document.documentElement;
    if (fullScreenElement()) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
      return;
    }
    var asked = (page.requestFullscreen || page.webkitRequestFullscreen).call(page, { navigationUI: 'hide' });
    Promise.resolve(asked).then(function () {
      // A phone turns to the field's shape where it lets a page ask.
      if (screen.orientation && screen.orientation.lock) screen.orientation.lock('landscape').catch(function () {});
      canvas.focus();
    }, function (e) { console.warn('purumokka: full screen refused: ' + e); });
  });
  document.addEventListener('fullscreenchange', showFullScreen);
  document.addEventListener('webkitfullscreenchange', showFullScreen);
}

// ← and → for a finger: each press is a key press on the field, as the
// keyboard's, so the game changes the level once per press.
document.addEventListener('pointerdown', function (e) {
  if (e.pointerType === 'touch' && !touched) {
    touched = true;
    followTouch();
  }
}, true);
function levelButton(id, key, keyCode) {
  var button = document.getElementById(id);
  var down = false;
  function send(kind) {
    canvas.dispatchEvent(new KeyboardEvent(kind, {
      key: key, code: key, keyCode: keyCode, which: keyCode, bubbles: true, cancelable: true }));
  }
  function release() {
    if (!down) return;
    down = false;
    send('keyup');
  }
  button.addEventListener('pointerdown', function (e) {
    e.preventDefault();  // the field keeps the focus, so a play does not pause
    if (button.setPointerCapture) button.setPointerCapture(e.pointerId);
    release();
    down = true;
    canvas.focus();
    send('keydown');
  });
  ['pointerup', 'pointercancel', 'lostpointercapture'].forEach(function (kind) {
    button.addEventListener(kind, release);
  });
  button.addEventListener('contextmenu', function (e) { e.preventDefault(); });
}
levelButton('level-down', 'ArrowLeft', 37);
levelButton('level-up', 'ArrowRight', 39);

// Reads a response's body, telling how much has come; resolves to its bytes.
function readWithProgress(response, onBytes) {
  if (!response.body || !response.body.getReader) {
    return response.arrayBuffer().then(function (b) { onBytes(b.byteLength); return b; });
  }
  var reader = response.body.getReader();
  var parts = [], got = 0;
  function next() {
    return reader.read().then(function (step) {
      if (step.done) {
        var all = new Uint8Array(got), at = 0;
        parts.forEach(function (p) { all.set(p, at); at += p.byteLength; });
        return all.buffer;
      }
      parts.push(step.value);
      got += step.value.byteLength;
      onBytes(got);
      return next();
    });
  }
  return next();
}

// An address of build.json that no cache has seen: a zip's pinned dates make
// a changed file look unchanged to a revalidation, and a CDN keys on the
// address.
function freshBuildJson() { return 'build.json?fresh=' + Date.now() + '-' + Math.random().toString(36).slice(2); }

function hex(buffer) {
  return Array.prototype.map.call(new Uint8Array(buffer), function (b) {
    return ('0' + b.toString(16)).slice(-2);
  }).join('');
}

// The program and its data, fetched here with one progress line, and each
// checked against the size and SHA-256 the build wrote into build.json (the
// digest where the browser offers it: a secure context). build.json comes
// from the service worker's cache where that served the page; otherwise from
// the server itself, never a cache between.
function fetchGameFiles() {
  var kept = navigator.serviceWorker && navigator.serviceWorker.controller;
  var asked = kept ? fetch('build.json') : fetch(freshBuildJson(), { cache: 'no-store' });
  return asked.then(function (r) {
    if (!r.ok) throw new Error('build.json: ' + r.status + ' ' + r.statusText);
    return r.json();
  }).then(function (build) {
    Module.build = build;
    registerTheWorker();
    var names = [program + '.wasm', program + '.data'];
    var total = names.reduce(function (sum, n) { return sum + build.files[n].size; }, 0);
    var got = {};
    function progress() {
      var sum = names.reduce(function (s, n) { return s + (got[n] || 0); }, 0);
      if (!Module.running && !stopped) say('Loading… ' + Math.min(100, Math.floor(100 * sum / total)) + ' %');
    }
    return Promise.all(names.map(function (name) {
      var want = build.files[name];
      return fetch(name + '?v=' + build.version).then(function (r) {
        if (!r.ok) throw new Error(name + ': ' + r.status + ' ' + r.statusText);
        return readWithProgress(r, function (n) { got[name] = n; progress(); });
      }).then(function (bytes) {
        if (bytes.byteLength !== want.size) {
          throw new Error(name + ' came with ' + bytes.byteLength + ' bytes, not ' + want.size);
        }
        if (!window.crypto || !crypto.subtle) return bytes;
        return crypto.subtle.digest('SHA-256', bytes).then(function (sum) {
          if (hex(sum) !== want.sha256) throw new Error(name + ' is damaged (its SHA-256 differs)');
          return bytes;
        });
      });
    })).then(function (files) {
      say('Starting…');
      return { wasm: files[0], data: files[1], names: names };
    });
  });
}

var Module = {
  canvas: canvas,
  scriptUrl: scriptUrl,
  // What pre.js has to say while the game starts (another tab holds its storage).
  startingSays: function (text) { if (!Module.running && !stopped) say(text); },
  running: false,
  // The program's own loading messages say nothing the page's progress does not.
  setStatus: function () {},
  // ?renderer=opengles2 or ?renderer=software: SDL's renderer chosen by hand,
  // as SDL_RENDER_DRIVER does on the desktop (bench/web_run measures both).
  // Otherwise the game takes WebGL only where it runs on a GPU.
  preRun: [function () {
    var asked = /[?&]renderer=(opengles2|software)(?:&|$)/.exec(location.search);
    if (asked) ENV.SDL_RENDER_DRIVER = asked[1];
  }],
  // Whether the field has the keyboard's focus: the game pauses a play
  // without it (src/kit/sdl/pause_web.cpp), and the status line says so.
  hasFocus: function () { return document.hasFocus() && document.activeElement === canvas; },
  // What the game says of itself (src/main/main_web.cpp).
  gameSays: function (what) {
    if (what === 'running') {
      Module.running = true;
      say('');
      offerTheRecord();
      sayWhatWasLoaded();
      canvas.focus();
      pausedLine();
    } else if (what === 'second copy') {
      cannotRun('プルモッカ！ is already open in another tab of this browser. ' +
                'Play there, or close it and reload this page.');
    } else if (what === 'failed') {
      cannotRun('プルモッカ！ could not start: ' + (Module.lastProblem || 'see the console.') +
                ' Reload the page to try again.');
    } else if (what === 'ended') {
      Module.running = false;
      say('The game has ended. Reload the page to play again.');
    }
  },
  // The record's state under the field: a problem stays until a save is
  // stored; a lasting note, as long as the page runs.
  recordSays: function (text, kind) {
    if (kind === 'lasting') lastingNote = text;
    else if (kind === 'keeping') keepingNote = text;
    else {
      recordNote = text;
      notice(text);
    }
    if (Module.recordUnreadable) offerFreshRecord();
    showStatus();
  },
  onAbort: function (why) {
    cannotRun(Module.running
        ? 'プルモッカ！ stopped (' + why + '). Reload the page to play on.'
        : 'プルモッカ！ could not start: a file of the game could not be loaded or run (' +
          why + '). Reload the page to try again.');
  },
};
fit();

// A record this browser cannot read is never saved over, so no run would
// save again: the player may set it aside (kept in a database of its own,
// not deleted) and start a new one.
var SET_ASIDE_DB = 'purumokka-set-aside';
function offerFreshRecord() {
  var button = document.getElementById('fresh');
  if (!button || !button.hidden) return;
  button.hidden = false;
  button.addEventListener('click', function () {
    if (!window.confirm('Set the record this browser cannot read aside, and start a new record? ' +
                        'The old one is kept in the browser, not deleted.')) return;
    setAside().then(function () { location.reload(); }, function (e) {
      Module.recordSays('It could not be set aside: ' + storageProblem(e), 'lasting');
    });
  });
}
function idb(request) {
  return new Promise(function (resolve, reject) {
    request.onsuccess = function () { resolve(request.result); };
    request.onerror = function () { reject(request.error); };
  });
}
function setAside() {
  var keep = indexedDB.open(SET_ASIDE_DB, 1);
  keep.onupgradeneeded = function () { keep.result.createObjectStore('records'); };
  return Promise.all([idb(keep), openRecordDb()]).then(function (dbs) {
    var kept = dbs[0], folder = dbs[1];
    var files = folder.transaction(RECORD_STORE).objectStore(RECORD_STORE);
    return Promise.all([idb(files.getAllKeys()), idb(files.getAll())]).then(function (all) {
      var when = new Date().toISOString();
      var tx = kept.transaction('records', 'readwrite');
      all[0].forEach(function (key, i) { tx.objectStore('records').put(all[1][i], when + ' ' + key); });
      return new Promise(function (resolve, reject) {
        tx.oncomplete = resolve;
        tx.onabort = function () { reject(tx.error); };
      });
    }).then(function () {
      var clear = folder.transaction(RECORD_STORE, 'readwrite');
      clear.objectStore(RECORD_STORE).clear();
      return new Promise(function (resolve, reject) {
        clear.oncomplete = resolve;
        clear.onabort = function () { reject(clear.error); };
      });
    }).then(function () { kept.close(); folder.close(); });
  });
}

// The record is the player's to carry: saved to a file, SCORE.プルモッカ！,
// byte for byte the desktop game's, and loaded from one (the desktop's, the
// Windows zip's, another browser's) in place of this browser's record.
function offerTheRecord() {
  var save = document.getElementById('save-record');
  var load = document.getElementById('load-record');
  var file = document.getElementById('record-file');
  save.hidden = false;
  load.hidden = false;
  save.addEventListener('click', function () {
    var keeper = Module.recordKeeper;
    if (!keeper.record) {
      Module.recordSays('This run keeps no record, so there is none to save.', 'problem');
      return;
    }
    var link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([keeper.bytes()], { type: 'application/octet-stream' }));
    link.download = keeper.record.path.split('/').pop();
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(link.href); }, 60000);
    canvas.focus();
  });
  load.addEventListener('click', function () {
    if (noRecordToReplace() || saveUnderWay()) return;
    file.value = '';
    file.click();
  });
  file.addEventListener('change', function () {
    if (!file.files.length || noRecordToReplace()) return;
    file.files[0].arrayBuffer().then(function (bytes) {
      loadRecord(recordFromFile(new Uint8Array(bytes), Module.recordKeeper.record.size));
    }, function (e) {
      Module.recordSays('The file could not be read (' + (e && e.message || e) + ').', 'problem');
    });
  });
}
// A record file read as the desktop game reads it: a short file fills the
// record from its start, bytes past its end are ignored, and a negative best
// or play count is 0.
function recordFromFile(file, size) {
  var bytes = new Uint8Array(size);
  bytes.set(file.subarray(0, size));
  var view = new DataView(bytes.buffer);
  view.setInt32(RECORD_BEST_BYTE, Math.max(0, view.getInt32(RECORD_BEST_BYTE, true)), true);
  view.setInt32(RECORD_COUNT_BYTE, Math.max(0, view.getInt32(RECORD_COUNT_BYTE, true)), true);
  return bytes;
}
// A run that keeps no record (this browser's cannot be read) has none to
// replace: the player sets it aside first.
function noRecordToReplace() {
  if (Module.recordKeeper.record) return false;
  Module.recordSays('This run keeps no record: set the one this browser cannot read aside first.', 'problem');
  return true;
}
// A save the keeper has not stored yet would land over the loaded record.
function saveUnderWay() {
  if (Module.recordKeeper.pending === 0) return false;
  Module.recordSays('A play is still being saved: load the record again in a moment.', 'problem');
  return true;
}
function describeRecord(bytes) {
  return 'best ' + recordInt(bytes, RECORD_BEST_BYTE) + ', ' + recordCount(bytes) + ' plays';
}
// After a record is loaded the page starts again with it, and says what it
// now holds.
function sayWhatWasLoaded() {
  var bytes = Module.recordKeeper && Module.recordKeeper.bytes();
  if (!history.state || !history.state.recordLoaded || !bytes) return;
  history.replaceState(null, '');
  heldNote = 'The record from the file is in place: ' + describeRecord(bytes) + '.';
  setTimeout(function () { heldNote = ''; showStatus(); }, 30000);
}
function loadRecord(loaded) {
  var keeper = Module.recordKeeper;
  if (saveUnderWay()) return;
  if (!window.confirm('Replace this browser\'s record (' + describeRecord(keeper.bytes()) + ') with the file\'s (' +
                      describeRecord(loaded) + ')? Save this browser\'s record to a file first to keep it.')) {
    canvas.focus();
    return;
  }
  if (saveUnderWay()) return;
  // The game's own saves would now store its old record over the loaded one.
  keeper.replaced = true;
  keeper.store.store(loaded, true).then(function (reply) {
    if (reply.saved) {
      history.replaceState({ recordLoaded: true }, '');
      location.reload();
      return;
    }
    keeper.replaced = false;
    Module.recordSays('The record was not loaded: ' + reply.failed + '.', 'problem');
  });
}

// After one visit the game starts with no network, and with nothing asked
// of the network before its first frame: the service worker keeps this
// version's files (sw.js). It needs a secure context (https, or this
// machine); elsewhere the page plays as it is, from the network.
var serviceWorkers = program === 'purumokka' && navigator.serviceWorker;
// The worker that served this page, where one did.
var servedBy = serviceWorkers && serviceWorkers.controller;

// The first visit registers the worker as soon as the version is known: it
// keeps the program's script as it passes, and the program and data go into
// its cache as fetched and checked here, so that nothing is fetched twice.
var registered = Promise.resolve(null);
function registerTheWorker() {
  if (!serviceWorkers || servedBy) return;
  registered = serviceWorkers.register(scriptUrl('sw.js?v=' + encodeURIComponent(Module.build.version)))
      .catch(function (e) {
        console.warn('purumokka: the page cannot be kept for playing offline: ' + e);
        return null;
      });
}
// The program's script waits for the worker to take the page (it installs
// while the program and data come, which take longer on any slow network),
// so that the script passes by it, and is fetched once; never for long.
var WORKER_WAIT_SECONDS = 10;
function workerTakesThePage() {
  return registered.then(function (registration) {
    // A worker active already takes no page it did not serve (a hard reload).
    var first = registration && !(registration.active && registration.active.state === 'activated');
    if (!first || serviceWorkers.controller) return null;
    return new Promise(function (resolve) {
      var worker = registration.installing || registration.waiting || registration.active;
      setTimeout(resolve, WORKER_WAIT_SECONDS * 1000);
      serviceWorkers.addEventListener('controllerchange', resolve);
      if (worker) worker.addEventListener('statechange', function () { if (worker.state === 'redundant') resolve(); });
    });
  });
}
function keepThePageOffline(files) {
  if (!serviceWorkers) return;
  if (servedBy) {
    takeANewVersion();
    return;
  }
  var version = Module.build.version;
  var kept = window.caches ? caches.open('purumokka-' + version).then(function (cache) {
    return Promise.all(files.names.map(function (name, i) {
      return cache.put(name + '?v=' + version, new Response(i === 0 ? files.wasm : files.data, {
        headers: { 'Content-Type': i === 0 ? 'application/wasm' : 'application/octet-stream' } }));
    }));
  }) : Promise.resolve();
  kept.catch(function (e) {
    console.warn('purumokka: the program is not kept as fetched, the service worker fetches it again: ' + e);
  }).then(function () {
    return serviceWorkers.ready;
  }).then(function (registration) {
    if (registration.active) registration.active.postMessage('keep the program');
  });
}

// A visit the service worker served from its cache asks the server itself,
// beside the game, whether there is a new version. Its worker fills its own
// cache meanwhile; once no play is on and every save is stored, it takes
// over, drops the old version's cache, and the page loads again as the new
// version. Another tab's page taking a new version over reloads this one the
// same way.
function takeANewVersion() {
  serviceWorkers.addEventListener('controllerchange', function () {
    whenNoPlayIsOn(function () { location.reload(); });
  });
  fetch(freshBuildJson(), { cache: 'no-store' }).then(function (r) {
    return r.ok ? r.json() : null;
  }).then(function (latest) {
    if (!latest || latest.version === Module.build.version) return;
    return serviceWorkers.register(scriptUrl('sw.js?v=' + encodeURIComponent(latest.version))).then(installed)
        .then(function (worker) {
          whenNoPlayIsOn(function () { worker.postMessage('take over'); });
        });
  }).catch(function (e) {
    // Offline, or the server has no page now: this version plays on.
    console.warn('purumokka: no new version taken: ' + (e && e.message || e));
  });
}
// The registration's new worker once it holds its version's files.
function installed(registration) {
  return new Promise(function (resolve, reject) {
    var worker = registration.installing || registration.waiting;
    if (!worker) {
      reject(new Error('the new version\'s service worker did not install'));
      return;
    }
    function check() {
      if (worker.state === 'installed' || worker.state === 'activated') resolve(worker);
      else if (worker.state === 'redundant') reject(new Error('the new version\'s files could not all be fetched'));
    }
    worker.addEventListener('statechange', check);
    check();
  });
}
function whenNoPlayIsOn(then) {
  var PLAY = 1;
  var keeper = Module.recordKeeper;
  var busy = Module.running && ((Module._purumokka_phase && Module._purumokka_phase() === PLAY) ||
                                (keeper && keeper.pending > 0));
  if (busy) setTimeout(function () { whenNoPlayIsOn(then); }, 500);
  else then();
}

// The program's script, run once the program and its data are here.
function runTheProgram() {
  return new Promise(function (resolve, reject) {
    var script = document.createElement('script');
    script.src = scriptUrl(program + '.js?v=' + Module.build.version);
    script.onload = resolve;
    script.onerror = function () { reject(new Error(program + '.js could not be loaded')); };
    document.body.appendChild(script);
  });
}

if (location.protocol === 'file:') {
  cannotRun('プルモッカ！ must be served by a web server: a browser does not run it from a file. ' +
            'In the folder of index.html, run: python3 -m http.server 8000 — then open ' +
            'http://localhost:8000/ (README.txt tells more).');
} else if (typeof WebAssembly !== 'object' || typeof fetch !== 'function') {
  cannotRun('This browser cannot run プルモッカ！: it has no WebAssembly. ' +
            'A current Firefox, Chrome, Edge or Safari can.');
} else {
  fetchGameFiles().catch(function (e) {
    throw new Error('a file of the game could not be loaded (' + (e && e.message || e) + ')');
  }).then(function (files) {
    Module.getPreloadedPackage = function () { return files.data; };
    Module.instantiateWasm = function (imports, done) {
      WebAssembly.instantiate(files.wasm, imports).then(function (made) {
        done(made.instance, made.module);
      }, function (e) { cannotRun('プルモッカ！ could not start: its program would not run (' + e + ').'); });
      return {};
    };
    return workerTakesThePage().then(runTheProgram).then(function () { keepThePageOffline(files); });
  }).catch(function (e) {
    cannotRun('プルモッカ！ could not start: ' + (e && e.message || e) + '. Reload the page to try again.');
  });
}
