// The browser tests' server (server.mjs), without a browser: it serves only
// its folder, never cached, and puts a before-load script into index.html as
// a file of its own.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { BEFORE_LOAD, serve } from './server.mjs';

async function withServer(body) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'purumokka-serve-'));
  fs.mkdirSync(path.join(root, 'page'));
  fs.writeFileSync(path.join(root, 'page', 'index.html'), '<!doctype html><html><head><title>t</title></head></html>');
  fs.writeFileSync(path.join(root, 'page', 'purumokka.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d]));
  fs.writeFileSync(path.join(root, 'secret.txt'), 'outside');
  const server = await serve(path.join(root, 'page'));
  try {
    await body(server);
  } finally {
    await server.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
}

test('only the folder is served, whatever the path says', () => withServer(async server => {
  for (const [asked, status] of [['index.html', 200], ['../secret.txt', 403], ['%2e%2e/secret.txt', 403],
    ['..%2fsecret.txt', 403], ['no-such-file', 404]]) {
    // fetch would tidy "..", so the path goes as it is.
    const res = await new Promise((resolve, reject) => {
      import('node:http').then(http => http.get({ host: '127.0.0.1', port: server.port, path: '/' + asked },
        r => { r.resume(); resolve(r); }).on('error', reject));
    });
    assert.equal(res.statusCode, status, `/${asked}`);
    assert.equal(res.headers['cache-control'], 'no-store', `/${asked} is never cached`);
  }
  const wasm = await fetch(server.url + 'purumokka.wasm');
  assert.equal(wasm.headers.get('content-type'), 'application/wasm');
}));

test('a before-load script goes into index.html as a file of its own, the latest one', () => withServer(async server => {
  assert.ok(!(await (await fetch(server.url + 'index.html')).text()).includes(BEFORE_LOAD), 'none until one is given');
  server.beforeLoad('window.first = 1;');
  server.beforeLoad('window.second = 2;');
  const page = await (await fetch(server.url + 'index.html')).text();
  const src = /<head><script src="([^"]+)"><\/script>/.exec(page);
  assert.ok(src, `the script comes first in the head: ${page}`);
  const script = await fetch(new URL(src[1], server.url));
  assert.equal(script.headers.get('content-type'), 'text/javascript');
  assert.equal(await script.text(), 'window.second = 2;');
}));
