#!/usr/bin/env bash
# Runs the page-script tests in headless Chromium (Debian's chromium, driven by playwright-core).
# Installs the npm fixtures from the lock file when they are missing. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

if [[ ! -x "${CHROMIUM:-/usr/bin/chromium}" ]]; then
  echo "page tests: ${CHROMIUM:-/usr/bin/chromium} not found (apt-get install chromium)" >&2
  exit 1
fi
if [[ ! -d node_modules ]]; then
  npm ci --no-audit --no-fund
fi

# One file at a time: each starts its own browser, and the machine may have only two cores. The harness
# limits each test; the runner's own limit (which also applies to a whole file) is the backstop.
exec node --test --test-concurrency=1 --test-timeout=600000 "$@" ./*.test.mjs
