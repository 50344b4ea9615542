#!/bin/sh
# Builds the Debian package with CPack and checks that it holds the program and the desktop files and
# that its dependencies were worked out from the program's libraries. Exit 77 (skipped) without
# dpkg-deb.
# Usage: check_deb.sh BUILD_DIR SCRATCH_DIR
set -eu
build=$1
out=$2
id=it.talvoro.talvorochat

command -v dpkg-deb >/dev/null || { echo "skipped: dpkg-deb is not installed"; exit 77; }

rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/*.deb)

status=0
contents=$(dpkg-deb --contents "$deb")
for file in usr/bin/talvoro-chat usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
    usr/share/icons/hicolor/128x128/apps/$id.png; do
    echo "$contents" | grep -q " \./$file\$" || { echo "FAIL not in the package: $file"; status=1; }
done
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
echo "$depends" | grep -q 'libc6' || { echo "FAIL Depends was not computed from the libraries"; status=1; }
exit $status
