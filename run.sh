#!/usr/bin/env bash
# Installs what is missing, builds, and shows the catalogue of PATH, of a card found among the
# mounted volumes, or of a demo card written by the forge when no card is found.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh

BUILD=build-run
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEX_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target korvex-tool korvex-forge

TOOL="$BUILD/cli/korvex-tool"
if [ $# -ge 1 ]; then
    exec "$TOOL" catalogue "$1"
fi
if "$TOOL" catalogue 2>/dev/null; then
    exit 0
fi
DEMO="${XDG_CACHE_HOME:-$HOME/.cache}/korvex-viewer/demo-card"
if [ ! -e "$DEMO/index.dav" ]; then
    echo "No recorder card found; writing a demo card to $DEMO" >&2
    rm -rf "$DEMO"
    mkdir -p "$DEMO"
    "$BUILD/forge/korvex-forge" demo "$DEMO" --kind 1 >/dev/null
fi
exec "$TOOL" catalogue "$DEMO"
