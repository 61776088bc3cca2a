# The third-party libraries of the Windows and the browser builds, built from
# Debian's source packages: which versions, fetching them with apt-get source
# through a private deb-src list made from this machine's own apt sources
# (/etc/apt is only read), and building each once into a prefix, with a stamp
# there for each library done.
#
# Sourced by tools/windows/build-deps.sh and tools/web/build-deps.sh, which
# set ROOT, OUT (their folder under build/) and TOOLCHAIN first, and may
# define build_<package> anew.
. "$ROOT/tools/deps.sh"

PREFIX="$OUT/prefix"  # what the build links: include/, lib/, the stamps
SRC="$OUT/src"        # the unpacked sources
BLD="$OUT/build"
APTDIR="$OUT/apt"     # the private deb-src list and apt's state for it
STAMPS="$PREFIX/share/$(basename "$OUT")-stamps"
JOBS="${JOBS:-2}"
LIBS=(freetype harfbuzz libsdl2 libsdl2-image libsdl2-ttf)  # the game's, in build order
TEST_LIBS=(googletest)                             # with --tests

# Source package -> the Debian version wanted, and the upstream version to
# fall back on: tools/third_party_versions.txt, the one place they are written.
declare -A WANT=() UPSTREAM=()
while read -r package debian upstream; do
  case "$package" in ''|'#'*) continue ;; esac
  WANT[$package]="$debian"
  UPSTREAM[$package]="$upstream"
done < "$ROOT/tools/third_party_versions.txt"
unset package debian upstream

log() { printf '\033[1m== %s\033[0m\n' "$*"; }
die() { echo "build-deps: $*" >&2; exit 1; }

# ---------------------------------------------------------------------------
# 1. Sources: apt-get source with a private deb-src list made from this
#    machine's own apt sources; /etc/apt is only read.
# ---------------------------------------------------------------------------
make_source_list() {
  local list="$APTDIR/sources.list"
  mkdir -p "$APTDIR/no-more-lists" "$APTDIR/lists/partial" "$APTDIR/cache/archives/partial"
  python3 "$ROOT/tools/deb_src_list.py" /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    /etc/apt/sources.list.d/*.sources > "$list"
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

src_dir() { # the unpacked tree of a source package at the version the table asks for
  local d
  # A digit after the name: libsdl2's tree, not libsdl2-image's.
  for d in "$SRC/$1"-[0-9]*/; do
    [ -f "$d/.unpacked-version" ] && [ "$(cat "$d/.wanted-version" 2>/dev/null)" = "${WANT[$1]}" ] &&
      { echo "${d%/}"; return 0; }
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
    # Only one tree of a library, so that nothing takes an older one's files.
    rm -rf "$SRC/$lib"-[0-9]*/
    # The signing keys of Debian developers are not on this machine.
    dpkg-source --no-check -x "$dsc" "$dir" >/dev/null
    echo "$ver" > "$dir/.unpacked-version"
    echo "${WANT[$lib]}" > "$dir/.wanted-version"  # the table's, which $ver may stand in for
  done
}

# ---------------------------------------------------------------------------
# 2. Builds, each once: $STAMPS/<package> marks a library as installed.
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

# SDL2_ttf lays text out with HarfBuzz, as Debian's own SDL2_ttf does: without
# it the lines come out differently spaced than on the Linux desktop. Only
# FreeType is wanted of HarfBuzz's helpers; its own Unicode tables stand in
# for GLib's and ICU's, and its own lock for the threads' (the page has none; on
# Windows it takes Windows' own).
harfbuzz_build() { # srcdir [more cmake args...]
  cmake_build harfbuzz "$1" \
    -DHB_HAVE_FREETYPE=ON -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF -DHB_HAVE_GRAPHITE2=OFF \
    -DHB_HAVE_GOBJECT=OFF -DHB_HAVE_INTROSPECTION=OFF -DHB_BUILD_SUBSET=OFF -DHB_BUILD_UTILS=OFF \
    -DHB_HAVE_UNISCRIBE=OFF -DHB_HAVE_GDI=OFF -DHB_HAVE_DIRECTWRITE=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_Threads=ON -DCMAKE_PREFIX_PATH="$PREFIX" "${@:2}"
}
build_harfbuzz() { harfbuzz_build "$1"; }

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
    -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=ON -DSDL2TTF_SAMPLES=OFF
}

build_googletest() {
  cmake_build googletest "$1" \
    -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
}

# What a library's stamp says: its wanted version and how it is built (the
# functions that build it, SDL2's options, the toolchain file and SDL2's
# configure answers), so that a changed version or recipe builds it again.
stamp_of() {
  local recipe
  recipe="$({
    declare -f cmake_build harfbuzz_build "build_$1"
    declare -p SDL2_OPTIONS 2>/dev/null || true
    cat "$TOOLCHAIN" "${CHECKS:-/dev/null}"
  } | sha1sum | cut -c1-12)"
  echo "${WANT[$1]} $recipe"
}

build_all() { # the libraries named, those whose stamp is missing or old
  local lib dir t0 t1 todo=()
  mkdir -p "$STAMPS"
  for lib in "$@"; do
    [ "$(cat "$STAMPS/$lib" 2>/dev/null)" = "$(stamp_of "$lib")" ] || todo+=("$lib")
  done
  if [ ${#todo[@]} -eq 0 ]; then
    echo "build-deps: $* already in ${PREFIX#"$ROOT"/}"
    return 0
  fi
  fetch_sources "${todo[@]}"
  for lib in "${todo[@]}"; do
    dir="$(src_dir "$lib")"
    log "building $lib $(cat "$dir/.unpacked-version")"
    t0=$(date +%s)
    "build_$lib" "$dir"
    t1=$(date +%s)
    SECS[$lib]=$((t1 - t0))
    echo "$lib: $((t1 - t0)) s"
    stamp_of "$lib" > "$STAMPS/$lib"
  done
}

# ---------------------------------------------------------------------------
# main PACKAGES...: the Debian packages the build needs, then the script's
# own arguments after "--".
build_deps_main() {
  local packages=() libs=("${LIBS[@]}") arg
  while [ $# -gt 0 ] && [ "$1" != -- ]; do packages+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  for arg in "$@"; do
    case "$arg" in
      --tests) libs+=("${TEST_LIBS[@]}") ;;
      -h|--help) sed -n '2,/^set -e/{/^set -e/d;s/^# \{0,1\}//p}' "$0"; exit 0 ;;
      *) echo "unknown option: $arg (see --help)" >&2; exit 2 ;;
    esac
  done
  local t0; t0=$(date +%s)
  install_missing "${packages[@]}"
  build_all "${libs[@]}"
  local lib
  if [ ${#SECS[@]} -gt 0 ]; then
    log "build times"
    for lib in "${libs[@]}"; do
      [ -n "${SECS[$lib]:-}" ] && printf '  %-14s %4d s\n' "$lib" "${SECS[$lib]}"
    done
    echo "prefix: ${PREFIX#"$ROOT"/} ($(du -sh "$PREFIX" | cut -f1)), done in $(( $(date +%s) - t0 )) s"
  fi
}
