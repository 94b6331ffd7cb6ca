#!/bin/sh
# cmake/version.cmake and the tarball of cmake/dist.cmake on a small
# history of their own: the release commit carries project()'s version,
# each later commit VERSION+git.COUNT.COMMIT, a new release starts the count
# again, and the tarball is named after its commit's version and keeps it
# outside git, also unpacked inside another checkout.
# Usage: version.sh path/to/cmake
set -u
cmake=${1:?usage: version.sh path/to/cmake}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
. "$source_dir/scripts/lib/missing_tool.sh"
require_tools git gzip tar

work=$(mktemp -d "${TMPDIR:-/tmp}/zonefee_version.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# No settings of the user's or the system's: no signing, no hooks.
HOME=$work GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=zonefee GIT_AUTHOR_EMAIL=zonefee@example.org \
    GIT_COMMITTER_NAME=zonefee GIT_COMMITTER_EMAIL=zonefee@example.org
export HOME GIT_CONFIG_NOSYSTEM GIT_AUTHOR_NAME GIT_AUTHOR_EMAIL GIT_COMMITTER_NAME GIT_COMMITTER_EMAIL
repo=$work/repo
git init -q "$repo" || exit 1

# lists VERSION DATE [COMMENT]: the fixture's CMakeLists.txt, laid out as
# the project's.
lists() {
    printf 'cmake_minimum_required(VERSION 3.20)\nproject(zonefee\n    VERSION %s\n    LANGUAGES CXX)\n' "$1"
    printf '# %s\nset(ZONEFEE_RELEASE_DATE %s)\n' "${3:-the release date}" "$2"
}

# commit MESSAGE: commits every change and sets $hash to the commit's name.
commit() {
    git -C "$repo" add -A && git -C "$repo" commit -q -m "$1" || exit 1
    hash=$(git -C "$repo" rev-parse HEAD)
}

# version_of DIR [COMMIT]: what version.cmake prints for it.
version_of() {
    "$cmake" -D SOURCE_DIR="$1" ${2:+-D COMMIT="$2"} -P "$source_dir/cmake/version.cmake" 2>"$work/err"
}

# expect NAME WANT GOT
expect() {
    [ "$3" = "$2" ] || fail "$1: version '$3', want '$2' $(cat "$work/err")"
}

lists 2.3.4 2030-01-02 >"$repo/CMakeLists.txt"
echo "## 2.3.4 (2030-01-02)" >"$repo/NEWS.md"
commit "Release 2.3.4"
release=$hash
expect "the release commit" 2.3.4 "$(version_of "$repo")"

echo "a change" >"$repo/file"
commit "A change"
first=$hash
short=$(echo "$first" | cut -c 1-12)
expect "one commit after the release" "2.3.4+git.1.$short" "$(version_of "$repo")"

# A change of CMakeLists.txt elsewhere is no release.
lists 2.3.4 2030-01-02 "another comment" >"$repo/CMakeLists.txt"
commit "Another comment"
second=$hash
expect "two commits after, one of CMakeLists.txt" "2.3.4+git.2.$(echo "$second" | cut -c 1-12)" \
    "$(version_of "$repo")"
expect "an earlier commit named" "2.3.4+git.1.$short" "$(version_of "$repo" "$first")"
expect "the release commit named" 2.3.4 "$(version_of "$repo" "$release")"

echo "## 2.3.5 (2030-02-03)" >"$repo/NEWS.md"
lists 2.3.5 2030-02-03 >"$repo/CMakeLists.txt"
commit "Release 2.3.5"
expect "the next release" 2.3.5 "$(version_of "$repo")"
echo "more" >>"$repo/file"
commit "After 2.3.5"
expect "one commit after the next release" "2.3.5+git.1.$(echo "$hash" | cut -c 1-12)" "$(version_of "$repo")"

# The tarball of the second commit, twice, outside git and inside the
# checkout of a later commit.
"$cmake" -D GIT="$(command -v git)" -D SOURCE_DIR="$repo" -D OUTPUT_DIR="$work/dist" -D COMMIT="$second" \
    -P "$source_dir/cmake/dist.cmake" >/dev/null 2>"$work/err" || fail "dist.cmake failed: $(cat "$work/err")"
name=zonefee-2.3.4+git.2.$(echo "$second" | cut -c 1-12)
if [ ! -f "$work/dist/$name.tar.gz" ]; then
    fail "dist.cmake made $(ls "$work/dist"), not $name.tar.gz"
else
    mkdir "$work/outside" "$repo/inside"
    tar -xzf "$work/dist/$name.tar.gz" -C "$work/outside"
    tar -xzf "$work/dist/$name.tar.gz" -C "$repo/inside"
    expect "the tarball outside git" "${name#zonefee-}" "$(version_of "$work/outside/$name")"
    expect "the tarball inside a checkout" "${name#zonefee-}" "$(version_of "$repo/inside/$name")"
    # A tarball whose project() was changed since: neither version holds.
    lists 9.9.9 2030-01-02 >"$work/outside/$name/CMakeLists.txt"
    if version_of "$work/outside/$name" >/dev/null; then
        fail "a tarball whose project() disagrees with .tarball-version was given a version"
    fi
    grep -q "project() says 9.9.9" "$work/err" || fail "the refusal does not say why: $(cat "$work/err")"
    # Without git or the file: project()'s.
    rm "$work/outside/$name/.tarball-version"
    expect "sources without git or .tarball-version" 9.9.9 "$(version_of "$work/outside/$name")"
fi

[ "$failures" -eq 0 ] || exit 1
echo "version: all passed"
