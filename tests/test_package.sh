#!/bin/sh
# Checks the Debian package and the files that describe Quillmoor to the desktop and the software centre.
# Usage: test_package.sh <check> <build folder> <source folder> <version>
#   appstream  the metainfo passes appstreamcli's validator with no error or warning, names this version,
#              the desktop entry and the HEIF and HEIC types
#   desktop    the desktop entry passes desktop-file-validate and starts quillmoor with "--" before the paths
#   lintian    the package is made (cpack), holds what an installation needs, names this version in its
#              control file, metainfo, manual page and changelog, depends on no libheif package, and
#              lintian reports no error, warning or hardening tag
#   install    as root with debootstrap only (else skipped, status 77): a clean Debian system of this
#              machine's release (its main suite alone) is made in a temporary folder; every package the
#              package depends on is in that suite; in there apt installs the package, the installed program
#              converts an iPhone photo (driven through its window under Xvfb), and apt removes it again,
#              leaving nothing of it. The machine's own packages are never touched.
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
    for file in usr/bin/quillmoor usr/libexec/quillmoor/quillmoor-decoder usr/share/quillmoor/x/o.cjs \
        usr/share/quillmoor/HAND-M.CUR usr/share/quillmoor/drag.ico usr/share/applications/quillmoor.desktop \
        usr/share/metainfo/example.tarnwick.Quillmoor.metainfo.xml usr/share/man/man1/quillmoor.1.gz \
        usr/share/doc/quillmoor/copyright usr/share/doc/quillmoor/libheif.COPYING \
        usr/share/doc/quillmoor/changelog.Debian.gz usr/share/icons/hicolor/scalable/apps/quillmoor.svg; do
        [ -e "$work/root/$file" ] || fail "the package lacks /$file"
    done
    ls "$work/root/usr/share/quillmoor/Samples/"*.heic >/dev/null || fail "the package has no sample photos"
    [ ! -e "$work/root/usr/lib/quillmoor" ] || fail "the package still has /usr/lib/quillmoor"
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
    # What dpkg-shlibdeps found (Qt, the codecs built into the decoder's libheif) and what it cannot see
    # (the converter); no libheif package: the decoder carries its own.
    depends=$(dpkg-deb -f "$deb" Depends)
    for wanted in imagemagick-6.q16 libmagickcore-6.q16 libqt6widgets6 libde265-0 libdav1d6; do
        case ", $depends" in
        *", $wanted"*) ;;
        *) fail "Depends lacks $wanted: $depends" ;;
        esac
    done
    case $depends in
    *libheif*) fail "Depends names a libheif package: $depends" ;;
    esac
}

check_lintian() {
    deb=$(make_package)
    check_contents "$deb"
    # Every tag down to the informational ones is shown; the package is new, so it closes no bug.
    lintian --display-info --suppress-tags initial-upload-closes-no-bugs "$deb" >"$work/lintian" 2>&1 ||
        { cat "$work/lintian" >&2; fail "lintian did not run"; }
    cat "$work/lintian"
    if grep -E '^[EW]: |^I: .* hardening-' "$work/lintian" >&2; then
        fail "lintian reports errors, warnings or hardening tags"
    fi
}

skip() {
    echo "SKIP: $*"
    exit $skip
}

# Every package the package depends on (alternatives too) has a candidate from the release's main suite in
# the clean system, whose only source that is.
check_depends_in_main() {
    codename=$(clean_system_archive | cut -d' ' -f2)
    names=$(dpkg-deb -f "$1" Depends | tr ',|' '\n\n' | sed 's/(.*//; s/[[:space:]]//g; /^$/d' | sort -u)
    [ -n "$names" ] || fail "the package depends on nothing"
    for dependency in $names; do
        in_clean_system apt-cache policy "$dependency" >"$work/policy" 2>&1 || fail "apt-cache policy $dependency"
        ! grep -q 'Candidate: (none)' "$work/policy" && grep -q " $codename/main " "$work/policy" ||
            fail "$dependency is not in $codename's main suite: $(cat "$work/policy")"
    done
}

# An X display of its own (Xvfb); the clean system's programs reach it through its socket.
start_display() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    waited=0
    until [ -s "$work/display" ]; do
        [ $waited -lt 30 ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
        sleep 1
        waited=$((waited + 1))
    done
    DISPLAY=:$(cat "$work/display")
    export DISPLAY
    mkdir -p "$root/tmp/.X11-unix"
    mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
}

stop_display() {
    [ -z "${xvfb:-}" ] || kill "$xvfb" 2>/dev/null || true
}

# Starts the installed program in the clean system with the photo in its list, presses Start Converting and
# waits for the JPEG (a path outside the clean system) and the closing message.
convert_through_window() {
    photo=$1
    out=$2
    (exec env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp/home XDG_CONFIG_HOME=/tmp/config XDG_RUNTIME_DIR=/tmp/run \
        LANG=C.UTF-8 DISPLAY="$DISPLAY" chroot "$root" quillmoor -- "$photo") >"$work/program.log" 2>&1 &
    program=$!
    window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$program" --name '^Quillmoor$' | head -n 1) ||
        true
    [ -n "$window" ] || { kill "$program" 2>/dev/null || true; fail "the window did not show: $(cat "$work/program.log")"; }
    sleep 1
    # Start Converting: 120,7080 twips, 7800x405 twips (15 twips a pixel); its middle.
    xdotool mousemove --window "$window" 268 485 click 1
    waited=0
    until [ -s "$out" ] && [ "$(xdotool search --onlyvisible --pid "$program" 2>/dev/null | wc -l)" -ge 2 ]; do
        [ $waited -lt 180 ] || { kill "$program" 2>/dev/null || true; fail "no JPEG and no closing message after 180 s"; }
        sleep 1
        waited=$((waited + 1))
    done
    kill "$program"
    wait "$program" 2>/dev/null || true
}

# Nothing of the package's file list is left in the clean system but folders other packages own as well.
check_purged() {
    in_clean_system dpkg-query -W -f='${db:Status-Status}' quillmoor 2>/dev/null | grep -qv '^not-installed$' &&
        fail "quillmoor is still known to dpkg after the purge"
    while IFS= read -r path; do
        [ "$path" != /. ] || continue
        [ -e "$root$path" ] || [ -L "$root$path" ] || continue
        [ -d "$root$path" ] && [ ! -L "$root$path" ] && in_clean_system dpkg-query -S "$path" >/dev/null 2>&1 &&
            continue
        fail "left behind after the purge: $path"
    done <"$work/files"
    for folder in /usr/share/quillmoor /usr/libexec/quillmoor /usr/share/doc/quillmoor; do
        [ ! -e "$root$folder" ] || fail "$folder is left"
    done
}

check_install() {
    [ "$(id -u)" -eq 0 ] || skip "making a clean Debian system needs root"
    command -v debootstrap >/dev/null || skip "debootstrap is not installed"
    deb=$(make_package)
    name=$(basename "$deb")
    . "$source/tests/cleansystem.sh"
    root=$work/system
    trap 'stop_display; clean_system_release && cleanup' EXIT
    cache=$build/_deps/cleansystem
    clean_system_make "$root" "$cache" ||
        { tail -n 20 "$cache/debootstrap.log"; skip "debootstrap cannot make a Debian system here"; }
    in_clean_system apt-get -q update >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get update"; }
    check_depends_in_main "$deb"

    # apt reads the file as its own unprivileged user.
    install -m 644 "$deb" "$root/tmp/$name"
    in_clean_system sh -c "cd /tmp && apt-get install -y -q --no-install-recommends ./$name" >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log" >&2; fail "apt install ./$name"; }
    [ "$(in_clean_system sh -c 'command -v quillmoor')" = /usr/bin/quillmoor ] || fail "no /usr/bin/quillmoor"
    in_clean_system quillmoor --version >"$work/out" || fail "the installed quillmoor --version failed"
    [ "$(head -n 1 "$work/out")" = "quillmoor $version" ] || fail "installed --version: $(cat "$work/out")"
    sed -n 2p "$work/out" | grep -Eq '^libheif (1\.(19|[2-9][0-9])|[2-9][0-9]*)\.' ||
        fail "the installed decoder reads with no libheif 1.19 or newer: $(cat "$work/out")"

    # A home and settings of its own: results saved to one folder, one converter at a time.
    mkdir -p "$root/tmp/home" "$root/tmp/config/Tarnwick" "$root/tmp/photos" "$root/tmp/out" "$root/tmp/run"
    chmod 700 "$root/tmp/run"
    cp "$source/tests/fixtures/iphone15pro-ios18-gainmap.heic" "$root/tmp/photos/IMG_0001.HEIC"
    printf '[Quillmoor]\nText1=/tmp/out/\nOption1=True\nOption2=False\nJobs=1\n' \
        >"$root/tmp/config/Tarnwick/Tarnwick.ini"
    start_display
    convert_through_window /tmp/photos/IMG_0001.HEIC "$root/tmp/out/IMG_0001.jpg"
    # The photo's 4032x3024, upright.
    [ "$(identify -format '%m %wx%h' "$root/tmp/out/IMG_0001.jpg")" = "JPEG 3024x4032" ] ||
        fail "the JPEG is not the photo: $(identify "$root/tmp/out/IMG_0001.jpg" 2>&1)"

    in_clean_system dpkg -L quillmoor >"$work/files"
    in_clean_system apt-get remove -y -q --purge quillmoor >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log" >&2; fail "apt remove --purge quillmoor"; }
    check_purged
}

case $check in
appstream) check_appstream ;;
desktop) check_desktop ;;
lintian) check_lintian ;;
install) check_install ;;
*) fail "unknown check $check" ;;
esac
echo "$check ok"
