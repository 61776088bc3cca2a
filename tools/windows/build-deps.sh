#!/usr/bin/env bash
# Builds the game's third-party libraries for Windows x64 from Debian's source
# packages, with Debian's MinGW-w64 cross compilers, as static libraries into
# build/windows-deps/prefix:
#   FreeType, SDL2, SDL2_image (stb backend), SDL2_ttf (no HarfBuzz), GoogleTest.
#
# Each library is built once: a stamp in the prefix marks it done, and a second
# run only checks the stamps and the test program. Run as root (or with sudo
# available) when the cross compilers are not installed yet.
#
#   tools/windows/build-deps.sh            # build what is missing, then check
#   tools/windows/build-deps.sh --no-check # skip the final test program
#   tools/windows/build-deps.sh --wine     # also run the test program under Wine
#   JOBS=1 tools/windows/build-deps.sh     # parallel jobs (default 2)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
OUT="$ROOT/build/windows-deps"
PREFIX="$OUT/prefix"
SRC="$OUT/src"
BLD="$OUT/build"
APTDIR="$OUT/apt"
STAMPS="$PREFIX/share/windows-deps-stamps"
TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
JOBS="${JOBS:-2}"
TRIPLET=x86_64-w64-mingw32

RUN_CHECK=1
RUN_WINE=0
for arg in "$@"; do
  case "$arg" in
    --no-check) RUN_CHECK=0 ;;
    --wine) RUN_WINE=1 ;;
    -h|--help) sed -n '2,13p' "${BASH_SOURCE[0]}"; exit 0 ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done

# Source package, wanted Debian version (bookworm), upstream version it must
# have if that exact Debian version is gone from the archive.
LIBS=(freetype libsdl2 libsdl2-image libsdl2-ttf googletest)
declare -A WANT=(
  [freetype]=2.12.1+dfsg-5+deb12u4
  [libsdl2]=2.26.5+dfsg-1
  [libsdl2-image]=2.6.3+dfsg-1
  [libsdl2-ttf]=2.20.1+dfsg-2
  [googletest]=1.12.1-0.2
)
declare -A UPSTREAM=(
  [freetype]=2.12.1
  [libsdl2]=2.26.5
  [libsdl2-image]=2.6.3
  [libsdl2-ttf]=2.20.1
  [googletest]=1.12.1
)

log() { printf '\033[1m== %s\033[0m\n' "$*"; }
die() { echo "build-deps: $*" >&2; exit 1; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1; then sudo "$@"
  else die "needs root to run: $*"
  fi
}

# ---------------------------------------------------------------------------
# 1. Host tools: the x86-64 posix MinGW-w64 compilers and the build tools.
# ---------------------------------------------------------------------------
HOST_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  cmake ninja-build make pkg-config dpkg-dev)

install_missing() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' \
      || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing ${missing[*]}"
  local apt_install=(env DEBIAN_FRONTEND=noninteractive apt-get install -y
    --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}")
  if ! as_root "${apt_install[@]}"; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root "${apt_install[@]}"
  fi
}

# ---------------------------------------------------------------------------
# 2. Sources: apt-get source with a private deb-src list made from this
#    machine's own apt sources; /etc/apt is only read.
# ---------------------------------------------------------------------------
make_source_list() {
  local list="$APTDIR/sources.list" f
  mkdir -p "$APTDIR/no-more-lists" "$APTDIR/lists/partial" "$APTDIR/cache/archives/partial"
  : > "$list.new"
  # One-line format: "deb [options] uri suite components" -> "deb-src ...".
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n -E 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$f" >> "$list.new"
  done
  # deb822 format: every enabled stanza whose Types has "deb" becomes a
  # one-line deb-src entry per URI and suite.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush(   n, m, i, j, u, s, opts) {
        if (types ~ /(^|[[:space:]])deb([[:space:]]|$)/ && tolower(enabled) != "no" && uris != "") {
          opts = ""
          if (signedby != "") opts = opts " signed-by=" signedby
          if (trusted != "") opts = opts " trusted=" trusted
          if (opts != "") opts = " [" substr(opts, 2) "]"
          n = split(uris, u, /[[:space:]]+/)
          m = split(suites, s, /[[:space:]]+/)
          for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
            if (u[i] != "" && s[j] != "")
              print "deb-src" opts " " u[i] " " s[j] " " comps
        }
        types = uris = suites = comps = signedby = trusted = enabled = ""; key = ""
      }
      /^[[:space:]]*#/ { next }
      /^[[:space:]]*$/ { flush(); next }
      /^[[:space:]]/ { next }   # continuation line (an inline key): not used
      {
        key = tolower($0); sub(/:.*/, "", key)
        val = $0; sub(/^[^:]*:[[:space:]]*/, "", val); sub(/[[:space:]]+$/, "", val)
        if (key == "types") types = val
        else if (key == "uris") uris = val
        else if (key == "suites") suites = val
        else if (key == "components") comps = val
        else if (key == "enabled") enabled = val
        else if (key == "trusted") trusted = val
        else if (key == "signed-by" && val ~ /^\//) signedby = val
      }
      END { flush() }
    ' "$f" >> "$list.new"
  done
  sort -u "$list.new" > "$list"
  rm -f "$list.new"
  [ -s "$list" ] || die "no deb entries found in /etc/apt to derive deb-src entries from"
}

APT_OPTS=()
apt_private() {
  # -o Dir::Cache keeps the package caches built from these lists away from
  # the system's own.
  APT_OPTS=(-o "Dir::Etc::SourceList=$APTDIR/sources.list"
    -o "Dir::Etc::SourceParts=$APTDIR/no-more-lists"
    -o "Dir::State::Lists=$APTDIR/lists"
    -o "Dir::Cache=$APTDIR/cache")
  # As root apt downloads as _apt, who may not write into the build tree.
  [ "$(id -u)" -eq 0 ] && APT_OPTS+=(-o APT::Sandbox::User=root)
  return 0
}

src_dir() { # the unpacked tree of a source package, if there is one
  local d
  # A digit after the name: libsdl2's tree, not libsdl2-image's.
  for d in "$SRC/$1"-[0-9]*/; do
    [ -f "$d/.unpacked-version" ] && { echo "${d%/}"; return 0; }
  done
  return 1
}

fetch_sources() {
  local need=() lib
  for lib in "$@"; do src_dir "$lib" >/dev/null || need+=("$lib"); done
  [ ${#need[@]} -eq 0 ] && return 0

  make_source_list
  apt_private
  log "apt-get update (private deb-src lists under ${APTDIR#"$ROOT"/})"
  apt-get "${APT_OPTS[@]}" update -qq

  mkdir -p "$SRC"
  local ver avail dsc dir
  for lib in "${need[@]}"; do
    ver="${WANT[$lib]}"
    avail="$(apt-cache "${APT_OPTS[@]}" showsrc "$lib" 2>/dev/null \
      | sed -n 's/^Version: //p' | sort -u)"
    if ! grep -qxF "$ver" <<<"$avail"; then
      ver="$(grep -E "^([0-9]+:)?${UPSTREAM[$lib]//./\\.}[+~-]" <<<"$avail" \
        | sort -V | tail -n1 || true)"
      [ -n "$ver" ] || die "$lib: no ${UPSTREAM[$lib]} source in the archive (have: $(echo $avail))"
      echo "$lib: ${WANT[$lib]} is gone from the archive, taking $ver"
    fi
    log "fetching $lib $ver"
    (cd "$SRC" && apt-get "${APT_OPTS[@]}" source --download-only -qq "$lib=$ver")
    dsc="$(ls "$SRC/${lib}_${ver#*:}.dsc")"
    dir="$SRC/$lib-${ver#*:}"
    rm -rf "$dir"
    # The signing keys of Debian developers are not on this machine.
    dpkg-source --no-check -x "$dsc" "$dir" >/dev/null
    echo "$ver" > "$dir/.unpacked-version"
  done
}

# ---------------------------------------------------------------------------
# 3. Builds, each once: $STAMPS/<package> marks a library as installed.
# ---------------------------------------------------------------------------
declare -A SECS=()

cmake_build() { # name srcdir [cmake args...]: configure, build, install
  local name="$1" src="$2"; shift 2
  local dir="$BLD/$name" logf="$BLD/$name.log"
  rm -rf "$dir"; mkdir -p "$dir"
  if ! {
    cmake -S "$src" -B "$dir" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
      -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$PREFIX" \
      -DCMAKE_INSTALL_LIBDIR=lib \
      -DBUILD_SHARED_LIBS=OFF \
      "$@" &&
    cmake --build "$dir" -j "$JOBS" &&
    cmake --install "$dir"
  } >"$logf" 2>&1; then
    tail -n 40 "$logf" >&2
    die "$name failed; the whole log is $logf"
  fi
}

build_freetype() {
  cmake_build freetype "$1" \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_libsdl2() {
  cmake_build sdl2 "$1" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF \
    -DSDL_STATIC_PIC=OFF
}

build_libsdl2-image() {
  # Loading JPEG and PNG goes through stb_image, so the installed package
  # config must not ask for libjpeg and libpng; upstream's template asks for
  # them whatever the backend.
  local cfg="$1/SDL2_imageConfig.cmake.in" kind
  for kind in JPG PNG; do
    sed -i -E "s/^if\(SDL2IMAGE_${kind} AND NOT SDL2IMAGE_VENDORED /if(SDL2IMAGE_${kind} AND NOT SDL2IMAGE_BACKEND_STB AND NOT SDL2IMAGE_VENDORED /" "$cfg"
    grep -q "^if(SDL2IMAGE_${kind} AND NOT SDL2IMAGE_BACKEND_STB " "$cfg" \
      || die "SDL2_imageConfig.cmake.in: the $kind condition has changed; see build_libsdl2-image"
  done
  cmake_build sdl2_image "$1" \
    -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF \
    -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_BACKEND_WIC=OFF \
    -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF
}

build_libsdl2-ttf() {
  cmake_build sdl2_ttf "$1" \
    -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
}

build_googletest() {
  cmake_build googletest "$1" \
    -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
}

build_all() {
  local lib dir t0 t1
  mkdir -p "$STAMPS"
  local todo=()
  for lib in "${LIBS[@]}"; do
    [ -f "$STAMPS/$lib" ] || todo+=("$lib")
  done
  [ ${#todo[@]} -gt 0 ] && fetch_sources "${todo[@]}"
  for lib in "${LIBS[@]}"; do
    if [ -f "$STAMPS/$lib" ]; then
      echo "$lib $(cat "$STAMPS/$lib"): already in the prefix"
      continue
    fi
    dir="$(src_dir "$lib")"
    log "building $lib $(cat "$dir/.unpacked-version")"
    t0=$(date +%s)
    "build_$lib" "$dir"
    t1=$(date +%s)
    SECS[$lib]=$((t1 - t0))
    echo "$lib: $((t1 - t0)) s"
    cat "$dir/.unpacked-version" > "$STAMPS/$lib"
  done
}

# ---------------------------------------------------------------------------
# 4. Proof: a throwaway consumer in a temporary folder finds the libraries
#    with find_package, links everything statically, and imports no DLL
#    but Windows' own.
# ---------------------------------------------------------------------------
CHECK_DIR=""
check_consumer() {
  CHECK_DIR="$(mktemp -d "${TMPDIR:-/tmp}/windows-deps-check.XXXXXX")"
  local c="$CHECK_DIR"
  cat > "$c/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(windows_deps_check LANGUAGES C CXX)
set(CMAKE_CXX_STANDARD 20)

find_package(SDL2 REQUIRED CONFIG)
find_package(SDL2_image REQUIRED CONFIG)
find_package(SDL2_ttf REQUIRED CONFIG)
find_package(GTest REQUIRED CONFIG)

set(sdl_libs SDL2_image::SDL2_image-static SDL2_ttf::SDL2_ttf-static SDL2::SDL2-static)
add_link_options(-static -static-libgcc -static-libstdc++)

# A window program: WIN32 gives -mwindows; SDL2main supplies WinMain.
add_executable(check_gui WIN32 gui.cpp)
target_link_libraries(check_gui PRIVATE SDL2::SDL2main ${sdl_libs})

# A console program for Wine: prints the versions, decodes a PNG.
add_executable(check_console console.cpp)
target_link_libraries(check_console PRIVATE ${sdl_libs})

add_executable(check_gtest gtest.cpp)
target_link_libraries(check_gtest PRIVATE GTest::gtest_main)
CMAKE
  cat > "$c/gui.cpp" <<'CPP'
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <string>

int main(int argc, char** argv) {
  (void)argc; (void)argv;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  TTF_Init();
  std::string title = "check";
  SDL_Window* w = SDL_CreateWindow(title.c_str(), 0, 0, 64, 64, 0);
  SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  SDL_Surface* png = IMG_Load("missing.png");
  TTF_Font* font = TTF_OpenFont("missing.ttf", 12);
  if (font) TTF_CloseFont(font);
  if (png) SDL_FreeSurface(png);
  if (r) SDL_DestroyRenderer(r);
  if (w) SDL_DestroyWindow(w);
  TTF_Quit();
  IMG_Quit();
  SDL_Quit();
  return 0;
}
CPP
  cat > "$c/console.cpp" <<'CPP'
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <cstdio>
#include <string>

// A 2x2 RGBA PNG: an orange row over a blue one.
static const unsigned char kPng[] = {
  0x89,0x50,0x4e,0x47,0x0d,0x0a,0x1a,0x0a,0x00,0x00,0x00,0x0d,0x49,0x48,0x44,0x52,
  0x00,0x00,0x00,0x02,0x00,0x00,0x00,0x02,0x08,0x06,0x00,0x00,0x00,0x72,0xb6,0x0d,
  0x24,0x00,0x00,0x00,0x14,0x49,0x44,0x41,0x54,0x78,0x9c,0x63,0xf8,0xdf,0xc0,0xf0,
  0x1f,0x84,0x19,0x18,0x80,0x34,0x08,0x03,0x00,0x51,0xce,0x08,0xf9,0x7d,0x14,0x17,
  0x5b,0x00,0x00,0x00,0x00,0x49,0x45,0x4e,0x44,0xae,0x42,0x60,0x82};

int main() {
  SDL_SetMainReady();
  SDL_version v;
  SDL_GetVersion(&v);
  std::printf("SDL %d.%d.%d\n", v.major, v.minor, v.patch);
  const SDL_version* iv = IMG_Linked_Version();
  const SDL_version* tv = TTF_Linked_Version();
  std::printf("SDL_image %d.%d.%d\n", iv->major, iv->minor, iv->patch);
  std::printf("SDL_ttf %d.%d.%d\n", tv->major, tv->minor, tv->patch);
  if (TTF_Init() != 0) { std::printf("TTF_Init: %s\n", TTF_GetError()); return 1; }
  int ft_major = 0, ft_minor = 0, ft_patch = 0;
  TTF_GetFreeTypeVersion(&ft_major, &ft_minor, &ft_patch);
  std::printf("FreeType %d.%d.%d\n", ft_major, ft_minor, ft_patch);
  SDL_Surface* s = IMG_Load_RW(SDL_RWFromConstMem(kPng, sizeof kPng), 1);
  if (!s) { std::printf("IMG_Load_RW: %s\n", IMG_GetError()); return 1; }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  const Uint8* p = static_cast<const Uint8*>(rgba->pixels);
  const Uint8* q = p + rgba->pitch;
  std::string result = (s->w == 2 && s->h == 2 && p[0] == 255 && p[1] == 128 && p[2] == 0
                        && q[0] == 0 && q[1] == 0 && q[2] == 255) ? "ok" : "WRONG PIXELS";
  std::printf("PNG %dx%d: %s\n", s->w, s->h, result.c_str());
  SDL_FreeSurface(rgba);
  SDL_FreeSurface(s);
  TTF_Quit();
  return result == "ok" ? 0 : 1;
}
CPP
  cat > "$c/gtest.cpp" <<'CPP'
#include <gtest/gtest.h>
#include <string>
TEST(WindowsDeps, Works) { EXPECT_EQ(std::string("a") + "b", "ab"); }
CPP

  log "test consumer in $c"
  if ! {
    cmake -S "$c" -B "$c/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
      -DCMAKE_BUILD_TYPE=Release &&
    cmake --build "$c/build" -j "$JOBS"
  } >"$c/build.log" 2>&1; then
    tail -n 40 "$c/build.log" >&2
    die "the test consumer did not build; see $c/build.log"
  fi

  # Only Windows' own DLLs may be imported.
  local exe dll bad=0
  local allowed='^(KERNEL32|USER32|GDI32|WINMM|IMM32|OLE32|OLEAUT32|VERSION|SETUPAPI|SHELL32|ADVAPI32|msvcrt|CFGMGR32|COMDLG32|WS2_32|dwmapi|api-ms-win-[a-z0-9-]+)\.dll$'
  for exe in "$c"/build/check_*.exe; do
    echo "$(basename "$exe") imports:"
    while read -r dll; do
      if grep -qiE "$allowed" <<<"$dll"; then echo "  $dll"
      else echo "  $dll   <-- not a Windows system DLL"; bad=1
      fi
    done < <("$TRIPLET-objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  done
  [ "$bad" -eq 0 ] || die "a test program needs a DLL that Windows does not have"
  echo "test consumer: ok"
}

# ---------------------------------------------------------------------------
# 5. Optional: run the console test programs under Wine.
# ---------------------------------------------------------------------------
run_under_wine() {
  install_missing wine64
  local wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver64
  [ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
  export WINEPREFIX="$OUT/wineprefix" WINEDEBUG=-all WINEARCH=win64
  # No Mono or Gecko: nothing here needs .NET or a browser engine.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    log "creating the Wine prefix ${WINEPREFIX#"$ROOT"/}"
    local t0; t0=$(date +%s)
    "$wine" wineboot --init </dev/null >/dev/null 2>&1 || true
    "$wineserver" -w
    echo "Wine prefix created in $(( $(date +%s) - t0 )) s"
  fi
  # One wineserver for all the runs below, detached from every pipe. It puts
  # itself in the background once its socket is ready, so waiting for the
  # started process means the server is there.
  setsid "$wineserver" -p </dev/null >/dev/null 2>&1 &
  wait $! || true
  local exe
  for exe in check_console check_gtest; do
    log "wine64 $exe.exe"
    "$wine" "$CHECK_DIR/build/$exe.exe" </dev/null 2>/dev/null | tr -d '\r' \
      || die "$exe.exe failed under Wine"
  done
  "$wineserver" -k || true
}

# ---------------------------------------------------------------------------
main() {
  local t0; t0=$(date +%s)
  install_missing "${HOST_PACKAGES[@]}"
  build_all
  local lib
  if [ ${#SECS[@]} -gt 0 ]; then
    log "build times"
    for lib in "${LIBS[@]}"; do
      [ -n "${SECS[$lib]:-}" ] && printf '  %-14s %4d s\n' "$lib" "${SECS[$lib]}"
    done
  fi
  log "versions in the prefix"
  for lib in "${LIBS[@]}"; do printf '  %-14s %s\n' "$lib" "$(cat "$STAMPS/$lib")"; done
  echo "prefix: ${PREFIX#"$ROOT"/} ($(du -sh "$PREFIX" | cut -f1))"
  if [ "$RUN_CHECK" -eq 1 ] || [ "$RUN_WINE" -eq 1 ]; then
    check_consumer
    [ "$RUN_WINE" -eq 1 ] && run_under_wine
    rm -rf "$CHECK_DIR"
  fi
  echo "done in $(( $(date +%s) - t0 )) s"
}

# Sourcing the script (for a single step) defines the functions only.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  main
fi
