#!/usr/bin/env bash
# Installs the Debian packages Quillmoor needs (only those that are missing), then configures and builds.
# Used by ./run.sh and ./test.sh; safe to run again: nothing is reinstalled or rebuilt without need.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake ninja-build git
    qt6-base-dev qt6-base-dev-tools libgl-dev
    imagemagick libheif1 libheif-examples
    xvfb xauth fonts-liberation desktop-file-utils
)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"
