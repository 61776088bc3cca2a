// Where and how the page keeps the record: the one place for its layout in
// the browser's storage, and the one way it is stored, used by the record
// keeper (record_keeper.js, a worker) and by the page itself (pre.js) alike.
//
// The record's folder is a database of Emscripten's IDBFS, named after the
// folder, whose store FILE_DATA holds each file as one value under its path:
// {timestamp, mode, contents}. IDBFS reads it back when the page loads.

var RECORD_FOLDER = '/SYSTEM';
var RECORD_STORE = 'FILE_DATA';
var RECORD_DB_VERSION = 21;  // the version IDBFS opens its databases with
var RECORD_FILE_MODE = 0x81a4;  // a regular file, rw-r--r--
var RECORD_BEST_BYTE = 40;  // integer 10: the best score
var RECORD_COUNT_BYTE = 44;  // integer 11: the number of the last play that ended

function recordInt(bytes, at) {
  if (!bytes || bytes.byteLength < at + 4) return 0;
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength).getInt32(at, true);
}
function recordCount(bytes) { return Math.max(0, recordInt(bytes, RECORD_COUNT_BYTE)); }
// The score of play n, and whether the stored record already holds this save.
function recordPlay(bytes, n) { return recordInt(bytes, 48 + 4 * n); }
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
  if (name === 'UnknownError') return 'the browser\'s storage failed';
  return 'the browser would not store it (' + (error && (error.message || error.name) || error || 'aborted') + ')';
}

// The record's database, opened (and made, the first time) as IDBFS would.
// A connection the browser closes (the site's data cleared) is opened anew
// at the next store.
function openRecordFolder() {
  return new Promise(function (resolve, reject) {
    var req = indexedDB.open(RECORD_FOLDER, RECORD_DB_VERSION);
    req.onupgradeneeded = function () {
      var store = req.result.objectStoreNames.contains(RECORD_STORE)
          ? req.transaction.objectStore(RECORD_STORE) : req.result.createObjectStore(RECORD_STORE);
      if (!store.indexNames.contains('timestamp')) {
        store.createIndex('timestamp', 'timestamp', { unique: false });
      }
    };
    req.onsuccess = function () { resolve(req.result); };
    req.onerror = function () { reject(req.error); };
    req.onblocked = function () { reject(new Error('another tab holds an older version of the storage')); };
  });
}

// A copy of the record that stores itself. `base` is the play count of the
// record as this copy last knew it stored; a stored record that has seen
// plays since (another tab, where no Web Lock keeps it out) is never stored
// over, whatever this copy's count.
function RecordCopy(path, bytes) {
  this.path = path;
  this.bytes = bytes;
  this.base = recordCount(bytes);
  this.db = null;
}

RecordCopy.prototype.connection = function () {
  var copy = this;
  if (copy.db) return Promise.resolve(copy.db);
  return openRecordFolder().then(function (db) {
    db.onclose = function () { if (copy.db === db) copy.db = null; };
    db.onversionchange = function () { db.close(); if (copy.db === db) copy.db = null; };
    copy.db = db;
    return db;
  });
};

// Stores the record whole in one transaction that first reads the stored
// play count. Resolves to {saved, count} or {failed: why, behind}; never rejects.
// `replacing`: the player chose this record over the stored one, whatever
// plays that holds.
RecordCopy.prototype.store = function (replacing) {
  var copy = this;
  var mine = copy.bytes.slice();  // as it is now: later changes are not in it
  var count = recordCount(mine);
  return copy.connection().then(function (db) {
    return new Promise(function (resolve) {
      var tx = db.transaction([RECORD_STORE], 'readwrite', { durability: 'strict' });
      var files = tx.objectStore(RECORD_STORE);
      var refused = null;
      var get = files.get(copy.path);
      get.onsuccess = function () {
        var stored = get.result && get.result.contents;
        var theirs = recordCount(stored);
        if (!replacing && stored && theirs > copy.base && !holdsSameSave(stored, mine)) {
          refused = 'another tab has stored play ' + theirs + ' since; this play was not stored over it';
          return;
        }
        files.put({ timestamp: new Date(), mode: RECORD_FILE_MODE, contents: mine }, copy.path);
      };
      tx.oncomplete = function () {
        if (refused) {
          resolve({ failed: refused, behind: true });
          return;
        }
        copy.base = Math.max(copy.base, count);
        resolve({ saved: true, count: count });
      };
      tx.onabort = function () { resolve({ failed: storageProblem(tx.error) }); };
    });
  }).catch(function (error) {
    copy.db = null;
    return { failed: storageProblem(error) };
  });
};

// The page is going away: the record put and the transaction committed at
// once, in one step, since the browser may end the page before it could read
// anything back. Only where no other tab can be playing on this record (the
// page holds the one-copy Web Lock), so there are no plays of another tab to
// keep; the connection must be open already (connection() at the start).
RecordCopy.prototype.storeAtOnce = function () {
  if (!this.db) return false;
  try {
    var tx = this.db.transaction([RECORD_STORE], 'readwrite', { durability: 'strict' });
    tx.objectStore(RECORD_STORE).put(
        { timestamp: new Date(), mode: RECORD_FILE_MODE, contents: this.bytes.slice() }, this.path);
    if (tx.commit) tx.commit();
    return true;
  } catch (e) {
    return false;
  }
};

// Integer pairs (index, value) applied to the copy; the file is little-endian.
RecordCopy.prototype.change = function (pairs) {
  var view = new DataView(this.bytes.buffer, this.bytes.byteOffset, this.bytes.byteLength);
  for (var i = 0; i + 1 < pairs.length; i += 2) view.setInt32(pairs[i] * 4, pairs[i + 1], true);
};
