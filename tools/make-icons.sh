#!/usr/bin/env bash
# Renders the program's icon (packaging/icons/hicolor/scalable/apps, our own
# drawing) into the PNG sizes of the hicolor theme beside it, with
# rsvg-convert (package librsvg2-bin; not a build dependency: the PNGs are
# kept in the tree). Run it after changing the SVG.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
icons="$root/packaging/icons/hicolor"
command -v rsvg-convert >/dev/null || { echo "make-icons.sh: rsvg-convert is needed (librsvg2-bin)" >&2; exit 1; }
for svg in "$icons"/scalable/apps/*.svg; do
  name="$(basename "$svg" .svg)"
  for size in 16 32 48 64 128 256; do
    mkdir -p "$icons/${size}x$size/apps"
    rsvg-convert -w "$size" -h "$size" "$svg" -o "$icons/${size}x$size/apps/$name.png"
  done
done
