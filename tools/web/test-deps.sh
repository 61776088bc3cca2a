#!/usr/bin/env bash
# The browser tests' npm packages (tests/web/package-lock.json), installed
# into tests/web/node_modules when missing or older than the lock. Node and
# npm come from Debian (emscripten brings nodejs); puppeteer-core drives
# Debian's own Chromium and Firefox, so it downloads no browser.
set -euo pipefail
WEB="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tests/web" && pwd)"
if ! command -v npm >/dev/null 2>&1; then
  . "$(dirname "${BASH_SOURCE[0]}")/../deps.sh"
  install_missing npm
fi
stamp="$WEB/node_modules/.package-lock.json"
if [ -f "$stamp" ] && [ "$stamp" -nt "$WEB/package-lock.json" ]; then
  exit 0
fi
cd "$WEB"
PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
