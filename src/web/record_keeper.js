// The record keeper, a Web Worker of the page (see pre.js): it holds a copy
// of the record, applies the integers each play changes, and at each save
// stores the whole record in one transaction (record_store.js), so that no
// frame waits for the browser's storage. Replies to each save with {saved,
// count} or {failed: why}.
'use strict';

importScripts('record_store.js');

var copy = null;
var work = Promise.resolve();  // the messages, one after another, in order

function handle(m) {
  if (m.start) {
    copy = new RecordCopy(m.start.path, new Uint8Array(m.start.bytes));
    return copy.connection().catch(function () {});  // told at the first save
  }
  if (m.change) {
    copy.change(m.change);
    return null;
  }
  if (m.save) {
    return copy.store().then(function (reply) { postMessage(reply); });
  }
  return null;
}

onmessage = function (e) {
  work = work.then(function () { return handle(e.data); }).catch(function (err) {
    if (e.data.save) postMessage({ failed: String(err) });
    else console.error('purumokka: ' + err);
  });
};
