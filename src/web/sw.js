// The page's service worker: keeps the page's files in the browser, so that
// after one visit the game starts and plays with no network, and with nothing
// asked of the network before its first frame. Each build has its own cache,
// named after its version (build.json), which the page registers this worker
// with (sw.js?v=<version>): the page learns of a new version from the server
// itself (build.json, never from a cache), registers that version's worker,
// which fills its own cache while the old version plays on, and lets it take
// over (and drop the old cache) once the record is stored.
'use strict';

var VERSION = new URL(location.href).searchParams.get('v') || 'unversioned';
var CACHE = 'purumokka-' + VERSION;
var PAGE_FILES = ['index.html', 'page.css', 'page.js', 'record_keeper.js', 'record_store.js', 'record_layout.js',
                  'manifest.webmanifest', 'icon.png', 'build.json'];
// Only for installing the page: on the first visit they wait for the program.
var ICONS = ['icons/48.png', 'icons/64.png', 'icons/128.png', 'icons/192.png', 'icons/256.png', 'icons/512.png'];
// Named with their version: the same name is the same bytes.
var PROGRAM_FILES = ['purumokka.js', 'purumokka.wasm', 'purumokka.data'].map(function (f) {
  return f + '?v=' + VERSION;
});

// Files without a version in their name are asked of the server itself, past
// any cache (a zip's pinned dates make a changed file look unchanged to a
// revalidation), under a name no cache between has seen. The program's
// files: on the first visit they are on their way to the page already, and
// are kept as they pass (page.js puts the program and data it fetched
// itself, this worker's fetch below the script), and the icons after them;
// a new version's worker fetches them all here, while the old version plays.
self.addEventListener('install', function (e) {
  // The browser checks the running worker's script at each visit, under its
  // old name: a changed sw.js there is the next build's, which would fill the
  // running version's cache with the next version's page. The page registers
  // the next version under its own name (page.js).
  var running = self.registration.active;
  if (running && running.scriptURL === self.location.href) {
    e.waitUntil(Promise.reject(new Error('sw.js changed under version ' + VERSION + ': not that version')));
    return;
  }
  e.waitUntil(caches.open(CACHE).then(function (cache) {
    var files = keepPageFiles(cache, PAGE_FILES);
    if (self.registration.active) files.push(keepTheProgram(cache));
    return Promise.all(files);
  }));
});
function keepPageFiles(cache, names) {
  return names.map(function (f) {
    return fetch(f + '?v=' + VERSION, { cache: 'reload' }).then(function (r) {
      if (!r.ok) throw new Error(f + ': ' + r.status);
      return cache.put(f, r);
    });
  });
}

// The program's files this version's cache lacks, fetched, and the icons.
// Named with their version, so that whatever the browser kept under that
// name will do.
function keepTheProgram(cache) {
  var icons = ICONS.map(function (f) {
    return cache.match(f).then(function (kept) { return kept || Promise.all(keepPageFiles(cache, [f])); });
  });
  return Promise.all(icons.concat(PROGRAM_FILES.map(function (f) {
    return cache.match(f).then(function (kept) {
      if (kept) return null;
      return fetch(f, { cache: 'force-cache' }).then(function (r) {
        if (!r.ok) throw new Error(f + ': ' + r.status);
        return cache.put(f, r);
      });
    });
  })));
}

// The page says when to take over: a version that takes over while a play is
// on would drop the files a reload of that page needs. The first visit's
// page says when its program runs, so that what did not pass by is fetched.
self.addEventListener('message', function (e) {
  if (e.data === 'take over') self.skipWaiting();
  if (e.data === 'keep the program') e.waitUntil(caches.open(CACHE).then(keepTheProgram));
});

self.addEventListener('activate', function (e) {
  e.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.indexOf('purumokka-') === 0 && name !== CACHE;
    }).map(function (name) { return caches.delete(name); }));
  }).then(function () { return self.clients.claim(); }));
});

// Everything this version keeps comes from its cache; the rest (the page's
// check for a new version among it) from the network.
self.addEventListener('fetch', function (e) {
  var url = new URL(e.request.url);
  if (e.request.method !== 'GET' || url.origin !== location.origin) return;
  var scope = new URL(self.registration.scope);
  if (url.pathname.indexOf(scope.pathname) !== 0) return;
  var name = url.pathname.slice(scope.pathname.length);
  var key;
  if (url.searchParams.has('v')) {
    if (url.searchParams.get('v') !== VERSION) return;
    key = name + '?v=' + VERSION;
  } else if (e.request.mode === 'navigate' && (name === '' || name === 'index.html')) {
    key = 'index.html';  // whatever the page's own query (?renderer=…)
  } else if (url.search === '' && (PAGE_FILES.indexOf(name) >= 0 || ICONS.indexOf(name) >= 0)) {
    key = name;
  } else {
    return;
  }
  e.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(key).then(function (kept) {
      if (kept) return kept;
      return fetch(e.request).then(function (r) {
        if (r.ok && key !== name) cache.put(key, r.clone());
        return r;
      });
    });
  }));
});
