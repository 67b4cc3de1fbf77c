# A clean Debian system in a folder, made with debootstrap, for installing the package without touching the
# machine's own packages. Sourced by test_package.sh (plain sh); needs root.
#   clean_system_make <folder> <cache folder>   debootstrap's smallest system of this machine's release, from
#                                               the archive the machine's apt names (main only), /proc mounted
#   in_clean_system <command>...                runs a command in it as root
#   clean_system_release                        unmounts what clean_system_make mounted; removes the folder only
#                                               when nothing is mounted under it any more
# The packages debootstrap fetches are kept in the cache folder (a tarball) and so are the ones apt fetches
# in there, so that a second run downloads little.

clean_root=""

in_clean_system() {
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
        chroot "$clean_root" "$@"
}

clean_system_mounts() {
    [ -n "$clean_root" ] || return 0
    awk -v root="$clean_root" '$2 == root || index($2, root "/") == 1 { print $2 }' /proc/self/mounts
}

clean_system_release() {
    [ -n "$clean_root" ] || return 0
    # Innermost first.
    clean_system_mounts | sort -r | while IFS= read -r mounted; do
        umount "$mounted" 2>/dev/null || umount -l "$mounted" 2>/dev/null || true
    done
    if [ -n "$(clean_system_mounts)" ]; then
        echo "WARNING: still mounted under $clean_root, left in place: $(clean_system_mounts)" >&2
        return 1
    fi
    rm -rf "$clean_root"
    clean_root=""
}

# Prints "<URI> <codename> <keyring>" of the machine's own Debian archive.
clean_system_archive() {
    "$source/tools/debian-archive.sh"
}

clean_system_make() {
    clean_root=$1
    cache=$2
    set -- $(clean_system_archive) || return 1
    uri=$1
    codename=$2
    keyring=$3
    mkdir -p "$cache/archives/partial"
    tarball=$cache/$codename-minbase.tgz
    if [ ! -s "$tarball" ]; then
        rm -rf "$cache/make-tarball"
        debootstrap --variant=minbase --keyring="$keyring" --make-tarball="$tarball.part" "$codename" \
            "$cache/make-tarball" "$uri" >"$cache/debootstrap.log" 2>&1 || return 1
        rm -rf "$cache/make-tarball"
        mv "$tarball.part" "$tarball"
    fi
    debootstrap --variant=minbase --keyring="$keyring" --unpack-tarball="$tarball" "$codename" "$clean_root" \
        "$uri" >"$cache/debootstrap.log" 2>&1 || return 1
    # Its own release's main suite alone, as debootstrap writes it; no service starts in there.
    printf 'deb %s %s main\n' "$uri" "$codename" >"$clean_root/etc/apt/sources.list"
    printf '#!/bin/sh\nexit 101\n' >"$clean_root/usr/sbin/policy-rc.d"
    chmod 755 "$clean_root/usr/sbin/policy-rc.d"
    mount -t proc proc "$clean_root/proc" &&
        mount --bind "$cache/archives" "$clean_root/var/cache/apt/archives"
}
