#!/usr/bin/env bash
# Prints the Debian archive this system installs its own packages from, as "<URI> <codename> <keyring>":
# the first apt entry whose suites include the system's codename (deb822 entries in
# /etc/apt/sources.list.d/*.sources, then one-line entries in /etc/apt/sources.list and *.list).
# The libheif source and the package test's clean system come from there, so no archive is named in the
# project. Fails with a message when there is none.
set -euo pipefail

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || { echo "debian-archive: this system names no codename in /etc/os-release" >&2; exit 1; }
default_keyring=/usr/share/keyrings/debian-archive-keyring.gpg

# deb822: paragraphs of "Field: value" lines; the first of Types "deb" with the codename among its Suites.
from_deb822() {
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk -v codename="$codename" -v keyring="$default_keyring" '
            function flush() {
                if (!done && types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " codename " ") && uris != "" &&
                    enabled != "no") {
                    split(uris, first, " ")
                    print first[1], codename, (signed != "" ? signed : keyring)
                    done = 1
                }
                types = suites = uris = signed = enabled = ""
            }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { flush(); next }
            /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
            /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
            /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0 }
            /^Signed-By:/ { sub(/^Signed-By:[ \t]*/, ""); signed = $0 }
            /^Enabled:/ { sub(/^Enabled:[ \t]*/, ""); enabled = $0 }
            END { flush() }
        ' "$file"
    done
}

# One-line: "deb [options] URI suite components..."
from_one_line() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        awk -v codename="$codename" -v keyring="$default_keyring" '
            $1 != "deb" { next }
            {
                signed = keyring
                field = 2
                if ($2 ~ /^\[/) {
                    while (field <= NF) {
                        if ($field ~ /^\[?signed-by=/) { signed = $field; sub(/^\[?signed-by=/, "", signed); sub(/\]$/, "", signed) }
                        if ($field ~ /\]$/) { field++; break }
                        field++
                    }
                }
                if ($(field + 1) == codename) { print $field, codename, signed; exit }
            }
        ' "$file"
    done
}

entry=$( (from_deb822; from_one_line) | head -n 1)
[ -n "$entry" ] || { echo "debian-archive: no apt entry of this system names the suite $codename" >&2; exit 1; }
echo "$entry"
