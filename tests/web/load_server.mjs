// Serves a page folder as `python3 -m http.server` does, which the README
// tells players to use: each file's date as Last-Modified, and 304 Not
// Modified for a revalidation no older than it (so that a zip's pinned dates
// make a changed file look unchanged), no Cache-Control. Counts what it sends.
// `slow`: {latencyMs, bytesPerSecond}, every answer held that long and all of
// them sharing that bandwidth, as a slow network would, whoever asks (a
// browser's own throttling leaves out what its service worker fetches).
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const TYPES = {
  '.wasm': 'application/wasm', '.js': 'text/javascript', '.html': 'text/html', '.css': 'text/css',
  '.json': 'application/json', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};

export class LoadServer {
  constructor(folder, { headers = {}, slow = null } = {}) {
    this.folder = path.resolve(folder);
    this.headers = headers;
    this.slow = slow;
    this.lineFreeAt = 0;  // when the shared bandwidth is next free
    this.log = [];  // {path, status, bytes}, in order
    this.from = 0;
  }

  get url() { return `http://127.0.0.1:${this.port}/`; }

  async start() {
    this.http = http.createServer((req, res) => this.answer(req, res));
    this.sockets = new Set();
    this.http.on('connection', s => { this.sockets.add(s); s.on('close', () => this.sockets.delete(s)); });
    await new Promise(resolve => this.http.listen(0, '127.0.0.1', resolve));
    this.port = this.http.address().port;
    return this;
  }

  async stop() {
    const closed = new Promise(resolve => this.http.close(resolve));
    for (const s of this.sockets) s.destroy();
    await closed;
  }

  /** From here on, since() counts. */
  mark() { this.from = this.log.length; }

  /** The bytes sent since mark(), and what was asked. */
  since() {
    const part = this.log.slice(this.from);
    return { bytes: part.reduce((sum, r) => sum + r.bytes, 0), requests: part.map(r => `${r.path} ${r.status}`) };
  }

  answer(req, res) {
    if (!this.slow) {
      this.reply(req, res);
      return;
    }
    setTimeout(() => this.reply(req, res), this.slow.latencyMs);
  }

  // The body a piece at a time, each when the shared line has carried the ones before.
  send(res, body) {
    if (!this.slow) {
      res.end(body);
      return;
    }
    const piece = 16384;
    const next = at => {
      if (at >= body.length) {
        res.end();
        return;
      }
      const part = body.subarray(at, at + piece);
      const start = Math.max(Date.now(), this.lineFreeAt);
      this.lineFreeAt = start + 1000 * part.length / this.slow.bytesPerSecond;
      setTimeout(() => { res.write(part); next(at + piece); }, this.lineFreeAt - Date.now());
    };
    next(0);
  }

  reply(req, res) {
    const url = new URL(req.url, 'http://127.0.0.1');
    const name = decodeURIComponent(url.pathname);
    const file = path.join(this.folder, name.endsWith('/') ? name + 'index.html' : name);
    const note = (status, bytes) => this.log.push({ path: req.url, status, bytes });
    if (name.split('/').includes('..') || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404, this.headers);
      res.end();
      note(404, 0);
      return;
    }
    const stat = fs.statSync(file);
    const modified = new Date(Math.floor(stat.mtimeMs / 1000) * 1000);
    const since = req.headers['if-modified-since'] && new Date(req.headers['if-modified-since']);
    if (since && !isNaN(since) && modified <= since) {
      res.writeHead(304, this.headers);
      res.end();
      note(304, 0);
      return;
    }
    const body = fs.readFileSync(file);
    res.writeHead(200, { ...this.headers, 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                         'Content-Length': body.length, 'Last-Modified': modified.toUTCString() });
    this.send(res, body);
    note(200, body.length);
  }
}
