// The one place the browser tests read or plant the record the page stores,
// where src/web/record_store.js writes down once that it keeps it (the
// database, its store, the key), the record's layout as the build made
// record_layout.js from score_record.h.
import fs from 'node:fs';
import path from 'node:path';
import { HERE } from './harness.mjs';

export const RECORD_BYTES = 4_000_044;

function constants(file, pattern, count) {
  const source = fs.readFileSync(file, 'utf8');
  const found = [...source.matchAll(pattern)];
  if (found.length !== count) throw new Error(`${file} no longer writes down the record's place: ${found}`);
  return found.map(m => `${m[1]} = ${m[2]}`);
}
function layout() {
  const page = process.env.PURUMOKKA_PAGE || path.join(HERE, '..', '..', 'build', 'web-test', 'page');
  return [
    ...constants(path.join(HERE, '..', '..', 'src', 'web', 'record_store.js'),
      /^var (RECORD_(?:DB|DB_VERSION|STORE|KEY)|IDBFS_(?:DB|STORE|PATH)) = ([^;]+);/gm, 7),
    ...constants(path.join(page, 'record_layout.js'), /^var (RECORD_(?:BYTES|BEST_BYTE|COUNT_BYTE|FIRST_PLAY_BYTE)) = ([^;]+);/gm, 4),
  ].join(', ');
}

// A script with the layout's names in scope.
function inLayout(script) {
  return `(() => { const ${layout()}; return ${script}; })()`;
}

// The stored value under the record's key, given to `then` (null when there is none).
function stored(then) {
  return inLayout(`new Promise((resolve, reject) => {
    const req = indexedDB.open(RECORD_DB);
    let none = false;
    req.onupgradeneeded = () => { none = true; req.transaction.abort(); };  // read, never made
    req.onerror = () => none ? resolve(null) : reject(req.error);
    req.onsuccess = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains(RECORD_STORE)) { db.close(); resolve(null); return; }
      const get = db.transaction(RECORD_STORE).objectStore(RECORD_STORE).get(RECORD_KEY);
      get.onsuccess = () => { db.close(); resolve(get.result === undefined ? null : get.result); };
      get.onerror = () => { db.close(); reject(get.error); };
    };
  }).then(${then})`);
}

const SUMMARY = stored(`v => {
  if (!(v instanceof Uint8Array)) return v && { unreadable: true };
  const view = new DataView(v.buffer, v.byteOffset, v.byteLength);
  const at = n => v.byteLength >= n + 4 ? view.getInt32(n, true) : 0;
  return { bytes: v.byteLength, best: at(RECORD_BEST_BYTE), plays: at(RECORD_COUNT_BYTE),
           first: at(RECORD_FIRST_PLAY_BYTE + 4), all: Array.from({ length: Math.max(0, Math.min(at(RECORD_COUNT_BYTE), 64)) },
             (_, i) => at(RECORD_FIRST_PLAY_BYTE + 4 * (i + 1))) };
}`);

/** The stored record's size, best, play count and first play's score; null if none. */
export function readRecord(tab) {
  return tab.eval(SUMMARY);
}

/** Waits until the stored record `r` (or null) makes `condition` true; returns the record. */
export function waitForRecord(tab, condition, seconds = 60, what = null) {
  return tab.waitFor(`(${SUMMARY}).then(r => (${condition}) && (r || true))`, seconds,
    what || `the stored record to make ${condition}`);
}

/** The stored record's size and SHA-256 (hex), or null. */
export function storedSum(tab) {
  return tab.eval(stored(`v => v ? crypto.subtle.digest('SHA-256', v).then(d => [v.byteLength,
    Array.from(new Uint8Array(d), b => b.toString(16).padStart(2, '0')).join('')]) : null`));
}

/** What tells a stored value that is no record: its mode, where it has one; null for none or a record. */
export function storedMode(tab) {
  return tab.eval(stored('v => v && !(v instanceof Uint8Array) ? v.mode : null'));
}

function put(value) {
  return inLayout(`new Promise((resolve, reject) => {
    const req = indexedDB.open(RECORD_DB, RECORD_DB_VERSION);
    req.onupgradeneeded = () => req.result.createObjectStore(RECORD_STORE);
    req.onerror = () => reject(req.error);
    req.onsuccess = () => {
      const tx = req.result.transaction(RECORD_STORE, 'readwrite');
      tx.objectStore(RECORD_STORE).put(${value}, RECORD_KEY);
      tx.oncomplete = () => { req.result.close(); resolve(true); };
      tx.onabort = () => reject(tx.error);
    };
  })`);
}

export const UNLOADABLE_MODE = 0o140644;

/** Plants what the page cannot load as its record: no record's bytes, as a later version might store. */
export function plantUnloadable(tab) {
  return tab.eval(put(`{ timestamp: new Date(), mode: ${UNLOADABLE_MODE}, contents: new Uint8Array(8) }`));
}

/** Plants a record where earlier versions of the page kept it (Emscripten's IDBFS): `value` as the
    file's value there ({timestamp, mode, contents}), a script. */
export function plantInIdbfs(tab, value) {
  return tab.eval(inLayout(`new Promise((resolve, reject) => {
    const req = indexedDB.open(IDBFS_DB, 21);
    req.onupgradeneeded = () => req.result.createObjectStore(IDBFS_STORE).createIndex('timestamp', 'timestamp', { unique: false });
    req.onerror = () => reject(req.error);
    req.onsuccess = () => {
      const tx = req.result.transaction(IDBFS_STORE, 'readwrite');
      tx.objectStore(IDBFS_STORE).put({ timestamp: new Date(), mode: 0o40777 }, IDBFS_PATH.slice(0, IDBFS_PATH.lastIndexOf('/')));
      tx.objectStore(IDBFS_STORE).put(${value}, IDBFS_PATH);
      tx.oncomplete = () => { req.result.close(); resolve(true); };
      tx.onabort = () => reject(tx.error);
    };
  })`));
}

/** The keys IDBFS's database still holds, or null where there is no such database. */
export function idbfsKeys(tab) {
  return tab.eval(inLayout(`indexedDB.databases().then(all => !all.some(d => d.name == IDBFS_DB) ? null :
    new Promise((resolve, reject) => {
      const req = indexedDB.open(IDBFS_DB);
      req.onerror = () => reject(req.error);
      req.onsuccess = () => {
        const keys = req.result.transaction(IDBFS_STORE).objectStore(IDBFS_STORE).getAllKeys();
        keys.onsuccess = () => { req.result.close(); resolve(keys.result); };
      };
    }))`));
}

/** Plants the record another tab would have stored meanwhile: the same record, `plays` plays on. */
export function plantFurther(tab, plays) {
  return tab.eval(put(`(() => {
    const c = new Uint8Array(RECORD_BYTES); new DataView(c.buffer).setInt32(RECORD_COUNT_BYTE, ${plays}, true); return c; })()`));
}

/** The modes of the records the page set aside. */
export function setAsideModes(tab) {
  return tab.eval(`new Promise(resolve => {
    const req = indexedDB.open('purumokka-set-aside');
    req.onsuccess = () => {
      const all = req.result.transaction('records').objectStore('records').getAll();
      all.onsuccess = () => { req.result.close(); resolve(all.result.map(v => v.mode)); };
    };
  })`);
}

/** A record file as the desktop game writes it (integers by index), cut or padded to size. */
export function recordFile(ints, size = RECORD_BYTES) {
  const data = Buffer.alloc(Math.max(size, RECORD_BYTES));
  for (const [index, value] of Object.entries(ints)) data.writeInt32LE(value, 4 * Number(index));
  for (let i = RECORD_BYTES; i < size; i++) data[i] = (i - RECORD_BYTES) % 256;
  return data.subarray(0, size);
}
