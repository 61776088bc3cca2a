#!/usr/bin/env bash
# Builds the game's third-party libraries for Windows x64 from Debian's source
# packages, with Debian's MinGW-w64 cross compilers, as static libraries into
# build/windows-deps/prefix: FreeType, HarfBuzz, SDL2, SDL2_image (stb backend)
# and SDL2_ttf (laying text out with HarfBuzz, as on the Linux desktop), which
# purumokka.exe links in; with --tests also
# GoogleTest, which only the tests link.
#
# Each library is built once: a stamp in the prefix marks it done, and a later
# run only reads the stamps. Installs what it needs with apt-get (as root, or
# through sudo).
#
#   tools/windows/build-deps.sh          # the game's libraries (./package windows)
#   tools/windows/build-deps.sh --tests  # and GoogleTest (./test --windows)
#   JOBS=1 tools/windows/build-deps.sh   # parallel jobs (default 2)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
OUT="$ROOT/build/windows-deps"
TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
. "$ROOT/tools/third_party.sh"

# Sourcing the script (for a single step) defines the functions only.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  build_deps_main "${WINDOWS_BUILD_PACKAGES[@]}" -- "$@"
fi
