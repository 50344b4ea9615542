#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite. Each suite runs even when an
# earlier one failed; the exit code is non-zero when any failed.
#   TALVORO_SUITES="unit e2e"  runs only those suites (names as printed below)
#   TALVORO_SUITES=all         runs every suite, as does leaving it unset
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

talvoro_install "${TALVORO_RUN_PACKAGES[@]}" "${TALVORO_DEMO_PACKAGES[@]}" "${TALVORO_TEST_PACKAGES[@]}"

jobs=$(nproc)
results=()
failed=0

suite_wanted() {
  [ -z "${TALVORO_SUITES:-}" ] && return 0
  [ "$TALVORO_SUITES" = all ] && return 0
  [[ " $TALVORO_SUITES " == *" $1 "* ]]
}

run_suite() {
  local name=$1
  shift
  suite_wanted "$name" || return 0
  echo
  echo "=== $name"
  local start=$SECONDS
  if "$@"; then
    results+=("ok    $name ($((SECONDS - start)) s)")
  else
    results+=("FAIL  $name ($((SECONDS - start)) s)")
    failed=$((failed + 1))
  fi
}

build_preset() {
  cmake --preset "$1" >"/tmp/talvoro-configure-$1.log" 2>&1 || { cat "/tmp/talvoro-configure-$1.log"; return 1; }
  cmake --build --preset "$1" -j"$jobs"
}

npm_install() {
  [ -d "$1/node_modules" ] && return 0
  (cd "$1" && npm ci --silent --no-audit --no-fund)
}

unit_suite() {
  # The URL differential test compares against whatwg-url under Node.
  npm_install tests/diff || return 1
  build_preset ci && ctest --preset ci -j"$jobs"
}

page_suite() {
  bash tests/page/run.sh
}

e2e_suite() {
  [ -x build/ci/bin/talvoro-chat ] || build_preset ci || return 1
  # Folders whose cases are finished; the others join as their issues land.
  TALVORO_BIN=$PWD/build/ci/bin/talvoro-chat bash tests/e2e/run.sh ${TALVORO_E2E_FOLDERS:-foundation tray peers notifications access assets reliability desktop recovery dialogs}
}

sanitizer_suite() {
  build_preset asan || return 1
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --preset asan -j"$jobs" -LE slow || return 1
  if [ -f tests/e2e/run.sh ]; then
    # A debug build keeps the engine's inspector, so the start-page cases that drive it run here too.
    TALVORO_BIN=$PWD/build/asan/bin/talvoro-chat TALVORO_E2E_SHORT=1 \
      ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      bash tests/e2e/run.sh -k "smoke or local_page_calls"
  fi
}

fuzz_suite() {
  cmake --preset fuzz >/tmp/talvoro-configure-fuzz.log 2>&1 || { cat /tmp/talvoro-configure-fuzz.log; return 1; }
  # Only the targets and what they link, not the whole program a second time.
  local snippet targets=()
  for snippet in fuzz/*.cmake; do targets+=("fuzz_$(basename "$snippet" .cmake)"); done
  cmake --build --preset fuzz -j"$jobs" --target "${targets[@]}" || return 1
  local target
  for target in build/fuzz/bin/fuzz_*; do
    [ -x "$target" ] || continue
    local name
    name=$(basename "$target")
    local options=()
    [ -f "fuzz/${name#fuzz_}.dict" ] && options+=("-dict=fuzz/${name#fuzz_}.dict")
    echo "--- $name"
    mkdir -p "build/fuzz/corpus/$name"
    "$target" "${options[@]}" -max_total_time="${TALVORO_FUZZ_SECONDS:-20}" -max_len=4096 -print_final_stats=1 \
      -artifact_prefix="build/fuzz/$name-" "build/fuzz/corpus/$name" 2>"build/fuzz/$name.log" || { tail -n 40 "build/fuzz/$name.log"; return 1; }
    grep -E '^stat::number_of_executed_units' "build/fuzz/$name.log" || true
  done
}

windows_suite() {
  bash tests/windows/run.sh
}

run_suite unit unit_suite
run_suite page page_suite
run_suite e2e e2e_suite
run_suite sanitizers sanitizer_suite
run_suite fuzz fuzz_suite
run_suite windows windows_suite

echo
echo "=== summary"
printf '%s\n' "${results[@]}"
passed=0
for line in "${results[@]}"; do [[ $line == ok* ]] && passed=$((passed + 1)); done
echo "suites: $passed passed, $failed failed"
[ $failed -eq 0 ]
