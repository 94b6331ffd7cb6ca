# shellcheck shell=bash
# Sourced by scripts/test-tarball and scripts/test-recipes, from the top of
# a git checkout, after missing_tool.sh: the source tarball made as a
# release makes it.

# Ends the calling script unless the tree is a git checkout with a commit:
# skipped (77), or a failure in CI.
require_checkout() {
    git rev-parse --verify --quiet HEAD >/dev/null 2>&1 && return
    echo "${0##*/}: $PWD is no git checkout, from which the tarball is made" >&2
    if in_ci; then exit 1; fi
    echo "${0##*/}: skipped" >&2
    exit 77
}

# Makes zonefee-VERSION.tar.gz and its .sha256 in directory $1 and sets
# tarball to its path and tarball_version to VERSION, that of the commit it
# is made from (cmake/version.cmake). A clean tree gets the documented
# command's tarball, of HEAD; a tree with changes the tarball of a commit
# of them (git stash create), so that what is tested is the work tree; one
# commit for every call, so that each gives the same bytes. Files that git
# does not know are in neither.
tarball_commit=""
make_tarball() {
    local out=$1 untracked
    mkdir -p "$out"
    [ -n "$tarball_commit" ] || tarball_commit=$(git stash create)
    [ -n "$tarball_commit" ] || tarball_commit=HEAD
    tarball_version=$(cmake -D SOURCE_DIR="$PWD" -D COMMIT="$tarball_commit" -P cmake/version.cmake)
    local name=zonefee-$tarball_version
    if [ "$tarball_commit" = HEAD ]; then
        cmake -S . -B build >/dev/null
        cmake --build build --target dist
        cp "build/$name.tar.gz" "build/$name.tar.gz.sha256" "$out/"
    else
        echo "(the work tree has changes: the tarball of a commit of them, $tarball_commit)"
        cmake -D GIT=git -D SOURCE_DIR="$PWD" -D OUTPUT_DIR="$out" -D COMMIT="$tarball_commit" -P cmake/dist.cmake
    fi
    untracked=$(git ls-files --others --exclude-standard)
    [ -z "$untracked" ] || echo "(not in git, so not in the tarball: $(echo "$untracked" | tr '\n' ' '))"
    # shellcheck disable=SC2034 # for the caller
    tarball=$out/$name.tar.gz
    [ -f "$tarball" ] || {
        echo "${0##*/}: no $tarball was made" >&2
        return 1
    }
}
