// The one place the browser tests read or plant the record the page stores,
// in the layout src/web/record_store.js writes down once.
import fs from 'node:fs';
import path from 'node:path';
import { HERE } from './harness.mjs';

export const RECORD_BYTES = 4_000_044;

function layout() {
  const source = fs.readFileSync(path.join(HERE, '..', '..', 'src', 'web', 'record_store.js'), 'utf8');
  const consts = [...source.matchAll(/^var (RECORD_(?:FOLDER|STORE|DB_VERSION|FILE_MODE)) = ([^;]+);/gm)];
  if (consts.length !== 4) throw new Error(`record_store.js no longer writes down the record's layout: ${consts}`);
  return consts.map(m => `${m[1]} = ${m[2]}`).join(', ') + ", RECORD_PATH = RECORD_FOLDER + '/SCORE.プルモッカ！'";
}

// A script with the layout's names in scope.
function inLayout(script) {
  return `(() => { const ${layout()}; return ${script}; })()`;
}

// The stored value under the record's path, given to `then` (null when there is none).
function stored(then) {
  return inLayout(`new Promise((resolve, reject) => {
    const req = indexedDB.open(RECORD_FOLDER);
    req.onerror = () => reject(req.error);
    req.onsuccess = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains(RECORD_STORE)) { db.close(); resolve(null); return; }
      const get = db.transaction(RECORD_STORE).objectStore(RECORD_STORE).get(RECORD_PATH);
      get.onsuccess = () => { db.close(); resolve(get.result || null); };
      get.onerror = () => { db.close(); reject(get.error); };
    };
  }).then(${then})`);
}

const SUMMARY = stored(`v => {
  if (!v) return null;
  const view = new DataView(v.contents.buffer, v.contents.byteOffset, v.contents.byteLength);
  return { bytes: v.contents.byteLength, best: view.getInt32(40, true), plays: view.getInt32(44, true),
           first: view.getInt32(52, true) };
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
  return tab.eval(stored(`v => v ? crypto.subtle.digest('SHA-256', v.contents).then(d => [v.contents.byteLength,
    Array.from(new Uint8Array(d), b => b.toString(16).padStart(2, '0')).join('')]) : null`));
}

/** The stored value's file mode (what tells a record from something else), or null. */
export function storedMode(tab) {
  return tab.eval(stored('v => v && v.mode'));
}

function put(value) {
  return inLayout(`new Promise((resolve, reject) => {
    const req = indexedDB.open(RECORD_FOLDER);
    req.onerror = () => reject(req.error);
    req.onsuccess = () => {
      const tx = req.result.transaction(RECORD_STORE, 'readwrite');
      tx.objectStore(RECORD_STORE).put(${value}, RECORD_PATH);
      tx.oncomplete = () => { req.result.close(); resolve(true); };
      tx.onabort = () => reject(tx.error);
    };
  })`);
}

export const UNLOADABLE_MODE = 0o140644;

/** Plants what the page cannot load as its record: a value of a kind its store refuses. */
export function plantUnloadable(tab) {
  return tab.eval(put(`{ timestamp: new Date(), mode: ${UNLOADABLE_MODE}, contents: new Uint8Array(8) }`));
}

/** Plants the record another tab would have stored meanwhile: the same record, `plays` plays on. */
export function plantFurther(tab, plays) {
  return tab.eval(put(`{ timestamp: new Date(), mode: RECORD_FILE_MODE, contents: (() => {
    const c = new Uint8Array(${RECORD_BYTES}); new DataView(c.buffer).setInt32(44, ${plays}, true); return c; })() }`));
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
