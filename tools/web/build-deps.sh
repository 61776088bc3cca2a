#!/usr/bin/env bash
# Builds the game's third-party libraries for the browser from Debian's source
# packages, with Debian's Emscripten, as static libraries into
# build/web-deps/prefix: FreeType, HarfBuzz, SDL2, SDL2_image (stb backend) and
# SDL2_ttf (laying text out with HarfBuzz, as on the Linux desktop), which the
# page's program links in; with --tests also
# GoogleTest, which only the tests link (they run under Node).
#
# Each library is built once: a stamp in the prefix marks it done, and a later
# run only reads the stamps. Installs what it needs with apt-get (as root, or
# through sudo). SDL2's configure tries some 300 little programs, each a whole
# Emscripten link (minutes): their answers, which do not change for one
# Emscripten, come from tools/web/sdl2-checks.cmake instead.
#
#   tools/web/build-deps.sh           # the game's libraries (./package web)
#   tools/web/build-deps.sh --tests   # and GoogleTest (./test --web)
#   tools/web/build-deps.sh --checks  # ask SDL2's configure anew, into sdl2-checks.cmake
#   JOBS=1 tools/web/build-deps.sh    # parallel jobs (default 2)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
OUT="$ROOT/build/web-deps"
TOOLCHAIN="$ROOT/cmake/emscripten.cmake"
CHECKS="$ROOT/tools/web/sdl2-checks.cmake"
. "$ROOT/tools/third_party.sh"

# No threads in the browser build: SDL's own run without them there.
SDL2_OPTIONS=(-DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF -DSDL_PTHREADS=OFF)

# The page draws only the faces it ships, TrueType ones: HarfBuzz without what
# they never ask of it (CFF outlines, colour, variations, vertical text,
# drawing; HB_LEAN), and built for size, makes the program 90 KB smaller
# gzipped. tests/kit/text_pixels_test.cpp holds its lines to the desktop's.
build_harfbuzz() {
  harfbuzz_build "$1" -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_CXX_FLAGS=-DHB_LEAN
}

build_libsdl2() {
  [ -f "$CHECKS" ] || die "${CHECKS#"$ROOT"/} is missing: make it with --checks"
  cmake_build sdl2 "$1" -C "$CHECKS" "${SDL2_OPTIONS[@]}"
}

# Runs SDL2's configure without the answers, and keeps the answers it found.
ask_sdl2_checks() {
  fetch_sources libsdl2
  local dir="$BLD/sdl2-checks" src
  src="$(src_dir libsdl2)"
  rm -rf "$dir"
  log "SDL2's configure, asking every check (minutes)"
  cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release "${SDL2_OPTIONS[@]}" >"$dir.log" 2>&1 ||
    die "SDL2's configure failed; see $dir.log"
  {
    echo "# SDL2 ${UPSTREAM[libsdl2]}'s configure checks as Debian's Emscripten answers them,"
    echo "# made by tools/web/build-deps.sh --checks; read with cmake -C."
    sed -n -E 's/^(HAVE_[A-Za-z0-9_]*|LIBC_IS_[A-Za-z0-9_]*|STDC_HEADERS):INTERNAL=(.*)$/set(\1 "\2" CACHE INTERNAL "")/p' \
      "$dir/CMakeCache.txt" | sort
  } > "$CHECKS"
  echo "$(grep -c '^set' "$CHECKS") answers in ${CHECKS#"$ROOT"/}"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  if [ "${1:-}" = --checks ]; then
    install_missing "${WEB_BUILD_PACKAGES[@]}"
    ask_sdl2_checks
    exit 0
  fi
  build_deps_main "${WEB_BUILD_PACKAGES[@]}" -- "$@"
fi
