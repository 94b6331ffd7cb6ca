#!/usr/bin/env bash
# Makes Debian's arm64 Wine usable on this x86_64 machine, for the tests of
# the Windows on ARM64 build (arm64 Wine cannot start an x64 program):
#   - an arm64 Debian root of the host's release with wine and wine64, made
#     once by debootstrap into a cache folder (ZONEFEE_ARM64_WINE_CACHE,
#     else ${XDG_CACHE_HOME:-$HOME/.cache}/zonefee/arm64-wine) and reused;
#   - qemu's static aarch64 emulator, from Debian's qemu-user-static
#     unpacked there (installing it would remove qemu-user-binfmt, which
#     the cross suites' packages bring), registered with binfmt_misc with
#     the F flag: the kernel opens it now, so that it also runs the root's
#     programs inside the root;
#   - wine64 and wineserver wrappers in directory WRAPPERS (the argument),
#     which run the root's programs in a mount namespace of their own that
#     sees /dev, /proc, /tmp and each directory BIND at the same paths.
# Needs root (chroot, mount, binfmt_misc).
#
# Usage: arm64_wine.sh WRAPPERS BIND...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/missing_tool.sh"

wrappers=${1:?usage: arm64_wine.sh WRAPPERS BIND...}
shift
cache=${ZONEFEE_ARM64_WINE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zonefee/arm64-wine}
root=$cache/root
qemu=$cache/qemu/usr/bin/qemu-aarch64-static
binfmt=/proc/sys/fs/binfmt_misc
# Our own entry's name, beside any that the system registers.
entry=zonefee-aarch64

fail() {
    echo "arm64_wine.sh: $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || fail "needs root: chroot, mount and binfmt_misc"
require_tools debootstrap apt-get apt-cache dpkg-deb unshare chroot mount

release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || fail "/etc/os-release names no release"

# The emulator, of the version apt offers now; kept with its version.
qemu_version=$(apt-cache policy qemu-user-static | sed -n 's/^ *Candidate: //p')
if [ -z "$qemu_version" ] || [ "$qemu_version" = "(none)" ]; then
    fail "apt offers no qemu-user-static"
fi
if [ "$(cat "$cache/qemu/.version" 2>/dev/null)" != "$qemu_version" ] || [ ! -x "$qemu" ]; then
    echo "== qemu-user-static $qemu_version, unpacked into $cache/qemu"
    work=$(mktemp -d)
    (cd "$work" && apt-get download "qemu-user-static=$qemu_version")
    dpkg-deb -x "$work"/qemu-user-static_*.deb "$work/unpacked"
    rm -rf "$cache/qemu"
    mkdir -p "${qemu%/*}"
    # Of its emulators only aarch64's is needed.
    mv "$work/unpacked/usr/bin/qemu-aarch64-static" "$qemu"
    rm -rf "$work"
    echo "$qemu_version" >"$cache/qemu/.version"
fi

# Registered anew on every run: an entry of the same magic registered
# later (by systemd-binfmt, say) would be found first, and a registration
# outlives the emulator's file only by holding it open.
if [ ! -e "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt" || fail "cannot mount binfmt_misc on $binfmt"
fi
[ ! -e "$binfmt/$entry" ] || echo -1 >"$binfmt/$entry"
magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
echo ":$entry:M::$magic:$mask:$qemu:F" >"$binfmt/register"

# The root, made whole in a folder of its own and moved into place last,
# so that one cut short is made again.
recipe="$release arm64 minbase wine,wine64"
if [ "$(cat "$cache/root.recipe" 2>/dev/null)" != "$recipe" ] || [ ! -x "$root/usr/bin/wine" ]; then
    mirror=$(apt-cache policy | awk -v suite="$release/main" '$3 == suite { print $2; exit }')
    [ -n "$mirror" ] || fail "no apt source for $release/main to take the mirror from"
    echo "== an arm64 $release root with Wine from $mirror, in $root"
    rm -rf "$root" "$root.new" "$cache/root.recipe"
    mkdir -p "$cache"
    debootstrap --arch=arm64 --foreign --variant=minbase --include=wine,wine64 "$release" "$root.new" "$mirror"
    chroot "$root.new" /debootstrap/debootstrap --second-stage
    # The packages are installed; their files are not needed again.
    rm -f "$root.new"/var/cache/apt/archives/*.deb
    mv "$root.new" "$root"
    echo "$recipe" >"$cache/root.recipe"
fi

# Each wrapper: a namespace whose mounts vanish with it, the directories
# mounted at their own paths in the root, then the program in the caller's
# working directory (or / where the root does not see it).
mkdir -p "$wrappers"
# The 64-bit loader itself: the "wine" launcher complains on every start
# that the 32-bit half is absent.
for program in /usr/lib/wine/wine64 /usr/bin/wineserver; do
    {
        echo '#!/bin/sh'
        echo "# $program of the arm64 root made by scripts/lib/arm64_wine.sh."
        echo "set -- $(printf '%q ' "$root" "$program")\"\$PWD\" $(printf '%q ' /tmp "$@")-- \"\$@\""
        cat <<'WRAPPER'
# shellcheck disable=SC2016 # expanded by the inner shell
exec unshare --mount --propagation private /bin/sh -e -c '
root=$1 program=$2 cwd=$3
shift 3
mount --rbind /proc "$root/proc"
mount --rbind /dev "$root/dev"
while [ "$1" != -- ]; do
    mkdir -p "$root$1"
    mount --bind "$1" "$root$1"
    shift
done
shift
exec chroot "$root" /bin/sh -c "cd \"\$0\" 2>/dev/null || cd /; exec \"\$@\"" "$cwd" "$program" "$@"
' sh "$@"
WRAPPER
    } >"$wrappers/${program##*/}"
    chmod 755 "$wrappers/${program##*/}"
done
echo "== arm64 Wine: $("$wrappers/wine64" --version)"
