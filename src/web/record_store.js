// Where and how the page keeps the record: the one place for its layout in
// the browser's storage, and the one way it is stored, used by the record
// keeper (record_keeper.js, a worker) and by the page itself (pre.js) alike.
// The record's bytes are those of the desktop's file (record_layout.js, made
// from score_record.h, says where the best and the plays are), one value in a
// database of the page's own.

var RECORD_DB = 'purumokka';
var RECORD_DB_VERSION = 1;
var RECORD_STORE = 'record';
var RECORD_KEY = 'SCORE.プルモッカ！';
var RECORD_FOLDER = '/SYSTEM';  // where the program reads it (main_web.cpp)
// Where earlier versions of the page kept it: Emscripten's IDBFS, a database
// named after the folder, the file one value {timestamp, mode, contents}
// under its path. Read once, and moved.
var IDBFS_DB = '/SYSTEM';
var IDBFS_STORE = 'FILE_DATA';
var IDBFS_PATH = '/SYSTEM/SCORE.プルモッカ！';

function recordInt(bytes, at) {
  if (!(bytes instanceof Uint8Array) || bytes.byteLength < at + 4) return 0;
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength).getInt32(at, true);
}
function recordCount(bytes) { return Math.max(0, recordInt(bytes, RECORD_COUNT_BYTE)); }
// The score of play n, and whether the stored record already holds this save.
function recordPlay(bytes, n) { return recordInt(bytes, RECORD_FIRST_PLAY_BYTE + 4 * n); }
function holdsSameSave(stored, mine) {
  var n = recordCount(mine);
  return recordCount(stored) === n && recordInt(stored, RECORD_BEST_BYTE) === recordInt(mine, RECORD_BEST_BYTE) &&
         recordPlay(stored, n) === recordPlay(mine, n);
}

// What the browser's storage said, in words a player can act on.
function storageProblem(error) {
  var name = error && error.name;
  if (name === 'QuotaExceededError') return 'the browser\'s storage for this page is full';
  if (name === 'InvalidStateError' || name === 'NotFoundError') {
    return 'the browser\'s storage for this page was cleared or closed';
  }
  if (name === 'VersionError') return 'a later version of the page has stored it in another way';
  if (name === 'UnknownError') return 'the browser\'s storage failed';
  return 'the browser would not store it (' + (error && (error.message || error.name) || error || 'aborted') + ')';
}

function whenDone(request) {
  return new Promise(function (resolve, reject) {
    request.onsuccess = function () { resolve(request.result); };
    request.onerror = function () { reject(request.error); };
  });
}
function whenCommitted(tx) {
  return new Promise(function (resolve, reject) {
    tx.oncomplete = function () { resolve(); };
    tx.onabort = function () { reject(tx.error); };
  });
}

// The record's database, opened (and made, the first time). A connection
// gives way at once to a later version of the page that needs the database
// changed; `onBlocked` is told while an earlier one's tab holds it open.
// A database of that name without the store (made by something else that
// opened it) holds nothing: it is made again, with the store.
function openRecordDb(onBlocked, again) {
  return new Promise(function (resolve, reject) {
    var req = indexedDB.open(RECORD_DB, RECORD_DB_VERSION);
    req.onupgradeneeded = function () {
      if (!req.result.objectStoreNames.contains(RECORD_STORE)) req.result.createObjectStore(RECORD_STORE);
    };
    req.onsuccess = function () {
      var db = req.result;
      if (!db.objectStoreNames.contains(RECORD_STORE) && !again) {
        db.close();
        var gone = indexedDB.deleteDatabase(RECORD_DB);
        gone.onsuccess = gone.onerror = function () { resolve(openRecordDb(onBlocked, true)); };
        return;
      }
      db.onversionchange = function () { db.close(); };
      resolve(db);
    };
    req.onerror = function () { reject(req.error); };
    req.onblocked = function () { if (onBlocked) onBlocked(); };
  });
}

// IDBFS's database where there is one, never made where there is none.
function openIdbfsDb() {
  return new Promise(function (resolve, reject) {
    var req = indexedDB.open(IDBFS_DB);
    var none = false;
    req.onupgradeneeded = function () {
      none = true;
      req.transaction.abort();
    };
    req.onsuccess = function () { resolve(req.result); };
    req.onerror = function () {
      if (none) resolve(null);
      else reject(req.error);
    };
  });
}

// IDBFS's value as the record's bytes; anything but a regular file's
// contents is moved as it is, and stays a record the game cannot read.
function fromIdbfs(value) {
  var regular = value && (value.mode & 0xf000) === 0x8000;
  if (regular && value.contents instanceof Uint8Array) return value.contents;
  if (regular && ArrayBuffer.isView(value.contents)) {
    return new Uint8Array(value.contents.buffer, value.contents.byteOffset, value.contents.byteLength);
  }
  return value;
}

// The record an earlier version kept in IDBFS, moved into the page's own
// database where that holds none yet (in one transaction), then taken out
// of IDBFS's, so that it is read from there once. Resolves to what the
// page's database holds afterwards.
function moveIdbfsRecord(db) {
  return openIdbfsDb().then(function (old) {
    if (!old) return undefined;
    if (!old.objectStoreNames.contains(IDBFS_STORE)) {
      old.close();
      return undefined;
    }
    return whenDone(old.transaction(IDBFS_STORE).objectStore(IDBFS_STORE).get(IDBFS_PATH)).then(function (value) {
      if (value === undefined) return undefined;
      var tx = db.transaction(RECORD_STORE, 'readwrite', { durability: 'strict' });
      var records = tx.objectStore(RECORD_STORE);
      var held;
      records.get(RECORD_KEY).onsuccess = function (e) {
        held = e.target.result;
        if (held === undefined) {
          held = fromIdbfs(value);
          records.put(held, RECORD_KEY);
        }
      };
      return whenCommitted(tx).then(function () {
        var out = old.transaction(IDBFS_STORE, 'readwrite');
        out.objectStore(IDBFS_STORE).delete(IDBFS_PATH);
        return whenCommitted(out).catch(function (e) {
          console.warn('purumokka: the record moved, but its old copy stays: ' + e);
        }).then(function () { return held; });
      });
    }).finally(function () { old.close(); });
  });
}

// The stored record as the page starts: its bytes, undefined where there is
// none, or anything else where what is stored is no record this page can read.
function readStoredRecord(onBlocked) {
  return openRecordDb(onBlocked).then(function (db) {
    return whenDone(db.transaction(RECORD_STORE).objectStore(RECORD_STORE).get(RECORD_KEY)).then(function (value) {
      return value !== undefined ? value : moveIdbfsRecord(db);
    }).finally(function () { db.close(); });
  });
}

// Stores the record the program keeps, given as its bytes at the moment of
// each save. `base` is the play count of the record as this store last knew
// it stored; a stored record that has seen plays since (another tab, where
// no Web Lock keeps it out) is never stored over, whatever the new count.
function RecordStore(base) {
  this.base = base;
  this.db = null;
}

// A connection the browser closes (the site's data cleared) is opened anew
// at the next store.
RecordStore.prototype.connection = function () {
  var store = this;
  if (store.db) return Promise.resolve(store.db);
  return openRecordDb().then(function (db) {
    db.onclose = function () { if (store.db === db) store.db = null; };
    db.onversionchange = function () { db.close(); if (store.db === db) store.db = null; };
    store.db = db;
    return db;
  });
};

// Stores the bytes whole in one transaction that first reads the stored play
// count. Resolves to {saved, count} or {failed: why, behind}; never rejects.
// `replacing`: the player chose this record over the stored one, whatever
// plays that holds. A connection found closed (the site's data cleared, the
// browser's word of it not yet come) is opened anew once, for this store.
RecordStore.prototype.store = function (mine, replacing, again) {
  var store = this;
  var count = recordCount(mine);
  return store.connection().then(function (db) {
    var tx;
    try {
      tx = db.transaction([RECORD_STORE], 'readwrite', { durability: 'strict' });
    } catch (e) {
      if (again || e.name !== 'InvalidStateError') throw e;
      store.db = null;
      return store.store(mine, replacing, true);
    }
    return new Promise(function (resolve) {
      var records = tx.objectStore(RECORD_STORE);
      var refused = null;
      var get = records.get(RECORD_KEY);
      get.onsuccess = function () {
        var stored = get.result;
        var theirs = recordCount(stored);
        if (!replacing && stored instanceof Uint8Array && theirs > store.base && !holdsSameSave(stored, mine)) {
          refused = 'another tab has stored play ' + theirs + ' since; this play was not stored over it';
          return;
        }
        records.put(mine, RECORD_KEY);
      };
      tx.oncomplete = function () {
        if (refused) {
          resolve({ failed: refused, behind: true });
          return;
        }
        store.base = Math.max(store.base, count);
        resolve({ saved: true, count: count });
      };
      tx.onabort = function () { resolve({ failed: storageProblem(tx.error) }); };
    });
  }).catch(function (error) {
    store.db = null;
    return { failed: storageProblem(error) };
  });
};

// The page is going away: the record put and the transaction committed at
// once, in one step, since the browser may end the page before it could read
// anything back. Only where no other tab can be playing on this record (the
// page holds the one-copy Web Lock), so there are no plays of another tab to
// keep; the connection must be open already (connection() at the start).
RecordStore.prototype.storeAtOnce = function (mine) {
  if (!this.db) return false;
  try {
    var tx = this.db.transaction([RECORD_STORE], 'readwrite', { durability: 'strict' });
    tx.objectStore(RECORD_STORE).put(mine, RECORD_KEY);
    if (tx.commit) tx.commit();
    return true;
  } catch (e) {
    return false;
  }
};
