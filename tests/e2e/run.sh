#!/usr/bin/env bash
# Runs the Linux end-to-end suite against the unchanged program.
#
# Needs root (a mount namespace per run, ports 443 and 80 on loopback) and the
# Debian packages listed in tests/e2e/README.md. The program is
# build/dev/bin/talvoro-chat unless TALVORO_BIN names another;
# TALVORO_E2E_TARGET=minibrowser runs the engine-level cases against
# WebKitGTK's MiniBrowser instead. Extra arguments go to pytest
# (e.g. -k close, -x, -v, or test files relative to tests/e2e). The exit code
# is pytest's.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [ ! -f "$here/node_modules/jquery/dist/jquery.min.js" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi

timeout_option=()
if /usr/bin/python3 -c 'import pytest_timeout' 2>/dev/null; then
  timeout_option=(--timeout="${TALVORO_E2E_TIMEOUT:-90}")
fi  # else the harness's own alarm ends a case after TALVORO_E2E_TIMEOUT seconds

if [ -n "${TALVORO_BIN:-}" ]; then
  TALVORO_BIN="$(realpath -m "$TALVORO_BIN")"
  export TALVORO_BIN
fi

# From here, test paths given as arguments are relative to tests/e2e; none
# given means the whole suite. Debian's interpreter, whatever python3 comes
# first on PATH: the suite uses Debian's python3-pytest, python3-gi and
# python3-pytest-timeout.
cd "$here"
exec /usr/bin/python3 -m pytest -q "${timeout_option[@]}" "$@"
