# Debian 12 packages, by what needs them. Sourced by run.sh and test.sh.

# Building and running the program. The engine recommends gstreamer1.0-plugins-bad, which
# --no-install-recommends leaves out: without it every page load prints that a WebVTT encoder and the
# fakevideosink element are missing.
TALVORO_RUN_PACKAGES=(
  cmake ninja-build pkg-config g++ git
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libicu-dev libpcre2-dev libbrotli-dev nlohmann-json3-dev libpng-dev
  ca-certificates gstreamer1.0-plugins-bad
)

# The demo hub (the e2e fixture): an https server with a throwaway CA, run in a mount namespace; a private
# session bus and a notification listener where there is no bus; the window's screenshot.
TALVORO_DEMO_PACKAGES=(
  python3 openssl util-linux nodejs npm
  dbus python3-gi gir1.2-glib-2.0 gir1.2-gtk-3.0 xdotool
)

# A virtual display for a machine without one (xvfb-run needs xauth).
TALVORO_HEADLESS_PACKAGES=(
  xvfb xauth
)

# Every test suite: unit, page scripts in Chromium, the Linux desktop under Xvfb with real peers,
# the Windows build under wine, packaging checks, sanitizers and fuzzing.
TALVORO_TEST_PACKAGES=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang-format
  xvfb xauth dbus dbus-x11 python3-dbus python3-gi gir1.2-glib-2.0 gir1.2-gtk-3.0 python3-pytest python3-pytest-timeout
  openbox xdotool x11-utils wmctrl imagemagick dunst
  chromium libnss3-tools
  desktop-file-utils appstream python3-pefile dpkg-dev lintian devscripts
  hunspell-it hunspell-en-us sudo
  clang libclang-rt-14-dev libfuzzer-14-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  wine wine64 nsis
)

# Installs what is missing, with one clear line when a package cannot be had.
talvoro_install() {
  local missing=()
  local package
  for package in "$@"; do
    # Node.js from another source (nodesource, nvm) serves as well as Debian's and conflicts with it.
    case $package in
      nodejs) command -v node >/dev/null && continue ;;
      npm) command -v npm >/dev/null && continue ;;
    esac
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "talvoro: these Debian packages are missing: ${missing[*]}" >&2
    echo "talvoro: run this command as root (or with sudo) so it can install them." >&2
    exit 1
  fi
  echo "talvoro: installing ${missing[*]}"
  if ! apt-get update -qq >/tmp/talvoro-apt.log 2>&1 ||
     ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >>/tmp/talvoro-apt.log 2>&1; then
    echo "talvoro: could not install the packages ${missing[*]}; apt-get said:" >&2
    grep -E '^(E|W):' /tmp/talvoro-apt.log | tail -n 5 >&2
    exit 1
  fi
}
