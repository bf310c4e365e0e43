#!/usr/bin/env bash
# Installs what is missing, builds and launches the viewer on PATH, on a card found among the
# mounted volumes, or on a demo card written by the forge when no card is found.
# Without a display the viewer cannot open a window: it says so and prints the catalogue
# instead, or runs under a virtual display when KORVEX_XVFB=1 is set.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh

BUILD=build-run
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEX_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target korvex-viewer korvex-tool korvex-forge

VIEWER="$BUILD/app/korvex-viewer"
TOOL="$BUILD/cli/korvex-tool"
TARGET=""
if [ $# -ge 1 ]; then
    TARGET="$1"
elif ! "$TOOL" catalogue >/dev/null 2>&1; then
    DEMO="${XDG_CACHE_HOME:-$HOME/.cache}/korvex-viewer/demo-card"
    if [ ! -e "$DEMO/index.dav" ]; then
        echo "No recorder card found; writing a demo card to $DEMO" >&2
        rm -rf "$DEMO"
        mkdir -p "$DEMO"
        "$BUILD/forge/korvex-forge" demo "$DEMO" --kind 1 >/dev/null
    fi
    TARGET="$DEMO"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    if [ "${KORVEX_XVFB:-0}" = 1 ]; then
        exec xvfb-run -a -s "-screen 0 1600x1000x24" "$VIEWER" ${TARGET:+"$TARGET"}
    fi
    echo "No display: the viewer needs one (set KORVEX_XVFB=1 to run it on a virtual display)." >&2
    echo "Catalogue instead:" >&2
    exec "$TOOL" catalogue ${TARGET:+"$TARGET"}
fi
exec "$VIEWER" ${TARGET:+"$TARGET"}
