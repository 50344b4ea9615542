#!/usr/bin/env bash
# The whole benchmark in one command. It builds what it needs (the `bench` preset: the program as a
# release build and the Google Benchmark programs), runs the core benchmarks, the bridge's hook cost
# in headless Chromium and the whole-program figures of Talvoro Chat beside WebKitGTK's MiniBrowser
# and Chromium in app mode, then prints the table and writes it to build/bench/results.md (the raw
# figures beside it, as JSON).
#
#   bash bench/run.sh            # the full run, about 60 minutes (more on a loaded machine)
#   bash bench/run.sh --quick    # everything once and briefly (about 7 minutes): proves the road
#
# Needs root, like the e2e suite: the hub fixture listens on port 443 inside a mount namespace.
# Debian packages: those of the e2e suite (tests/e2e/README.md), libbenchmark-dev,
# libwebkit2gtk-4.1-0 (MiniBrowser), chromium, nodejs and npm (the hook cost).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talvoro_install "${TALVORO_RUN_PACKAGES[@]}" "${TALVORO_DEMO_PACKAGES[@]}" "${TALVORO_TEST_PACKAGES[@]}"
root=$PWD
out=$root/build/bench

quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: bash bench/run.sh [--quick]" >&2; exit 2 ;;
esac

step() { echo; echo "=== $*"; }

step "build (preset bench)"
mkdir -p "$out"
cmake --preset bench >"$out/configure.log" 2>&1 || { cat "$out/configure.log"; exit 1; }
cmake --build --preset bench -j2

step "core benchmarks"
core_args=()
for program in "$out"/bin/bench_*; do
  [ -x "$program" ] || continue
  name=$(basename "$program")
  if [ $quick = 1 ]; then
    options=(--benchmark_min_time=0.05)
  else
    options=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
  fi
  echo "--- $name"
  "$program" "${options[@]}" --benchmark_out="$out/$name.json" --benchmark_out_format=json
  core_args+=(--core "$out/$name.json")
done

step "bridge hook cost (headless Chromium)"
hooks=$out/page_hook_cost.json
rm -f "$hooks"
if [ -f bench/page_hook_cost.mjs ] && command -v node >/dev/null && [ -x /usr/bin/chromium ]; then
  if [ ! -d tests/page/node_modules/playwright-core ]; then
    (cd tests/page && npm ci --no-audit --no-fund --loglevel=error)
  fi
  node bench/page_hook_cost.mjs | tail -n 1 | tee "$hooks"
else
  echo "skipped: needs bench/page_hook_cost.mjs, node and /usr/bin/chromium"
fi

step "whole program: Talvoro Chat, MiniBrowser, Chromium"
if [ ! -f tests/e2e/node_modules/jquery/dist/jquery.min.js ]; then
  (cd tests/e2e && npm ci --no-audit --no-fund --loglevel=error)
fi
if [ $quick = 1 ]; then
  sizes=(--rounds 1 --idle-rounds 1 --idle-seconds 10 --reload-rounds 1 --reloads 10 --day-rounds 1 --day-seconds 30
    --calls 200)
  replies=50
else
  sizes=(--rounds 9 --idle-rounds 3 --idle-seconds 60 --reload-rounds 3 --reloads 100 --day-rounds 3 --day-seconds 120
    --calls 1000)
  replies=300
fi
census=()
[ -f "$out/lib/libtalvoro_timer_census.so" ] && census=(--census-library "$out/lib/libtalvoro_timer_census.so")
(cd bench && /usr/bin/python3 -m whole_program measure --product "$out/bin/talvoro-chat" \
  --out "$out/whole_program.json" "${sizes[@]}" "${census[@]}")

step "poll reply -> Notify (the e2e suite's benchmark)"
notify=$out/notify_latency.json
rm -f "$notify"
TALVORO_BIN="$out/bin/talvoro-chat" TALVORO_E2E_BENCH=1 TALVORO_E2E_BENCH_REPLIES=$replies \
  TALVORO_E2E_BENCH_OUT="$notify" bash tests/e2e/run.sh notifications/latency.py -s -p no:cacheprovider

step "poll reply -> toast Show (the Windows program under wine, on a real engine)"
toast=$out/toast_latency.json
rm -f "$toast"
TALVORO_WINDOWS_BENCH_REPLIES=$([ $quick = 1 ] && echo 20 || echo 100) bash tests/windows/run.sh --bench-toast "$toast" ||
  echo "the Windows benchmark did not run through: its row is left out of the table"

step "results"
(cd bench && /usr/bin/python3 -m whole_program table "$out/whole_program.json" "${core_args[@]}" \
  --hooks "$hooks" --notify "$notify" --toast "$toast" --binary "$out/bin/talvoro-chat" --out "$out/results.md")
echo
echo "written to $out/results.md"
