#!/bin/sh
# Installs the build into a temporary prefix and checks what a Linux desktop expects of it: the program in
# bin, its decoder in libexec/quillmoor, the files of dist/ in share/quillmoor, the desktop entry and the
# icons; then starts the installed program (offscreen) with files and a folder on its command line.
# Usage: test_install.sh <build folder> <source folder> <version>
set -eu
build=$1
source=$2
version=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

# The program in bin, the photo decoder it starts in libexec/quillmoor, and exactly the files of dist/ in
# share/quillmoor; nothing under lib.
[ -x "$prefix/bin/quillmoor" ] || fail "no program in bin"
[ "$(ls "$prefix/libexec/quillmoor")" = quillmoor-decoder ] || fail "libexec/quillmoor holds more than the decoder"
"$prefix/libexec/quillmoor/quillmoor-decoder" --version | grep -q '^[0-9]' || fail "no decoder in libexec/quillmoor"
(cd "$source/dist" && find . -type f ! -name .gitkeep | sort) >"$work/want"
(cd "$prefix/share/quillmoor" && find . -type f | sort) >"$work/got"
diff "$work/want" "$work/got" || fail "share/quillmoor does not hold the files of dist/"
[ ! -e "$prefix/lib/quillmoor" ] || fail "lib/quillmoor is still installed"

entry=$prefix/share/applications/quillmoor.desktop
desktop-file-validate "$entry" || fail "desktop entry does not validate"
grep -qx 'MimeType=image/heif;image/heic;' "$entry" || fail "desktop entry lacks the HEIC and HEIF types"
grep -qx 'Icon=quillmoor' "$entry" || fail "desktop entry names another icon"
for size in 16 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x$size/apps/quillmoor.png
    [ "$(/usr/bin/identify -format '%wx%h' "$icon")" = "${size}x$size" ] || fail "icon $icon is not $size pixels"
done
[ -s "$prefix/share/icons/hicolor/scalable/apps/quillmoor.svg" ] || fail "no scalable icon"

# Version, help, and a short usage message with status 2 for an unknown option; none needs a display. The
# version names the libheif of the decoder in libexec/quillmoor (there is none beside bin/quillmoor).
env -u DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/quillmoor" --version >"$work/out" || fail "--version failed"
[ "$(head -n 1 "$work/out")" = "quillmoor $version" ] || fail "--version"
sed -n 2p "$work/out" | grep -q '^libheif [0-9]' || fail "--version names no libheif: $(cat "$work/out")"
env -u DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/quillmoor" --help >"$work/out" 2>"$work/err" || fail "--help failed"
head -n 1 "$work/out" | grep -q '^Usage: quillmoor' || fail "--help printed no usage"
[ ! -s "$work/err" ] || fail "--help wrote to stderr: $(cat "$work/err")"
status=0
env -u DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/quillmoor" --no-such-option >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "unknown option exits with $status, not 2"
[ ! -s "$work/out" ] || fail "unknown option printed to stdout"
grep -q '^Usage: quillmoor' "$work/err" || fail "unknown option printed no usage"

# Two files (one relative, one by a name with spaces), a folder, a path that is not there and a pipe (which
# would keep the converter waiting for ever); started through a symbolic link to the program, as from
# ~/.local/bin.
mkdir -p "$work/data/Trip/day 2" "$work/home" "$work/config" "$work/links"
: >"$work/data/b c.HEIC"
: >"$work/data/a.heic"
: >"$work/data/Trip/IMG_0001.HEIC"
: >"$work/data/Trip/day 2/IMG_0002.HEIC"
mkfifo "$work/data/pipe.heic"
ln -s "$prefix/bin/quillmoor" "$work/links/quillmoor"
cd "$work/data"
HOME=$work/home XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen QUILLMOOR_PRINT_LIST_AND_EXIT=1 \
    "$work/links/quillmoor" "b c.HEIC" "$work/data/a.heic" Trip missing.heic pipe.heic >"$work/list" \
    2>"$work/err" || fail "the installed program did not start: $(cat "$work/err")"
cat >"$work/expected" <<END
$work/data/b c.HEIC
$work/data/a.heic
$work/data/Trip/IMG_0001.HEIC
$work/data/Trip/day 2/IMG_0002.HEIC
END
diff "$work/expected" "$work/list" || fail "the list does not hold the paths in order"
grep -qx "not added: $work/data/missing.heic" "$work/err" || fail "the missing path was not named"
grep -qx "not added: $work/data/pipe.heic" "$work/err" || fail "the pipe was not named"

# The installed program found its sample photos in share/quillmoor and recorded them.
grep -q '^Snapshot=.' "$work/config/Tarnwick/Tarnwick.ini" || fail "no sample record"
echo "installation ok"
