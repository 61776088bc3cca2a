# The Debian packages each script needs, and install_missing, which installs
# those of them that are missing. Sourced by ./play, ./test, ./package and
# tools/windows/build-deps.sh.
install_missing() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "These packages are missing; install them as root, then run this again:" >&2
      echo "  apt-get install ${missing[*]}" >&2
      exit 1
    fi
    root=(sudo)
  fi
  echo "installing ${missing[*]}" >&2
  # Another install may hold the dpkg lock for minutes: wait for it. The
  # package lists are read anew only when the install fails without them.
  local apt=("${root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900)
  "${apt[@]}" install -y --no-install-recommends "${missing[@]}" || {
    "${apt[@]}" update -qq && "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
  }
}

GAME_PACKAGES=(g++ cmake ninja-build pkg-config libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev
  libfontconfig-dev libx11-dev libxext-dev libwayland-dev fonts-kouzan-mouhitsu)
# What ./package needs to make the Debian package: dpkg-shlibdeps, file and strip.
PACKAGE_PACKAGES=(dpkg-dev file binutils)
# What tools/make_fonts needs to cut DATA/font from the installed faces.
FONT_PACKAGES=(python3-fonttools fonts-kouzan-mouhitsu fonts-dejavu-core)
# python3-fonttools: the check that DATA/font draws every text of the game.
# x11-xserver-utils and wmctrl: the desktop's scale (xrdb) and its full screen.
TEST_PACKAGES=(libgtest-dev xvfb xauth xdotool openbox x11-utils x11-xserver-utils wmctrl
  imagemagick python3 libgl1-mesa-dri python3-fonttools "${PACKAGE_PACKAGES[@]}" lintian
  desktop-file-utils appstream)
# The Windows build: the x86-64 MinGW-w64 compilers with posix threads (not
# the mingw-w64 metapackage), the build tools, and dpkg-source for
# tools/windows/build-deps.sh, which builds the libraries from Debian's sources.
WINDOWS_BUILD_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev cmake ninja-build make pkg-config dpkg-dev python3)
# What ./test --windows adds: Wine and the desktop its end-to-end tests drive.
WINDOWS_TEST_PACKAGES=("${WINDOWS_BUILD_PACKAGES[@]}" wine64 xvfb xauth xdotool openbox x11-utils
  imagemagick)
# The browser build: Debian's Emscripten (with its Node.js), the build tools,
# and dpkg-source for tools/web/build-deps.sh.
WEB_BUILD_PACKAGES=(emscripten cmake ninja-build make pkg-config dpkg-dev python3)
# What ./test --web adds: the three engines the page is tested in, Chromium
# and Firefox (driven by puppeteer-core, tools/web/test-deps.sh) and WebKitGTK
# (MiniBrowser through WebKitWebDriver, under Xvfb with openbox; xdotool gives
# one of its windows the keyboard).
WEB_TEST_PACKAGES=("${WEB_BUILD_PACKAGES[@]}" chromium firefox-esr webkit2gtk-driver xvfb xauth openbox xdotool
  python3-websockets imagemagick unzip)
# What ./test --wayland adds: a headless sway (wlroots) as the compositor,
# xwayland for the game as an X client in it (xhost lets root's game in),
# grim for its screenshots, and wayland-scanner with the client library and
# libxkbcommon for the test's virtual pointer and keyboard. KDE's KWin with
# its decoration, its fake input's protocol, and python3-dbus for its
# pictures and windows over D-Bus; mutter with PipeWire, GStreamer's
# PipeWire source and GObject's introspection for its screen cast, and
# libdecor's drawing (the title bar a client draws itself); a CJK face with a
# whole "！" for the title bar's caption.
WAYLAND_TEST_PACKAGES=(sway xwayland x11-xserver-utils grim libwayland-bin libxkbcommon-dev
  wayland-protocols imagemagick python3 kwin-wayland kwin-style-breeze plasma-wayland-protocols
  dbus-daemon python3-dbus mutter pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-plugins-base
  python3-gi gir1.2-gstreamer-1.0 libdecor-0-plugin-1-cairo fonts-noto-cjk)
