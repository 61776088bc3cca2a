// The record keeper, a Web Worker of the page (see pre.js): at each save it
// is handed the record's bytes as the program holds them then, and stores
// them whole in one transaction (record_store.js), so that no frame waits
// for the browser's storage. Replies to each save with {saved, count} or
// {failed: why}.
'use strict';

(function () {
  var scripts = ['record_layout.js', 'record_store.js'];
  // Under a Content-Security-Policy that requires Trusted Types, as this
  // worker's own policy's, which names nothing but these two.
  var policy = self.trustedTypes && self.trustedTypes.createPolicy('purumokka-keeper', {
    createScriptURL: function (url) {
      if (scripts.indexOf(url) < 0) throw new TypeError('not a script of the keeper: ' + url);
      return url;
    },
  });
  importScripts.apply(self, scripts.map(function (url) { return policy ? policy.createScriptURL(url) : url; }));
})();

var store = null;
var work = Promise.resolve();  // the messages, one after another, in order

function handle(m) {
  if (m.start) {
    store = new RecordStore(m.start.base);
    return store.connection().catch(function () {});  // told at the first save
  }
  if (m.save) {
    return store.store(new Uint8Array(m.save)).then(function (reply) { postMessage(reply); });
  }
  return null;
}

onmessage = function (e) {
  work = work.then(function () { return handle(e.data); }).catch(function (err) {
    if (e.data.save) postMessage({ failed: String(err) });
    else console.error('purumokka: ' + err);
  });
};
