#!/usr/bin/env bash
# Fetches Debian's libheif source package with apt's own tools (the Sources index is checked against the
# archive's signature, the files against the index's checksums) and unpacks it with Debian's patches
# applied. apt works on a private configuration in the cache folder (its own sources list, lists and
# archives): no root is needed and no file of the system's apt is touched.
# Usage: fetch-libheif-source.sh <cache folder> <Debian version> <source folder to make>
# Does nothing when the source folder is there already.
set -euo pipefail

cache=$(realpath -m "$1")
version=$2
source=$(realpath -m "$3")
stamp=$source/.quillmoor-unpacked-$version
[ -f "$stamp" ] && exit 0

read -r uri codename keyring < <("$(dirname "$0")/debian-archive.sh")
# The package lives in the backports suite of this release.
suite=$codename-backports

apt_dir=$cache/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/sources.list.d"
cat >"$apt_dir/sources.list.d/libheif.sources" <<EOF
Types: deb-src
URIs: $uri
Suites: $suite
Components: main
Signed-By: $keyring
EOF
: >"$apt_dir/sources.list"
# When run as root apt would download as its own unprivileged user, who may not reach the build folder.
apt_options=(
    -o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir" -o "Dir::Cache::archives=$apt_dir/archives"
    -o "Dir::State::status=/dev/null" -o APT::Sandbox::User=root -o Debug::NoLocking=1 -q
)

# The package's record in the signed Sources index, as the control file of a source package: "Package"
# named "Source", without the index's own fields and the line of the .dsc itself, and with the "Files"
# field dpkg-source asks for, computed from the files apt checked against the index's SHA-256 sums.
dsc_from_index() {
    local dsc_name=$1 file
    apt-cache "${apt_options[@]}" showsrc libheif | awk -v version="$version" -v dsc="$dsc_name" '
        function flush() { if (keep) printf "%s", record; record = ""; keep = 0 }
        /^$/ { flush(); next }
        /^Version: / { keep = ($2 == version) }
        /^(Directory|Priority|Section):/ { next }
        /^ / && $NF == dsc { next }
        { sub(/^Package:/, "Source:"); record = record $0 "\n" }
        END { flush() }'
    echo "Files:"
    for file in libheif_*.orig.tar.* "libheif_${version#*:}".debian.tar.*; do
        echo " $(md5sum <"$file" | cut -d' ' -f1) $(stat -c %s "$file") $file"
    done
}

echo "Fetching libheif $version (Debian source package, $suite)"
apt-get "${apt_options[@]}" update >/dev/null
downloads=$cache/download
dsc=libheif_${version#*:}.dsc
rm -rf "$downloads"
mkdir -p "$downloads"
cd "$downloads"
# Some archive mirrors serve the tarballs of a source package but not its .dsc: apt has still checked the
# tarballs against the signed index, and the .dsc is then made from the index's record.
if ! apt-get "${apt_options[@]}" source --download-only "libheif=$version" >apt.log 2>&1; then
    [ ! -f "$dsc" ] && ls libheif_*.orig.tar.* "libheif_${version#*:}".debian.tar.* >/dev/null 2>&1 ||
        { cat apt.log >&2; echo "fetch-libheif-source: apt could not fetch libheif $version" >&2; exit 1; }
    echo "The archive serves no $dsc: making it from the signed index"
    dsc_from_index "$dsc" >"$dsc"
fi

# dpkg-source checks each file against the .dsc's checksums again, and applies Debian's patches.
rm -rf "$source"
mkdir -p "$(dirname "$source")"
dpkg-source --no-copy -x "$downloads/$dsc" "$source" >/dev/null
touch "$stamp"
