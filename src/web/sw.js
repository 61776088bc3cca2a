// The page's service worker: keeps the page's files in the browser, so that
// after one visit the game starts and plays with no network. Each build has
// its own cache, named after its version (build.json), which the page
// registers this worker with (sw.js?v=<version>): a new version installs a
// new worker, which fills its cache and drops the old ones.
'use strict';

var VERSION = new URL(location.href).searchParams.get('v') || 'unversioned';
var CACHE = 'purumokka-' + VERSION;
var FILES = ['./', 'index.html', 'page.css', 'page.js', 'record_keeper.js', 'record_store.js',
             'manifest.webmanifest', 'icon.png', 'icons/48.png', 'icons/64.png', 'icons/128.png',
             'icons/192.png', 'icons/256.png', 'icons/512.png', 'build.json',
             'purumokka.js?v=' + VERSION, 'purumokka.wasm?v=' + VERSION, 'purumokka.data?v=' + VERSION];

self.addEventListener('install', function (e) {
  e.waitUntil(caches.open(CACHE).then(function (cache) {
    return cache.addAll(FILES.map(function (f) { return new Request(f, { cache: 'reload' }); }));
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (e) {
  e.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.indexOf('purumokka-') === 0 && name !== CACHE;
    }).map(function (name) { return caches.delete(name); }));
  }).then(function () { return self.clients.claim(); }));
});

// The program and its data, named with their version, come from the cache;
// everything else from the network while there is one, so that a new build
// is seen at the next visit, and from the cache when there is none.
self.addEventListener('fetch', function (e) {
  var url = new URL(e.request.url);
  if (e.request.method !== 'GET' || url.origin !== location.origin) return;
  if (url.searchParams.get('v') === VERSION) {
    e.respondWith(caches.open(CACHE).then(function (cache) {
      return cache.match(e.request);
    }).then(function (kept) { return kept || fetch(e.request); }));
    return;
  }
  e.respondWith(fetch(e.request).catch(function (offline) {
    return caches.open(CACHE).then(function (cache) {
      return cache.match(e.request, { ignoreSearch: true });
    }).then(function (kept) {
      if (kept) return kept;
      throw offline;
    });
  }));
});
