#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
#   scripts/run.sh          the program, against the real hub
#   scripts/run.sh --demo   the program against the bundled fixture hub (needs root: it runs in a mount
#                           namespace; a user runs it with `sudo -E`, and the program then runs as that user)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

demo=0
[ "${1:-}" = "--demo" ] && demo=1

talvoro_install "${TALVORO_RUN_PACKAGES[@]}"
[ $demo -eq 1 ] && talvoro_install "${TALVORO_DEMO_PACKAGES[@]}"

if ! cmake --preset release >/tmp/talvoro-configure.log 2>&1; then
  echo "talvoro: configuring the build failed:" >&2
  grep -E 'Error|error|not found' /tmp/talvoro-configure.log | head -n 10 >&2
  exit 1
fi
# A build that is up to date costs a second here; ninja rebuilds only what changed.
cmake --build --preset release -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target talvoro-chat

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # The hint below must work as printed on a fresh machine, so the virtual display comes first.
  talvoro_install "${TALVORO_HEADLESS_PACKAGES[@]}"
  echo "talvoro: there is no graphical display here (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
  echo "talvoro: start it from a desktop session, or run it on a virtual display: xvfb-run -a bash scripts/run.sh${1:+ $1}" >&2
  exit 1
fi

if [ $demo -eq 1 ]; then
  exec /usr/bin/python3 tests/e2e/demo.py --bin build/release/bin/talvoro-chat
fi
exec build/release/bin/talvoro-chat
