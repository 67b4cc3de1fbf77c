#!/bin/sh
# Checks the Debian package and the files that describe Quillmoor to the desktop and the software centre.
# Usage: test_package.sh <check> <build folder> <source folder> <version>
#   appstream  the metainfo passes appstreamcli's validator with no error or warning, names this version,
#              the desktop entry and the HEIF and HEIC types
#   desktop    the desktop entry passes desktop-file-validate and starts quillmoor with "--" before the paths
#   lintian    the package is made (cpack), holds what an installation needs, names this version in its
#              control file, metainfo, manual page and changelog, and lintian reports no error and no
#              missing hardening
#   install    as root only (else skipped, status 77): apt installs the package with its dependencies, the
#              installed program converts an iPhone photo (driven through its window under Xvfb), and
#              apt removes it again, leaving nothing of it under /usr
set -eu
check=$1
build=$2
source=$3
version=$4
debian_version=$version-1
metainfo=$build/packaging/example.tarnwick.Quillmoor.metainfo.xml
skip=77

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

# Makes the package from the build into $work/package; prints its path.
make_package() {
    mkdir -p "$work/package"
    timeout 600 cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log" >&2; fail "cpack did not make the package"; }
    set -- "$work/package"/quillmoor_*.deb
    [ $# -eq 1 ] && [ -f "$1" ] || fail "cpack made no single quillmoor_*.deb"
    [ "$(basename "$1")" = "quillmoor_${debian_version}_amd64.deb" ] || fail "package is named $(basename "$1")"
    echo "$1"
}

check_appstream() {
    appstreamcli validate --no-net "$metainfo" >"$work/out" 2>&1 || { cat "$work/out" >&2; fail "appstreamcli"; }
    if grep -E '^[EW]:' "$work/out" >&2; then
        fail "the metainfo has errors or warnings"
    fi
    grep -q "<release version=\"$version\" date=\"[0-9-]*\"/>" "$metainfo" || fail "no release $version"
    grep -q '<launchable type="desktop-id">quillmoor.desktop</launchable>' "$metainfo" || fail "launchable"
    grep -q '<mediatype>image/heif</mediatype>' "$metainfo" || fail "no image/heif"
    grep -q '<mediatype>image/heic</mediatype>' "$metainfo" || fail "no image/heic"
}

check_desktop() {
    entry=$source/packaging/quillmoor.desktop
    desktop-file-validate "$entry" || fail "desktop-file-validate"
    grep -qx 'Exec=quillmoor -- %F' "$entry" || fail "Exec does not end the options before the paths"
    grep -qx 'MimeType=image/heif;image/heic;' "$entry" || fail "MimeType"
}

# The package's files, relative to /.
check_contents() {
    deb=$1
    dpkg-deb -x "$deb" "$work/root"
    for file in usr/bin/quillmoor usr/lib/quillmoor/quillmoor usr/lib/quillmoor/x/o.cjs \
        usr/lib/quillmoor/HAND-M.CUR usr/lib/quillmoor/drag.ico usr/share/applications/quillmoor.desktop \
        usr/share/metainfo/example.tarnwick.Quillmoor.metainfo.xml usr/share/man/man1/quillmoor.1.gz \
        usr/share/doc/quillmoor/copyright usr/share/doc/quillmoor/changelog.Debian.gz \
        usr/share/icons/hicolor/scalable/apps/quillmoor.svg; do
        [ -e "$work/root/$file" ] || fail "the package lacks /$file"
    done
    ls "$work/root/usr/lib/quillmoor/Samples/"*.heic >/dev/null || fail "the package has no sample photos"
    for size in 16 22 24 32 48 64 128 256 512; do
        icon=$work/root/usr/share/icons/hicolor/${size}x$size/apps/quillmoor.png
        [ "$(/usr/bin/identify -format '%wx%h' "$icon")" = "${size}x$size" ] || fail "icon $size"
    done
    # One version everywhere: the control file, --version, the metainfo, the manual page, the changelog.
    [ "$(dpkg-deb -f "$deb" Version)" = "$debian_version" ] || fail "control Version"
    env -u DISPLAY -u QT_QPA_PLATFORM "$work/root/usr/bin/quillmoor" --version >"$work/out" ||
        fail "the packaged program does not start"
    [ "$(head -n 1 "$work/out")" = "quillmoor $version" ] || fail "--version: $(head -n 1 "$work/out")"
    grep -q "<release version=\"$version\"" "$work/root/usr/share/metainfo/"*.metainfo.xml || fail "metainfo"
    zcat "$work/root/usr/share/man/man1/quillmoor.1.gz" | grep -q "^\.TH QUILLMOOR 1 .*\"Quillmoor $version\"" ||
        fail "manual page version"
    zcat "$work/root/usr/share/doc/quillmoor/changelog.Debian.gz" | head -n 1 |
        grep -q "^quillmoor ($debian_version) " || fail "changelog version"
    # What dpkg-shlibdeps found (Qt) and what it cannot see (libheif's version and plugin, the converter).
    depends=$(dpkg-deb -f "$deb" Depends)
    for wanted in 'libheif1 (>= 1.18.2)' libheif-plugin-libde265 imagemagick-6.q16 libmagickcore-6.q16 \
        libqt6widgets6; do
        case ", $depends" in
        *", $wanted"*) ;;
        *) fail "Depends lacks $wanted: $depends" ;;
        esac
    done
}

check_lintian() {
    deb=$(make_package)
    check_contents "$deb"
    lintian --fail-on error --display-info "$deb" >"$work/lintian" 2>&1 ||
        { cat "$work/lintian" >&2; fail "lintian reports errors"; }
    cat "$work/lintian"
    # Both binaries are built hardened: lintian notes none of its hardening tags.
    if grep -E ' hardening-' "$work/lintian" >&2; then
        fail "lintian notes missing hardening"
    fi
}

is_installed() {
    dpkg-query -W -f='${db:Status-Status}' quillmoor 2>/dev/null | grep -qv '^not-installed$'
}

apt() {
    timeout 300 env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 -y -q "$@"
}

# Starts the installed program with the photo in its list under Xvfb, presses Start Converting and waits
# for the JPEG and the closing message. Run inside xvfb-run.
convert_through_window() {
    photo=$1
    out=$2
    quillmoor -- "$photo" >"$work/program.log" 2>&1 &
    program=$!
    window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$program" --name '^Quillmoor$' | head -n 1) ||
        true
    [ -n "$window" ] || { kill "$program"; fail "the window did not show: $(cat "$work/program.log")"; }
    sleep 1
    # Start Converting: 120,7080 twips, 7800x405 twips (15 twips a pixel); its middle.
    xdotool mousemove --window "$window" 268 485 click 1
    waited=0
    until [ -s "$out" ] && [ "$(xdotool search --onlyvisible --pid "$program" 2>/dev/null | wc -l)" -ge 2 ]; do
        [ $waited -lt 180 ] || { kill "$program"; fail "no JPEG and no closing message after 180 s"; }
        sleep 1
        waited=$((waited + 1))
    done
    kill "$program"
    wait "$program" 2>/dev/null || true
}

check_install() {
    [ "$(id -u)" -eq 0 ] || { echo "SKIP: installing the package needs root"; exit $skip; }
    if is_installed; then
        echo "SKIP: quillmoor is installed already; remove it to run this test"
        exit $skip
    fi
    deb=$(make_package)
    # apt reads the file as its own unprivileged user.
    chmod 755 "$work" "$work/package"
    trap 'is_installed && apt remove --purge quillmoor >/dev/null 2>&1; cleanup' EXIT
    apt install --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log" >&2; fail "apt-get install"; }
    [ "$(command -v quillmoor)" = /usr/bin/quillmoor ] || fail "quillmoor is not /usr/bin/quillmoor"
    [ "$(env -u DISPLAY quillmoor --version | head -n 1)" = "quillmoor $version" ] || fail "installed --version"

    # A sandbox home and settings: results saved to one folder, one converter at a time.
    mkdir -p "$work/home" "$work/config/Tarnwick" "$work/photos" "$work/out" "$work/run"
    chmod 700 "$work/run"
    cp "$source/tests/fixtures/iphone15pro-ios18-gainmap.heic" "$work/photos/IMG_0001.HEIC"
    printf '[Quillmoor]\nText1=%s/\nOption1=True\nOption2=False\nJobs=1\n' "$work/out" \
        >"$work/config/Tarnwick/Tarnwick.ini"
    export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
    unset TEMP QT_QPA_PLATFORM
    timeout 300 xvfb-run -a -s '-screen 0 1024x768x24' sh "$0" window "$build" "$source" "$version" \
        "$work/photos/IMG_0001.HEIC" "$work/out/IMG_0001.jpg" || fail "the conversion through the window"
    # The photo's 4032x3024, upright.
    [ "$(identify -format '%m %wx%h' "$work/out/IMG_0001.jpg")" = "JPEG 3024x4032" ] ||
        fail "the JPEG is not the photo: $(identify "$work/out/IMG_0001.jpg" 2>&1)"

    dpkg -L quillmoor >"$work/files"
    apt remove --purge quillmoor >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get remove"; }
    ! is_installed || fail "quillmoor is still known to dpkg after the purge"
    # What is left of the list: only folders that other packages own as well.
    while IFS= read -r path; do
        [ "$path" != /. ] || continue
        [ -e "$path" ] || [ -L "$path" ] || continue
        [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
        fail "left behind after the purge: $path"
    done <"$work/files"
    [ ! -e /usr/lib/quillmoor ] || fail "/usr/lib/quillmoor is left"
}

case $check in
appstream) check_appstream ;;
desktop) check_desktop ;;
lintian) check_lintian ;;
install) check_install ;;
window)
    # Called by check_install inside xvfb-run: <photo> <JPEG to wait for>.
    trap - EXIT
    rm -rf "$work"
    work=$(mktemp -d)
    trap cleanup EXIT
    convert_through_window "$5" "$6"
    ;;
*) fail "unknown check $check" ;;
esac
echo "$check ok"
