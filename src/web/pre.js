// The page's side of the game, run before it starts: one copy per browser
// profile, the record's folder loaded from the browser's storage, and the
// record keeper that stores it. Emscripten puts this inside the program's
// own script, beside FS and IDBFS.

// Where the record lives: a folder backed by IndexedDB (Emscripten's IDBFS,
// one database named after the folder, each file one value under its path).
var RECORD_FOLDER = '/SYSTEM';

// The messages the game writes on standard error go to the console, and the
// player sees the last one under the field.
Module.printErr = function (text) {
  console.error(text);
  var m = /^purumokka: (.*)$/.exec(text);
  if (m) {
    Module.lastProblem = m[1];
    var line = document.getElementById('status');
    if (line && Module.running) line.textContent = m[1];
  }
};

// A second tab must not play against the same record: the first one holds a
// Web Lock as long as it is open, and the browser lets go of it when the tab
// closes. Where there are no Web Locks (a page not served from https or from
// this machine), the game plays and says it cannot check.
function takeOneCopyLock(then) {
  function unavailable(why) {
    Module.oneCopy = 'unavailable';
    Module.oneCopyProblem = why;
    then();
  }
  if (!navigator.locks) {
    unavailable('this browser offers no Web Locks here');
    return;
  }
  navigator.locks.request('purumokka', { ifAvailable: true }, function (lock) {
    Module.oneCopy = lock ? 'taken' : 'held';
    then();
    return lock ? new Promise(function () {}) : null;  // held until the tab closes
  }).catch(function (e) { unavailable('the Web Lock failed: ' + e); });
}

// The record's folder, read from the browser's storage before the title
// shows. The page never writes it from here: the keeper does. A record that
// cannot be read (an error, or no answer in a minute) must not be saved over:
// the game is told (main_web.cpp), and plays without saving.
var RECORD_READ_SECONDS = 60;
function loadRecordFolder(then) {
  var done = false;
  function finish(err) {
    if (done) return;
    done = true;
    if (err) Module.recordUnreadable = String(err);
    then();
  }
  setTimeout(function () { finish('the browser\'s storage gave no answer'); }, RECORD_READ_SECONDS * 1000);
  try {
    FS.mkdir(RECORD_FOLDER);
    FS.mount(IDBFS, {}, RECORD_FOLDER);
    FS.syncfs(true, function (err) { finish(err || null); });
  } catch (e) {
    finish(e);
  }
}

Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  addRunDependency('one copy');
  takeOneCopyLock(function () {
    if (Module.oneCopy === 'held') {
      removeRunDependency('one copy');  // the game ends at once, touching nothing
      return;
    }
    loadRecordFolder(function () { removeRunDependency('one copy'); });
  });
});

// The record keeper: a Web Worker (record_keeper.js) holds a copy of the
// record and stores it whole, in one transaction, at each save, so no frame
// waits for the browser's storage and a tab closed mid-save keeps the old
// record or the new one, never a mix. The game's writer
// (src/record/record_writer_web.cpp) hands it the integers each play changes
// and the word to save.
var FILE_MODE = 0x81a4;  // a regular file, rw-r--r--, as IDBFS keeps it
Module.recordKeeper = {
  pending: 0,  // saves asked for and not yet stored
  problems: [],
  broken: false,  // the worker could not run: the page stores each save itself
  start: function (path, at, size) {
    var keeper = this;
    keeper.path = path;
    keeper.at = at;
    keeper.size = size;
    keeper.worker = new Worker('record_keeper.js');
    keeper.worker.onmessage = function (e) {
      keeper.pending = Math.max(0, keeper.pending - 1);
      if (e.data.failed) keeper.problems.push(e.data.failed);
      if (e.data.saved && Module.onRecordSaved) Module.onRecordSaved();
    };
    keeper.worker.onerror = function (e) {
      keeper.problems.push('the record keeper stopped (' + (e.message || 'record_keeper.js') +
                           '); the page stores the record itself, which may hold up its frames');
      keeper.broken = true;
      if (keeper.pending > 0) keeper.storeFromPage();
      keeper.pending = 0;
      e.preventDefault();
    };
    var bytes = HEAPU8.slice(at, at + size);
    keeper.worker.postMessage({ start: { folder: RECORD_FOLDER, path: path, bytes: bytes.buffer } },
                              [bytes.buffer]);
  },
  change: function (pairs) {
    if (!this.broken) this.worker.postMessage({ change: pairs });
  },
  save: function () {
    if (this.broken) {
      this.storeFromPage();
      return;
    }
    this.pending++;
    this.worker.postMessage({ save: true });
  },
  takeProblems: function () {
    var problems = this.problems;
    this.problems = [];
    return problems;
  },
  // The game's own copy, stored from the page through IDBFS's connection:
  // the same value the keeper stores, in one transaction of its own.
  storeFromPage: function () {
    var keeper = this;
    var db = IDBFS.dbs[RECORD_FOLDER];
    try {
      var tx = db.transaction(['FILE_DATA'], 'readwrite', { durability: 'strict' });
      tx.objectStore('FILE_DATA').put(
          { timestamp: new Date(), mode: FILE_MODE, contents: HEAPU8.slice(keeper.at, keeper.at + keeper.size) },
          keeper.path);
      tx.onabort = function () {
        keeper.problems.push('the browser would not store it (' + (tx.error || 'aborted') + ')');
      };
    } catch (e) {
      keeper.problems.push('the browser would not store it (' + e + ')');
    }
  },
  // The page is going away with a save not yet stored: store it from here,
  // which the browser may still let finish. The keeper's copy is the same
  // (each play's result and its save are handed over in one step), so
  // whichever lands last, the record is whole and new.
  storeNow: function () {
    if (this.worker && this.pending > 0) this.storeFromPage();
  },
};
addEventListener('pagehide', function () { Module.recordKeeper.storeNow(); });
document.addEventListener('visibilitychange', function () {
  if (document.hidden) Module.recordKeeper.storeNow();
});
