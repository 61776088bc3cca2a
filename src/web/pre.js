// The page's side of the game, run before it starts: one copy per browser
// profile, the record's folder loaded from the browser's storage, and the
// record keeper that stores it. Emscripten puts this inside the program's
// own script, after record_layout.js and record_store.js, beside FS.

// The messages the game writes on standard error go to the console, and the
// player sees the last one under the field until a save is stored.
Module.printErr = function (text) {
  console.error(text);
  var m = /^purumokka: (.*)$/.exec(text);
  if (m) {
    Module.lastProblem = m[1];
    if (Module.recordSays) Module.recordSays(m[1].charAt(0).toUpperCase() + m[1].slice(1) + '.', 'problem');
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

// The record, read from the browser's storage before the title shows, is put
// where the program reads it, as the desktop's file (RECORD_FOLDER). The page
// never writes it from here: the keeper does. A record that cannot be read
// (an error, something else stored, or no answer in a minute) must not be
// saved over: the game is told (main_web.cpp), and plays without saving.
// Another tab holding the storage at an older version is said at once.
var RECORD_READ_SECONDS = 60;
function unreadableWhy(err) {
  if (typeof err === 'string') return err;
  if (err && err.name && err.name !== 'Error') return storageProblem(err);
  return (err && err.message) || String(err);
}
function loadTheRecord(then) {
  var done = false;
  function finish(err) {
    if (done) return;
    done = true;
    if (err) Module.recordUnreadable = unreadableWhy(err);
    then();
  }
  var timer = setTimeout(function () { finish('the browser\'s storage gave no answer'); }, RECORD_READ_SECONDS * 1000);
  // Told what holds it up, the player decides how long to wait.
  function blocked() {
    clearTimeout(timer);
    if (Module.startingSays) {
      Module.startingSays('Another tab holds this page\'s storage open for an older version of プルモッカ！: ' +
                          'close or reload that tab, and the game starts here.');
    }
  }
  try {
    FS.mkdir(RECORD_FOLDER);
  } catch (e) {
    finish(e);
    return;
  }
  readStoredRecord(blocked).then(function (value) {
    if (done) return;  // too late: the game plays without it, and saves nothing
    if (Module.startingSays) Module.startingSays('Starting…');
    if (value === undefined) {
      finish(null);
    } else if (value instanceof Uint8Array) {
      FS.writeFile(RECORD_FOLDER + '/' + RECORD_KEY, value);
      finish(null);
    } else {
      finish('what is stored there is not a record the game can read');
    }
  }, finish);
}

Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  addRunDependency('one copy');
  takeOneCopyLock(function () {
    if (Module.oneCopy === 'held') {
      removeRunDependency('one copy');  // the game ends at once, touching nothing
      return;
    }
    loadTheRecord(function () { removeRunDependency('one copy'); });
  });
});

// The record keeper: a Web Worker (record_keeper.js) stores the record whole
// at each save, so no frame waits for the browser's storage. The record is
// the program's own (RecordWriter): each save hands the keeper its bytes as
// they are then, and nothing else keeps a copy. Where the worker cannot run
// (it fails to load or throws) or does not answer, the page stores the
// record itself the same way (record_store.js), as it does when it is hidden
// or closed with a save still pending.
var KEEPER_ANSWER_SECONDS = 20;
Module.recordKeeper = {
  pending: 0,  // saves asked for and not yet stored
  problems: [],
  broken: false,  // the worker could not run: the page stores each save itself
  record: null,  // where the program keeps the record: {path, at, size}
  store: null,  // the page's own way to the storage (RecordStore)
  replaced: false,  // the player loaded a record over it: nothing more is stored
  keepAsked: false,  // the browser asked to keep the site's storage
  // The record's bytes as the program holds them now.
  bytes: function () {
    var r = this.record;
    return r ? HEAPU8.slice(r.at, r.at + r.size) : null;
  },
  start: function (path, at, size) {
    var keeper = this;
    keeper.record = { path: path, at: at, size: size };
    var base = recordCount(keeper.bytes());
    keeper.store = new RecordStore(base);
    keeper.store.connection().catch(function () {});  // open before a page closing needs it
    try {
      keeper.worker = new Worker(Module.scriptUrl ? Module.scriptUrl('record_keeper.js') : 'record_keeper.js');
    } catch (e) {
      keeper.fallBack('the record keeper could not start (' + e + ')');
      return;
    }
    keeper.worker.onmessage = function (e) {
      keeper.answered();
      if (e.data.failed) keeper.problems.push(e.data.failed);
      if (e.data.saved) keeper.stored(e.data.count);
    };
    keeper.worker.onerror = function (e) {
      e.preventDefault();
      keeper.fallBack('the record keeper stopped (' + (e.message || 'record_keeper.js could not be loaded') + ')');
    };
    keeper.worker.postMessage({ start: { base: base } });
  },
  // From here on the page stores each save itself, and tells the player once.
  fallBack: function (why) {
    if (this.broken) return;
    this.broken = true;
    clearTimeout(this.timer);
    if (this.worker) this.worker.terminate();
    var told = why + '; this page stores the record itself, which may hold up its frames.';
    console.warn('purumokka: ' + told);
    if (Module.recordSays) Module.recordSays(told.charAt(0).toUpperCase() + told.slice(1), 'lasting');
    if (this.pending > 0) this.storeFromPage();
  },
  answered: function () {
    this.pending = Math.max(0, this.pending - 1);
    clearTimeout(this.timer);
    if (this.pending > 0) this.watch();
  },
  watch: function () {
    var keeper = this;
    clearTimeout(keeper.timer);
    keeper.timer = setTimeout(function () {
      keeper.fallBack('the record keeper gave no answer in ' + KEEPER_ANSWER_SECONDS + ' s');
    }, KEEPER_ANSWER_SECONDS * 1000);
  },
  stored: function (count) {
    if (this.store) this.store.base = Math.max(this.store.base, count);
    if (Module.recordSays) Module.recordSays('', 'problem');  // the last problem is over
    if (!this.keepAsked) {
      this.keepAsked = true;
      keepTheSiteStorage();
    }
  },
  save: function () {
    if (this.replaced) return;
    this.pending++;
    this.putAtOnce = false;
    if (this.broken) {
      this.storeFromPage();
      return;
    }
    if (this.pending === 1) this.watch();
    var bytes = this.bytes();
    this.worker.postMessage({ save: bytes.buffer }, [bytes.buffer]);
  },
  takeProblems: function () {
    var problems = this.problems;
    this.problems = [];
    return problems;
  },
  // The record stored from the page, as the keeper stores it. The saves it
  // stands for are no longer pending once it is stored (or refused).
  storeFromPage: function () {
    var keeper = this;
    var standsFor = keeper.pending;
    return keeper.store.store(keeper.bytes()).then(function (reply) {
      if (keeper.broken) keeper.pending = Math.max(0, keeper.pending - standsFor);
      if (reply.failed) keeper.problems.push(reply.failed);
      else keeper.stored(reply.count);
    });
  },
  // The page is hidden or going away with a save not yet stored: store it
  // from here too, which the browser may still let finish. A page that holds
  // the one-copy lock stores in one step without reading first
  // (record_store.js): a read would need the page to live on for its answer.
  // Hidden, then closed: the record is put once, not once more over the
  // first put while that may still be committing.
  storeNow: function () {
    if (!this.record || this.pending === 0 || this.broken || this.replaced || this.putAtOnce) return;
    if (Module.oneCopy === 'taken' && this.store.storeAtOnce(this.bytes())) {
      this.putAtOnce = true;
      return;
    }
    this.storeFromPage();
  },
};
// A browser short of space may clear a site's storage, the record with it,
// unless asked to keep it: asked once there is a record worth keeping. Until
// the browser says it keeps it, the player is told: a browser without the
// question (WebKitGTK) may clear it all the same, and one that asks the
// player (Firefox) may wait for an answer for ever.
var KEEP_ANSWER_SECONDS = 5;
function keepTheSiteStorage() {
  var storage = navigator.storage;
  function mayClear(kept) {
    if (Module.recordSays) {
      Module.recordSays(kept ? '' : 'This browser may clear the record when it runs short of space: ' +
                        'keep a copy with "Save the record".', 'keeping');
    }
  }
  if (!storage || !storage.persist) {
    mayClear(false);
    return;
  }
  var answered = false;
  setTimeout(function () { if (!answered) mayClear(false); }, KEEP_ANSWER_SECONDS * 1000);
  Promise.resolve(storage.persisted ? storage.persisted() : false).then(function (kept) {
    return kept || storage.persist();
  }).then(function (kept) {
    answered = true;
    mayClear(kept);
  }, function (e) {
    answered = true;
    mayClear(false);
    console.warn('purumokka: the browser was not asked to keep the record: ' + e);
  });
}
addEventListener('pagehide', function () { Module.recordKeeper.storeNow(); });
document.addEventListener('visibilitychange', function () {
  if (document.hidden) Module.recordKeeper.storeNow();
});
