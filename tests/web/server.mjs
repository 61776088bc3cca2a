// Serves a build folder to the browsers on 127.0.0.1, never cached (the build
// changes under the same names between runs). A script to run before the
// page's own can be put in index.html as a file of its own, so that it also
// runs under a strict Content-Security-Policy: WebDriver has no other way to
// run one before the page.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const TYPES = {
  '.wasm': 'application/wasm', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.html': 'text/html; charset=utf-8', '.css': 'text/css', '.json': 'application/json',
  '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json', '.png': 'image/png',
};
export const BEFORE_LOAD = '/.before-load.js';

export class Server {
  constructor(folder, { port = 0, headers = {} } = {}) {
    this.folder = path.resolve(folder);
    this.port = port;
    this.headers = headers;
    this.scripts = [];  // before-load scripts by number, the last one put in index.html
  }

  /** Puts `script` before the page's own in index.html from now on (null: none). */
  beforeLoad(script) {
    this.scripts.push(script);
  }

  get url() { return `http://127.0.0.1:${this.port}/`; }

  async start() {
    this.http = http.createServer((req, res) => this.answer(req, res));
    this.sockets = new Set();
    this.http.on('connection', s => { this.sockets.add(s); s.on('close', () => this.sockets.delete(s)); });
    await new Promise((resolve, reject) => {
      this.http.once('error', reject);
      this.http.listen(this.port, '127.0.0.1', resolve);
    });
    this.port = this.http.address().port;
    return this;
  }

  async stop() {
    if (!this.http) return;
    const closed = new Promise(resolve => this.http.close(resolve));
    for (const s of this.sockets) s.destroy();
    await closed;
    this.http = null;
  }

  answer(req, res) {
    const url = new URL(req.url, 'http://127.0.0.1');
    const head = { 'Cache-Control': 'no-store', ...this.headers };
    if (url.pathname === BEFORE_LOAD) {
      res.writeHead(200, { ...head, 'Content-Type': 'text/javascript' });
      res.end(this.scripts[Number(url.searchParams.get('n'))] || '');
      return;
    }
    let name;
    try { name = decodeURIComponent(url.pathname); } catch { name = '\0'; }
    const file = path.resolve(this.folder, '.' + (name.endsWith('/') ? name + 'index.html' : name));
    // A link must not lead out of the folder, ".." or not.
    if (name.split('/').includes('..') || name.includes('\0') ||
        (file !== this.folder && !file.startsWith(this.folder + path.sep))) {
      res.writeHead(403, head);
      res.end('outside the served folder');
      return;
    }
    fs.readFile(file, (err, body) => {
      if (err) {
        res.writeHead(404, head);
        res.end('not found');
        return;
      }
      const n = this.scripts.length - 1;
      if (path.basename(file) === 'index.html' && n >= 0 && this.scripts[n] != null) {
        body = Buffer.from(body.toString('utf8').replace(/<head>/i, `$&<script src="${BEFORE_LOAD}?n=${n}"></script>`));
      }
      res.writeHead(200, { ...head, 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
      res.end(req.method === 'HEAD' ? undefined : body);
    });
  }
}

export async function serve(folder, options) {
  return new Server(folder, options).start();
}
