# Installs the Debian packages named in "$@" that are missing. Sourced by ./play and ./test.
install_missing() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local apt=(apt-get install -y --no-install-recommends "${missing[@]}")
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get update -qq && DEBIAN_FRONTEND=noninteractive "${apt[@]}"
  elif command -v sudo >/dev/null 2>&1; then
    sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive "${apt[@]}"
  else
    echo "These packages are missing; install them as root, then run this again:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
}

GAME_PACKAGES=(g++ cmake ninja-build pkg-config libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev
  libfontconfig-dev libx11-dev fonts-kouzan-mouhitsu)
# What ./package needs to make the Debian package: dpkg-shlibdeps, file and strip.
PACKAGE_PACKAGES=(dpkg-dev file binutils)
# What tools/make_fonts needs to cut DATA/font from the installed faces.
FONT_PACKAGES=(python3-fonttools fonts-kouzan-mouhitsu fonts-dejavu-core)
# python3-fonttools: the check that DATA/font draws every text of the game.
# x11-xserver-utils and wmctrl: the desktop's scale (xrdb) and its full screen.
TEST_PACKAGES=(libgtest-dev xvfb xauth xdotool openbox x11-utils x11-xserver-utils wmctrl
  imagemagick python3 libgl1-mesa-dri python3-fonttools "${PACKAGE_PACKAGES[@]}" lintian
  desktop-file-utils appstream)
# What ./test --windows adds: Wine and the desktop its end-to-end tests drive.
# The MinGW-w64 compilers come with tools/windows/build-deps.sh.
WINDOWS_TEST_PACKAGES=(wine64 xvfb xauth xdotool openbox x11-utils imagemagick python3)
