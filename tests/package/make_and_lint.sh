#!/usr/bin/env bash
# Makes the Debian package as ./package deb does, into a folder of the test
# build, and has lintian check it: an error fails, the rest is shown.
set -euo pipefail
source=$1
out=$2
rm -f "$out"/purumokka_*.deb
"$source/package" deb --build-dir "$out/build" --dist "$out" >/dev/null
lintian --fail-on error --info --display-info --pedantic "$out"/purumokka_*.deb 2>&1 |
  { grep -v '^running with root privileges' || true; }
echo "lintian: no errors"
# libdecor draws the title bar's caption with the system's faces: a CJK face
# with a "！" that has ink comes with the game.
recommends=$(dpkg-deb -f "$out"/purumokka_*.deb Recommends)
case "$recommends" in
  *fonts-noto-cjk*) ;;
  *) echo "Recommends names no CJK face for the title bar: $recommends" >&2; exit 1 ;;
esac
