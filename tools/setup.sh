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
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || {
            echo "Installing ${missing[*]} needs root: run this as root, or install sudo first." >&2
            exit 1
        }
        sudo="sudo"
    fi
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    # Through env: sudo drops the caller's environment, and apt must never stop to ask.
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Configured once with Ninja. A build folder that is already configured keeps its generator (asking for
# another one is an error), and the build re-runs CMake by itself when a CMakeLists.txt changed; only a
# configuration that stopped half-way (no build files yet) is run again.
if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
elif [ ! -f build/build.ninja ] && [ ! -f build/Makefile ]; then
    cmake -S . -B build
fi
cmake --build build --parallel "$(nproc)"
