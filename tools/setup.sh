#!/usr/bin/env bash
# Installs the Debian packages Quillmoor needs (only those that are missing), then configures and builds.
#   tools/setup.sh run    what running needs: builds the program and its photo decoder only (./run.sh)
#   tools/setup.sh test   what the tests need as well: builds everything (./test.sh)
# Safe to run again: nothing is reinstalled or rebuilt without need. Every package is Debian 12's own: the
# decoder carries libheif 1.19, built from Debian's source package (cmake/libheif.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
case $mode in
run | test) ;;
*)
    echo "Usage: $0 run|test" >&2
    exit 2
    ;;
esac

# Building and running: the compiler and Qt, the converter (ImageMagick), the decoder's libraries and the
# codecs built into its libheif; dpkg-dev unpacks libheif's source package.
run_packages=(
    build-essential cmake ninja-build pkg-config dpkg-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev fonts-liberation
    imagemagick liblcms2-dev libexiv2-dev libseccomp-dev libde265-dev libdav1d-dev
)
# The tests as well: the tests' own libheif with x265's encoder and libheif's heif-enc and heif-dec (which
# read and write PNG and JPEG), a display and a pointer for the window, the package checks and the clean
# Debian system the package is installed into.
test_packages=(
    git libx265-dev libpng-dev libjpeg-dev libimage-exiftool-perl
    xvfb xauth xdotool desktop-file-utils appstream lintian debootstrap
    # libvips' "vips copy": the conversion benchmark's comparison beside libheif's heif-dec.
    libvips-tools
)

is_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing_of() {
    local package
    for package in "$@"; do
        is_installed "$package" || echo "$package"
    done
}

sudo=""
need_root() {
    [ "$(id -u)" -eq 0 ] && return 0
    command -v sudo >/dev/null || {
        echo "Installing $* needs root: run this as root (su -c ./run.sh, or su -c ./test.sh), or install sudo first." >&2
        exit 1
    }
    sudo="sudo"
}

# Through env: sudo drops the caller's environment, and apt must never stop to ask. Other programs may be
# using apt at the same moment: wait for its lock rather than fail.
apt_install() {
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq \
        --no-install-recommends "$@"
}

wanted=("${run_packages[@]}")
[ "$mode" = run ] || wanted+=("${test_packages[@]}")
mapfile -t missing < <(missing_of "${wanted[@]}")
if [ ${#missing[@]} -gt 0 ]; then
    need_root "${missing[*]}"
    # An index that cannot be fetched is reported by apt and skipped: what can be installed still is.
    $sudo apt-get -o DPkg::Lock::Timeout=300 update -qq || echo "NOTE: apt-get update did not reach every source." >&2
    echo "Installing: ${missing[*]}"
    apt_install "${missing[@]}"
fi

# Configured once with Ninja, without the tests and benchmarks when only running is wanted; ./test.sh
# turns them on in the same folder. A build folder that is already configured keeps its generator, and
# the build re-runs CMake by itself when a CMakeLists.txt changed; only a configuration that stopped
# half-way (no build files yet) is run again.
testing=OFF
[ "$mode" = run ] || testing=ON
if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=$testing
elif [ ! -f build/build.ninja ] && [ ! -f build/Makefile ]; then
    cmake -S . -B build -DBUILD_TESTING=$testing
elif [ "$mode" = test ] && grep -q '^BUILD_TESTING:BOOL=OFF$' build/CMakeCache.txt; then
    cmake -S . -B build -DBUILD_TESTING=ON
fi
if [ "$mode" = run ]; then
    cmake --build build --parallel "$(nproc)" --target quillmoor quillmoor-decoder
else
    cmake --build build --parallel "$(nproc)"
fi
