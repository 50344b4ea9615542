#!/bin/sh
# Builds the Debian package with CPack and checks that it holds the program, the desktop files and the
# changelog, that its dependencies were worked out from the program's libraries, and that the packaged
# program has the distribution's hardening (hardening-check, from devscripts). Exit 77 (skipped) without
# dpkg-deb.
# Usage: check_deb.sh BUILD_DIR SCRATCH_DIR CONFIGURATION HARDENING(ON|OFF)
set -eu
build=$1
out=$2
config=${3:-}
hardening=${4:-OFF}
id=it.talvoro.talvorochat

command -v dpkg-deb >/dev/null || { echo "skipped: dpkg-deb is not installed"; exit 77; }

rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/*.deb)

status=0
contents=$(dpkg-deb --contents "$deb")
for file in usr/bin/talvoro-chat usr/lib/talvoro-chat/web-process/libtalvoro-web-process.so usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
    usr/share/icons/hicolor/128x128/apps/$id.png usr/share/doc/talvoro-chat/changelog.gz; do
    echo "$contents" | grep -q " \./$file\$" || { echo "FAIL not in the package: $file"; status=1; }
done
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
echo "$depends" | grep -q 'libc6' || { echo "FAIL Depends was not computed from the libraries"; status=1; }
maintainer=$(dpkg-deb --field "$deb" Maintainer)
echo "Maintainer: $maintainer"
echo "$maintainer" | grep -Eq '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' || { echo "FAIL Maintainer is not \"Name <address>\""; status=1; }

if [ "$hardening" != ON ]; then
    echo "hardening not checked: the build has TALVORO_HARDENING=$hardening"
    exit $status
fi
if ! command -v hardening-check >/dev/null; then
    echo "skipped: hardening-check (Debian package devscripts) is not installed"
    [ $status -eq 0 ] && exit 77
    exit $status
fi
dpkg-deb --extract "$deb" "$out/tree"
options=""
# _FORTIFY_SOURCE needs the optimiser, so only the optimised configurations have it (cmake/hardening.cmake).
case $config in
    Release | RelWithDebInfo | MinSizeRel) ;;
    *) options="--nofortify" ;;
esac
# Debian 12's C library start files carry no control-flow marks, so no program of the distribution gets
# the ELF mark that hardening-check looks for; that the program's own code has the landing pads is checked
# below instead.
# shellcheck disable=SC2086
hardening-check --nocfprotection $options "$out/tree/usr/bin/talvoro-chat" || status=1
# The module the engine loads into its web processes; PIE is a program's matter.
# shellcheck disable=SC2086
hardening-check --nocfprotection --nopie $options "$out/tree/usr/lib/talvoro-chat/web-process/libtalvoro-web-process.so" || status=1
case $(dpkg-deb --field "$deb" Architecture) in
    amd64 | i386)
        # -fcf-protection starts every function with an endbr landing pad; main is the program's own.
        first=$(objdump --disassemble=main --no-show-raw-insn "$build/bin/talvoro-chat" | grep -m1 -E '^ +[0-9a-f]+:' || true)
        echo "main begins with: $first"
        echo "$first" | grep -Eq 'endbr(64|32)' || { echo "FAIL the program's code has no control-flow protection"; status=1; }
        ;;
esac
exit $status
