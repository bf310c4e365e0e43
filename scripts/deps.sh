#!/usr/bin/env bash
# The one list of system packages (Debian 12 names) the project builds, runs and tests with.
# Installs whatever is missing; does nothing when everything is there.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5opengl5-dev libqt5charts5-dev libqt5svg5-dev
    libavcodec-dev libavfilter-dev libavformat-dev libavutil-dev libswresample-dev libswscale-dev
    libsdl2-dev
    qtdeclarative5-dev qtlocation5-dev qtpositioning5-dev
    qml-module-qtlocation qml-module-qtpositioning qml-module-qtquick2
    libgtest-dev libgmock-dev
    xvfb xauth ffmpeg
    librsvg2-bin fonts-dejavu-core
    poppler-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
