#!/usr/bin/env bash
# The Windows leg: cross-build the windows preset, run its tests under wine (the neutral and the Windows
# units, the resource, PE and installer-script checks), drive the program, its tray and its installer
# under wine on a private Xvfb display, and build the installer. The program also runs end to end on the
# stand-in WebView2 runtime (standin/, see README.md). Exit code 0 only when every step passed.
#   TALVORO_WINDOWS_BUILD=<dir>   build folder (default build/windows, the preset's)
#   TALVORO_JOBS=<n>              parallel compile jobs and test programs (default 2)
#   --bench-toast FILE            instead of the tests: the poll reply -> toast Show benchmark on the real
#                                 engine, its JSON line appended to FILE (TALVORO_WINDOWS_BENCH_REPLIES, 100)
# The wine prefix lives in the build folder and is booted once; one wineserver serves the whole run.
set -uo pipefail
cd "$(dirname "$0")/../.."
bench_toast=
case "${1:-}" in
  --bench-toast) [ $# -eq 2 ] || { echo "usage: $0 [--bench-toast FILE]" >&2; exit 2; }; bench_toast=$(realpath -m "$2") ;;
  "") ;;
  *) echo "usage: $0 [--bench-toast FILE]" >&2; exit 2 ;;
esac
root=$PWD
build=${TALVORO_WINDOWS_BUILD:-$root/build/windows}
jobs=${TALVORO_JOBS:-2}
wine=/usr/lib/wine/wine64

export WINEPREFIX=$build/wine-prefix
export WINEDEBUG=-all
# No Mono or Gecko: wineboot would otherwise try to download and install them.
export WINEDLLOVERRIDES="mscoree=;mshtml="

results=()
failed=0
xvfb_pid=

step() {
  local name=$1
  shift
  echo
  echo "=== windows: $name"
  local start=$SECONDS
  if "$@"; then
    results+=("ok    $name ($((SECONDS - start)) s)")
  else
    results+=("FAIL  $name ($((SECONDS - start)) s)")
    failed=$((failed + 1))
  fi
}

clean_up() {
  # The wineserver outlives its programs; it is ours to end, like the display.
  [ -d "$WINEPREFIX" ] && wineserver -k >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  return 0
}
trap clean_up EXIT

configure() {
  local log=$build.configure.log
  mkdir -p "$(dirname "$build")"
  cmake --preset windows -B "$build" >"$log" 2>&1 || { cat "$log"; return 1; }
}

compile() {
  cmake --build "$build" -j"$jobs"
}

start_display() {
  local n
  for n in $(seq 91 130); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 2560x1600x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    local tries
    for tries in $(seq 50); do
      xdpyinfo >/dev/null 2>&1 && return 0
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
  done
  echo "no X display could be started" >&2
  return 1
}

start_wine() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >"$build.wineboot.log" 2>&1 || { cat "$build.wineboot.log"; return 1; }
    wineserver -w
  fi
  # A wineserver started by the first test would hold every test's output open until it exits.
  wineserver -p || return 1
  "$wine" cmd /c exit >/dev/null 2>&1 </dev/null
  # Links opened with the default handler land in a log instead of a browser.
  cat >"$build/record-url.sh" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$*" >>"$build/opened-urls.log"
SCRIPT
  chmod +x "$build/record-url.sh"
  "$wine" reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /t REG_SZ /d "$build/record-url.sh" /f >/dev/null 2>&1
  "$wine" reg add 'HKCU\Software\Wine\WineBrowser' /v Mailers /t REG_SZ /d "$build/record-url.sh" /f >/dev/null 2>&1
}

# The GoogleTest programs that CTest knows, with their working folders: "<folder> <program>" lines.
gtest_programs() {
  local file
  find "$build" -name '*_include.cmake' -print0 | sort -z | while IFS= read -r -d '' file; do
    local program folder
    program=$(sed -n 's/^ *TEST_EXECUTABLE \[==\[\(.*\)\]==\]$/\1/p' "$file")
    folder=$(sed -n 's/^ *TEST_WORKING_DIR \[==\[\(.*\)\]==\]$/\1/p' "$file")
    [ -n "$program" ] && printf '%s %s\n' "${folder:-$build}" "$program"
  done
}

# One GoogleTest program, all its cases in one wine process; its output only when it fails.
run_gtest_program() {
  local folder=$1 program=$2
  local name log start=$SECONDS
  name=$(basename "$program" .exe)
  log=$build/unit-logs/$name.log
  if [ ! -f "$program" ]; then
    echo "FAIL  $name: not built"
    return 1
  fi
  if (cd "$folder" && bash "$root/cmake/wine-run.sh" "$wine" "$program" --gtest_color=no) >"$log" 2>&1 </dev/null; then
    # The URL tests mark the data rows they let pass unchecked "[ skipped  ]", apart from whole cases.
    local passed skipped rows
    passed=$(grep -c '^\[       OK \]' "$log")
    skipped=$(grep -cE '^\[  SKIPPED \] .*\([0-9]+ ms\)$' "$log")
    rows=$(grep -c '^\[ skipped  \]' "$log")
    echo "ok    $name: $passed passed, $skipped skipped$([ "$rows" -gt 0 ] && echo ", $rows data rows skipped") ($((SECONDS - start)) s)"
  else
    echo "FAIL  $name ($((SECONDS - start)) s)"
    grep -E '^\[  FAILED  \]' "$log" | sort -u
    echo "--- $log"
    tail -n 60 "$log"
    return 1
  fi
}
export -f run_gtest_program
export build root wine

# CTest registers every GoogleTest case as an entry of its own, and under wine each entry is a wine
# process start (0.2 to 0.4 s): a thousand of them cost minutes. So each GoogleTest program runs once,
# whole, and CTest runs only its other entries (the file checks and the command-line tool's test, whose
# names hold no '.', unlike GoogleTest's "Suite.Case"). `ctest --test-dir <build>` still runs them all.
unit_tests() {
  rm -rf "$build/unit-logs"
  mkdir -p "$build/unit-logs"
  local programs status=0
  programs=$(gtest_programs)
  [ -n "$programs" ] || { echo "no GoogleTest programs found in $build" >&2; return 1; }
  printf '%s\n' "$programs" | xargs -P "$jobs" -L 1 bash -c 'run_gtest_program "$0" "$1"' || status=1
  ctest --test-dir "$build" -j"$jobs" --output-on-failure -E '[.]' || status=1
  return $status
}

installer() {
  mkdir -p "$build/installer"
  makensis -V2 -WX -DVERSION=0.1.0 -DPROGRAM="$build/bin/talvoro-chat.exe" -DAPP_ID_TOOL="$build/bin/set-app-id.exe" -DICON="$root/icons/icon.ico" \
    -DTOAST_ICON="$root/icons/128x128.png" -DOUTPUT_DIR="$build/installer" "$root/packaging/windows/talvoro-chat.nsi" &&
    test -f "$build/installer/talvoro-chat-0.1.0-setup.exe"
}

gui_tests() {
  local installer_args=()
  [ -f "$build/installer/talvoro-chat-0.1.0-setup.exe" ] && installer_args=(--installer "$build/installer/talvoro-chat-0.1.0-setup.exe")
  /usr/bin/python3 "$root/tests/windows/gui/gui_tests.py" --wine "$wine" --exe "$build/bin/talvoro-chat.exe" \
    --tray-probe "$build/bin/tray_probe.exe" --browser-log "$build/opened-urls.log" --screenshots "$build/screenshots" \
    --standin "$build/standin" --standin-work "$build/standin-cases" "${installer_args[@]}"
}

bench() {
  /usr/bin/python3 "$root/tests/windows/gui/gui_tests.py" --wine "$wine" --exe "$build/bin/talvoro-chat.exe" \
    --tray-probe "$build/bin/tray_probe.exe" --screenshots "$build/screenshots" --standin "$build/standin" \
    --standin-work "$build/standin-cases" --bench-toast "$bench_toast" --bench-replies "${TALVORO_WINDOWS_BENCH_REPLIES:-100}"
}

step configure configure
[ $failed -eq 0 ] && step build compile
if [ $failed -eq 0 ] && [ -n "$bench_toast" ]; then
  step display start_display
  step wine start_wine
  [ $failed -eq 0 ] && step "poll reply -> toast Show" bench
elif [ $failed -eq 0 ]; then
  step display start_display
  step wine start_wine
  step "unit tests under wine" unit_tests
  step installer installer
  step "program, tray and installer under wine" gui_tests
fi

echo
echo "=== windows: summary"
printf '%s\n' "${results[@]}"
echo "windows steps: $((${#results[@]} - failed)) passed, $failed failed"
[ $failed -eq 0 ]
