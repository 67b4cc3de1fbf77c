#!/usr/bin/env bash
# Installs the Debian packages Quillmoor needs (only those that are missing), then configures and builds.
# Used by ./run.sh and ./test.sh; safe to run again: nothing is reinstalled or rebuilt without need.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake ninja-build git pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    imagemagick liblcms2-dev libexiv2-dev libseccomp-dev libimage-exiftool-perl
    xvfb xauth xdotool fonts-liberation desktop-file-utils appstream lintian dpkg-dev
    # libvips' "vips copy": the conversion benchmark's comparison beside libheif's heif-dec.
    libvips-tools
)
# The converter reads HEIC through libheif. Current iPhone photos (an HDR gain map beside the picture) need
# libheif 1.18.2 or newer; Debian 12 has 1.15.1, its backports suite 1.19.7. From 1.16 on, the HEVC decoder
# and encoder are plugins of their own: without the x265 one neither heif-enc nor the converter writes HEIC.
heif_packages=(libheif1 libheif-plugin-libde265 libheif-plugin-x265 libheif-examples libheif-dev)
# What Debian 12 itself has: one package decodes and encodes, and it reads no gain-map photo.
heif_stock_packages=(libheif1 libheif-examples libheif-dev)
heif_wanted=1.19
backports_suite=bookworm-backports
backports_entry=/etc/apt/sources.list.d/quillmoor-backports.sources

is_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing_of() {
    local package
    for package in "$@"; do
        is_installed "$package" || echo "$package"
    done
}

heif_is_current() {
    local version
    version=$(dpkg-query -W -f='${Version}' libheif1 2>/dev/null) || return 1
    dpkg --compare-versions "$version" ge "$heif_wanted" && [ -z "$(missing_of "${heif_packages[@]}")" ]
}

sudo=""
need_root() {
    [ "$(id -u)" -eq 0 ] && return 0
    command -v sudo >/dev/null || {
        echo "Installing $* needs root: run this as root, or install sudo first." >&2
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

# Debian 12's backports suite, in an entry of its own; no other source is touched.
add_backports_entry() {
    [ -f "$backports_entry" ] && return 0
    [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" = bookworm ] || return 0
    $sudo tee "$backports_entry" >/dev/null <<EOF
Types: deb
URIs: http://deb.debian.org/debian
Suites: $backports_suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
}

backports_has_heif() {
    apt-cache madison libheif1 2>/dev/null | grep -q "$backports_suite"
}

# libheif from backports where it can be reached, else Debian 12's own (the program then converts what
# that one reads, and says which one it uses in "quillmoor --version").
install_heif() {
    if backports_has_heif; then
        echo "Installing libheif from $backports_suite: ${heif_packages[*]}"
        # The index may be older than the archive when the suite cannot be reached now.
        apt_install -t "$backports_suite" "${heif_packages[@]}" && return 0
    fi
    echo "NOTE: libheif $heif_wanted or newer could not be installed ($backports_suite cannot be reached," \
        "or this is not Debian 12). Installing the distribution's own libheif instead: photos with an" \
        "HDR gain map (every current iPhone photo) will not convert with it." >&2
    local stock
    mapfile -t stock < <(missing_of "${heif_stock_packages[@]}")
    [ ${#stock[@]} -eq 0 ] || apt_install "${stock[@]}"
}

mapfile -t missing < <(missing_of "${packages[@]}")
if [ ${#missing[@]} -gt 0 ] || ! heif_is_current; then
    need_root "${missing[*]} ${heif_packages[*]}"
    heif_is_current || add_backports_entry
    # An index that cannot be fetched (no network, an unreachable suite) is reported by apt and skipped:
    # what can be installed from the other suites still is.
    $sudo apt-get -o DPkg::Lock::Timeout=300 update -qq ||
        echo "NOTE: apt-get update did not reach every source." >&2
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        apt_install "${missing[@]}"
    fi
    heif_is_current || install_heif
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
