#!/usr/bin/env bash
# Runs COMMAND (e.g. wine talvoro-chat.exe, with the stand-in WebView2Loader.dll beside it) with the
# stand-in runtime in its engine mode: a real headless Chromium does what the WebView2 runtime does, and
# the toast stand-in is registered as Windows' toast classes. Test-only; see tests/windows/README.md.
#
#   tests/windows/engine/run.sh --hosts FILE --ca FILE --log DIR -- COMMAND...
#
#   --hosts FILE   lines in the /etc/hosts form: the names Chromium resolves to those addresses
#   --ca FILE      a PEM certificate Chromium trusts as an authority (beside the system's)
#   --log DIR      DIR/standin.jsonl, DIR/toasts.jsonl, DIR/engine.jsonl, DIR/screenshots/
#
# Needs WINEPREFIX (booted); TALVORO_WINDOWS_BUILD (default build/windows) holds standin/. Everything it
# started is taken down when COMMAND ends; the exit code is COMMAND's.
set -uo pipefail

usage() {
  echo "usage: $0 --hosts FILE --ca FILE --log DIR -- COMMAND..." >&2
  exit 2
}

hosts=
ca=
log=
while [ $# -gt 0 ]; do
  case $1 in
    --hosts) [ $# -ge 2 ] || usage; hosts=$2; shift 2 ;;
    --ca) [ $# -ge 2 ] || usage; ca=$2; shift 2 ;;
    --log) [ $# -ge 2 ] || usage; log=$2; shift 2 ;;
    --) shift; break ;;
    *) usage ;;
  esac
done
[ -n "$log" ] && [ $# -gt 0 ] || usage
[ -n "${WINEPREFIX:-}" ] || { echo "$0: WINEPREFIX is not set" >&2; exit 2; }
for file in "$hosts" "$ca"; do
  [ -z "$file" ] || [ -f "$file" ] || { echo "$0: no file $file" >&2; exit 2; }
done

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=${TALVORO_WINDOWS_BUILD:-$root/build/windows}
standin=$build/standin
wine=${TALVORO_WINE:-/usr/lib/wine/wine64}
mkdir -p "$log"
log=$(cd "$log" && pwd)
home=$(mktemp -d /tmp/talvoro-engine-XXXXXX)
relay_pid=
command_pid=
registered=

windows_path() {
  printf 'Z:%s' "${1//\//\\}"
}

# Every Chromium the relay started has ended by now; one that has not is recorded, then ended.
check_chromium_ended() {
  python3 - "$log/engine.jsonl" <<'PY'
import json, os, signal, subprocess, sys, time
path = sys.argv[1]
records = [json.loads(line) for line in open(path) if line.strip()] if os.path.exists(path) else []
for record in [r for r in records if r["event"] == "chromium"]:
    group = record["pid"]
    left = subprocess.run(["pgrep", "-g", str(group)], capture_output=True, text=True).stdout.split()
    if left:
        with open(path, "a") as out:
            out.write(json.dumps({"event": "left-running", "pid": group, "processes": [int(p) for p in left],
                                  "time": time.time()}) + "\n")
        try:
            os.killpg(group, signal.SIGKILL)
        except OSError:
            pass
PY
}

clean_up() {
  if [ -n "$command_pid" ] && kill -0 "$command_pid" 2>/dev/null; then
    kill -TERM "$command_pid" 2>/dev/null
    wait "$command_pid" 2>/dev/null
  fi
  if [ -n "$relay_pid" ] && kill -0 "$relay_pid" 2>/dev/null; then
    # The relay closes each browser as the runtime does, and kills one that will not end.
    kill -TERM "$relay_pid" 2>/dev/null
    for _ in $(seq 150); do
      kill -0 "$relay_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$relay_pid" 2>/dev/null
    wait "$relay_pid" 2>/dev/null
  fi
  check_chromium_ended
  [ -n "$registered" ] && python3 "$root/tests/windows/toast_standin/register.py" --wine "$wine" --dll "$standin/toast_standin.dll" --remove >/dev/null 2>&1
  rm -rf "$home"
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Chromium trusts what the NSS database in its HOME trusts, besides its own roots.
if [ -n "$ca" ]; then
  mkdir -p "$home/.pki/nssdb"
  certutil -N -d "sql:$home/.pki/nssdb" --empty-password &&
    certutil -A -d "sql:$home/.pki/nssdb" -n "talvoro test authority" -t "C,," -i "$ca" ||
    { echo "$0: the certificate $ca cannot be trusted" >&2; exit 1; }
fi

python3 "$root/tests/windows/toast_standin/register.py" --wine "$wine" --dll "$standin/toast_standin.dll" ||
  { echo "$0: the toast stand-in cannot be registered in $WINEPREFIX" >&2; exit 1; }
registered=1

relay_args=(--log "$log" --home "$home" --port-file "$home/port")
[ -n "$hosts" ] && relay_args+=(--hosts "$hosts")
node "$here/relay.mjs" "${relay_args[@]}" 2>>"$log/relay.stderr" &
relay_pid=$!
for _ in $(seq 100); do
  [ -s "$home/port" ] && break
  kill -0 "$relay_pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$home/port" ] || { echo "$0: the relay did not start; $log/relay.stderr:" >&2; tail -n 20 "$log/relay.stderr" >&2; exit 1; }

export TALVORO_WEBVIEW2_ENGINE=127.0.0.1:$(cat "$home/port")
TALVORO_WEBVIEW2_STANDIN_LOG=$(windows_path "$log/standin.jsonl")
TALVORO_TOAST_STANDIN_LOG=$(windows_path "$log/toasts.jsonl")
export TALVORO_WEBVIEW2_STANDIN_LOG TALVORO_TOAST_STANDIN_LOG

"$@" &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=
exit $status
