#!/bin/sh
# Installs the desktop component of the build into a scratch prefix and checks the tree as a
# desktop would find it: the launcher, the AppStream data and the icons under the application
# identifier. Exit 77 (skipped) when appstreamcli is not installed.
# Usage: check_install.sh BUILD_DIR SCRATCH_DIR
set -eu
build=$1
prefix=$2
id=it.talvoro.talvorochat

command -v appstreamcli >/dev/null || { echo "skipped: appstreamcli is not installed"; exit 77; }

rm -rf "$prefix"
cmake --install "$build" --component desktop --prefix "$prefix" >/dev/null

status=0
for file in \
    share/applications/$id.desktop \
    share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/32x32/apps/$id.png \
    share/icons/hicolor/128x128/apps/$id.png \
    share/icons/hicolor/128x128@2/apps/$id.png \
    share/icons/hicolor/256x256/apps/$id.png \
    share/icons/hicolor/scalable/apps/$id.svg; do
    [ -f "$prefix/$file" ] || { echo "FAIL not installed: $file"; status=1; }
done

# Beyond each file's own checks, validate-tree sees that the metainfo's launchable names an
# installed desktop file.
appstreamcli validate-tree --no-net --pedantic "$prefix" || status=1
exit $status
