// The record keeper, a Web Worker of the page (see pre.js): it holds a copy
// of the record, applies the integers each play changes, and at each save
// stores the whole record as one value in one IndexedDB transaction, where
// Emscripten's IDBFS finds it when the page loads (the database named after
// the record's folder, the file under its path). Replies to each save with
// {saved} or {failed: why}.
'use strict';

var STORE = 'FILE_DATA';
var IDBFS_VERSION = 21;  // the version Emscripten's IDBFS opens its databases with
var FILE_MODE = 0x81a4;  // a regular file, rw-r--r--

var path = null;
var record = null;  // Uint8Array, the file's bytes
var view = null;
var db = null;
var work = Promise.resolve();  // the messages, one after another, in order

function openFolder(name) {
  return new Promise(function (resolve, reject) {
    var req = indexedDB.open(name, IDBFS_VERSION);
    req.onupgradeneeded = function () {
      var store = req.result.objectStoreNames.contains(STORE)
          ? req.transaction.objectStore(STORE) : req.result.createObjectStore(STORE);
      if (!store.indexNames.contains('timestamp')) {
        store.createIndex('timestamp', 'timestamp', { unique: false });
      }
    };
    req.onsuccess = function () { resolve(req.result); };
    req.onerror = function () { reject(req.error); };
  });
}

var PLAY_COUNT_BYTE = 44;  // integer 11 of the record: the number of the last play that ended

// In one transaction: the record as stored is read, and replaced only when it
// has seen no play this copy has not. Another tab of the same profile plays
// only where the browser offers no Web Locks (pre.js); its plays are not
// overwritten then.
function store() {
  return new Promise(function (resolve) {
    var tx = db.transaction([STORE], 'readwrite', { durability: 'strict' });
    var files = tx.objectStore(STORE);
    var refused = null;
    var get = files.get(path);
    get.onsuccess = function () {
      var stored = get.result && get.result.contents;
      if (stored && stored.byteLength >= PLAY_COUNT_BYTE + 4) {
        var theirs = new DataView(stored.buffer, stored.byteOffset, stored.byteLength)
            .getInt32(PLAY_COUNT_BYTE, true);
        if (theirs > view.getInt32(PLAY_COUNT_BYTE, true)) {
          refused = 'another tab has played on since (play ' + theirs + '); not stored over it';
          return;
        }
      }
      // The value is copied as put() is called: later changes are not in it.
      files.put({ timestamp: new Date(), mode: FILE_MODE, contents: record }, path);
    };
    tx.oncomplete = function () { resolve(refused ? { failed: refused } : { saved: true }); };
    tx.onabort = function () {
      resolve({ failed: 'the browser would not store it (' + (tx.error || 'aborted') + ')' });
    };
  });
}

function handle(m) {
  if (m.start) {
    path = m.start.path;
    record = new Uint8Array(m.start.bytes);
    view = new DataView(record.buffer);
    return openFolder(m.start.folder).then(function (opened) { db = opened; });
  }
  if (m.change) {
    // Pairs of integer index and value; the file is little-endian.
    for (var i = 0; i + 1 < m.change.length; i += 2) view.setInt32(m.change[i] * 4, m.change[i + 1], true);
    return null;
  }
  if (m.save) {
    if (!db) return Promise.resolve(postMessage({ failed: 'the browser\'s storage could not be opened' }));
    return store().then(function (reply) { postMessage(reply); });
  }
  return null;
}

onmessage = function (e) {
  work = work.then(function () { return handle(e.data); }).catch(function (err) {
    if (e.data.save) postMessage({ failed: String(err) });
    else console.error('purumokka: ' + err);
  });
};
