#!/usr/bin/env bash
# Renders the pictures in src/ to the PNG files that the build compiles into the program.
# Needs rsvg-convert (Debian package librsvg2-bin) and the DejaVu fonts (fonts-dejavu-core).
# The PNG files are kept in the repository; run this after changing a picture in src/.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
src="$here/src"
command -v rsvg-convert >/dev/null || { echo "rsvg-convert missing (apt-get install librsvg2-bin)" >&2; exit 1; }

render() { # <svg> <png>: at the size the drawing declares
    rsvg-convert --format=png --output="$here/$2" "$src/$1"
}

# The program asks for most pictures with an upper-case extension.
for name in pelmo_splashBg pelmo_icon pelmo_bg 2x1 2x2 3x3 open setup print avibackup \
    smartbackup Capture prevBank prevFast prev1Frame prev pause play next1Frame nextFast \
    nextBank speed brightness contrast plus minus latitude longitude compass zoomin zoomout \
    zoominit volume; do
    render "$name.svg" "$name.PNG"
done
render pelmo_title.svg pelmo_title.png
render location_picker.svg location_picker.png

# One single-pane layout icon per channel.
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
for n in 1 2 3 4 5 6 7 8; do
    sed "s/@N@/$n/" "$src/1x1_template.svg" >"$tmp/1x1_$n.svg"
    rsvg-convert --format=png --output="$here/1x1_$n.PNG" "$tmp/1x1_$n.svg"
done
