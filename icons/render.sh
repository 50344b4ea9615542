#!/bin/sh
# Renders the product icon from its drawings into the five files the packaging lists:
#   32x32.png, 128x128.png, 128x128@2x.png (256 pixels), icon.icns, icon.ico.
# icon.ico holds six 8-bit RGBA PNG images in the order 32, 16, 24, 48, 64, 256: the executable's icon
# group takes them in this order, and its first image is also the default window icon.
#
# The generated files are kept in the repository, so a build never needs these tools. Run this after
# changing icon.svg or icon-16.svg and keep the output together with the drawing.
# Tools (Debian): rsvg-convert (librsvg2-bin), icotool (icoutils), png2icns (icnsutils).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render() { # render SIZE DRAWING
    rsvg-convert --width "$1" --height "$1" --format png --output "$work/$1.png" "$here/$2"
}

# Below 24 pixels the monogram needs its own drawing on the pixel grid.
render 16 icon-16.svg
for size in 24 32 48 64 128 256 512; do
    render "$size" icon.svg
done

cp "$work/32.png" "$here/32x32.png"
cp "$work/128.png" "$here/128x128.png"
cp "$work/256.png" "$here/128x128@2x.png"

# --raw keeps every image as the PNG rsvg-convert wrote: 8 bits per channel with alpha, and no gamma
# chunk, so decoding it gives the stored samples back.
icotool --create --output="$here/icon.ico" \
    --raw="$work/32.png" --raw="$work/16.png" --raw="$work/24.png" \
    --raw="$work/48.png" --raw="$work/64.png" --raw="$work/256.png"

png2icns "$here/icon.icns" "$work/16.png" "$work/32.png" "$work/128.png" "$work/256.png" "$work/512.png" >/dev/null
