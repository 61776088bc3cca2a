#!/usr/bin/env python3
"""Serves a build folder to the browser on 127.0.0.1.

As a module:  with Server(folder) as server: ... server.url ...
As a command: python3 tests/web/serve.py FOLDER [--port N]
"""
import argparse
import functools
import http.server
import os
import sys
import threading
import urllib.parse


class _Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".mjs": "text/javascript",
        ".html": "text/html; charset=utf-8",
        ".data": "application/octet-stream",
        ".webmanifest": "application/manifest+json",
    }

    def send_head(self):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        # The standard handler silently drops "..", which would serve some other
        # file than the one asked for; a link could still lead out of the folder.
        root = os.path.realpath(self.directory)
        real = os.path.realpath(self.translate_path(self.path))
        if ".." in path.split("/") or os.path.commonpath([root, real]) != root:
            self.send_error(403, "outside the served folder")
            return None
        return super().send_head()

    def end_headers(self):
        # The build changes under the same names between test runs.
        self.send_header("Cache-Control", "no-store")
        for name, value in self.server.extra_headers.items():
            self.send_header(name, value)
        super().end_headers()

    def log_message(self, format, *args):
        pass


class _QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A browser closing a connection early is normal; anything else is shown.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


class Server:
    def __init__(self, folder, port=0, headers=None):
        """`headers`: sent with every response, such as a Content-Security-Policy."""
        handler = functools.partial(_Handler, directory=os.path.abspath(folder))
        self._httpd = _QuietServer(("127.0.0.1", port), handler)
        self._httpd.extra_headers = dict(headers or {})
        self.port = self._httpd.server_address[1]
        self.url = f"http://127.0.0.1:{self.port}/"
        self._thread = None

    def start(self):
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)
        self._thread.start()
        return self

    def stop(self):
        self._httpd.shutdown()
        self._httpd.server_close()
        self._thread.join()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    if not os.path.isdir(args.folder):
        parser.error(f"not a folder: {args.folder}")
    server = Server(args.folder, args.port)
    print(server.url, flush=True)
    try:
        server._httpd.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server._httpd.server_close()


if __name__ == "__main__":
    main()
