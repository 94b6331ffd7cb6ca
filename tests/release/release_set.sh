#!/bin/sh
# scripts/release-set against build directories made up here: it gathers
# each package of the release once, with its .sha256, into a folder whose
# SHA256SUMS checks there, leaves out other versions' packages, and fails
# on a package missing, a sum that does not check, two different files of
# one name or an output folder in use.
# Usage: release_set.sh path/to/cmake
set -u
cmake=${1:?usage: release_set.sh path/to/cmake}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
. "$source_dir/scripts/lib/missing_tool.sh"
require_tools bash sha256sum cmp sed sort
PATH=$(dirname "$cmake"):$PATH

work=$(mktemp -d "${TMPDIR:-/tmp}/zonefee_release_set.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

version=$("$cmake" -D SOURCE_DIR="$source_dir" -P "$source_dir/cmake/version.cmake") || exit 1
# The release of README.md, each package in the build directory that
# makes it.
release="build/zonefee-$version.tar.gz build/zonefee_${version}_amd64.deb build/zonefee-$version-1.x86_64.rpm"
for arch in arm64:aarch64 armel armhf i386 mips64el mipsel ppc64el powerpc riscv64 s390x; do
    release="$release build-${arch#*:}/zonefee_${version}_${arch%:*}.deb"
done
release="$release build-aarch64-shared/zonefee-$version-1.aarch64.rpm"
release="$release build-linux-x86_64/zonefee-$version-linux-x86_64.tar.gz"
release="$release build-linux-aarch64/zonefee-$version-linux-aarch64.tar.gz"
release="$release build-win/zonefee-$version-win64.zip build-win/zonefee-$version-win64.msi"
release="$release build-win32/zonefee-$version-win32.zip build-win32/zonefee-$version-win32.msi"
release="$release build-winarm64/zonefee-$version-winarm64.zip"

# package PATH [CONTENT]: a package under $builds with its .sha256.
package() {
    mkdir -p "$builds/${1%/*}"
    printf '%s\n' "${2:-${1##*/}}" >"$builds/$1"
    (cd "$builds/${1%/*}" && sha256sum "${1##*/}" >"${1##*/}.sha256")
}

# fixture NAME: the whole release in $work/NAME, a package of another
# version, and the tarball once more, as another build's dist target
# makes it.
fixture() {
    builds=$work/$1
    for path in $release; do package "$path"; done
    package build/zonefee_0.9.0_amd64.deb
    package "build-aarch64/zonefee-$version.tar.gz" "zonefee-$version.tar.gz"
}

# gather NAME OUTPUT: release-set on the fixture $work/NAME.
gather() {
    ZONEFEE_RELEASE_BUILDS=$work/$1 bash "$source_dir/scripts/release-set" "$2" >"$work/out" 2>&1
}

fixture whole
if ! gather whole "$work/set"; then
    fail "the whole release: release-set failed: $(cat "$work/out")"
else
    wanted=$(for path in $release; do echo "${path##*/}"; done | LC_ALL=C sort)
    listed=$(sed 's/^[0-9a-f]\{64\}  //' "$work/set/SHA256SUMS")
    [ "$listed" = "$wanted" ] || fail "SHA256SUMS lists '$listed', want '$wanted'"
    (cd "$work/set" && sha256sum -c SHA256SUMS >/dev/null) || fail "sha256sum -c SHA256SUMS fails in the folder"
    held=$(cd "$work/set" && find . -type f | sed "s|^\./||" | LC_ALL=C sort)
    expected=$(printf '%s\n' "$wanted" "$(echo "$wanted" | sed 's/$/.sha256/')" SHA256SUMS | LC_ALL=C sort)
    [ "$held" = "$expected" ] || fail "the folder holds $(echo "$held" | tr '\n' ' ')"
    for path in $release; do
        (cd "$work/set" && sha256sum -c "${path##*/}.sha256" >/dev/null) || fail "${path##*/}.sha256 fails in the folder"
    done
fi

# name|change to the whole release|what the failure says
while IFS='|' read -r name change says; do
    fixture "$name"
    (cd "$builds" && eval "$change")
    if gather "$name" "$work/set-$name"; then
        fail "$name: release-set succeeded"
    elif ! grep -qF "$says" "$work/out"; then
        fail "$name: release-set does not say '$says': $(cat "$work/out")"
    fi
    [ ! -e "$work/set-$name/SHA256SUMS" ] || fail "$name: release-set wrote a SHA256SUMS"
done <<EOF_CASES
missing|rm build-win32/zonefee-$version-win32.msi build-s390x/zonefee_${version}_s390x.deb|lacks zonefee_${version}_s390x.deb zonefee-$version-win32.msi
a wrong sum|echo changed >>build-win/zonefee-$version-win64.zip|build-win/zonefee-$version-win64.zip does not match its zonefee-$version-win64.zip.sha256
no sum|rm build/zonefee-$version-1.x86_64.rpm.sha256|has no zonefee-$version-1.x86_64.rpm.sha256 beside it
two different copies|echo other >build-aarch64/zonefee-$version.tar.gz; (cd build-aarch64 && sha256sum zonefee-$version.tar.gz >zonefee-$version.tar.gz.sha256)|differ
EOF_CASES

mkdir "$work/used" && : >"$work/used/kept"
gather whole "$work/used" && fail "an output folder in use: release-set succeeded"
grep -qF "holds files already" "$work/out" || fail "an output folder in use: $(cat "$work/out")"
[ -f "$work/used/kept" ] || fail "an output folder in use: its file is gone"

[ "$failures" -eq 0 ] || exit 1
echo "release_set: all passed"
