# shellcheck shell=bash
# Sourced by scripts/test-packages and scripts/test-recipes, from the top
# of the tree: what checks every Linux package alike. The caller sets
# transcript_test and fake_interpreter (the native test build's) and
# work, a scratch directory.
# shellcheck disable=SC2154 # transcript_test, fake_interpreter and work come from the driver

# The transcripts against the program $1, started through the emulator $2
# (none for the host's own).
transcripts_of() {
    ZONEFEE_BINARY=$1 ZONEFEE_RUNNER=${2:-} \
    ZONEFEE_FAKE_INTERPRETER=$fake_interpreter \
    ZONEFEE_GOLDEN_DIR=$PWD/tests/golden \
        "$transcript_test" </dev/null
}

# lintian on the .deb files (or .changes) given: no error and no warning.
# Root runs are normal in CI; lintian only notes it. The informational
# tags show too, and the overridden ones with their reasons (as O:), which
# make lintian's status 2 as well: the E: and W: lines are the ones that
# count. The hardening tags must not show at all.
check_lintian() {
    local lintian_status=0 lintian_output tag
    lintian_output=$(lintian --display-level '>=info' --show-overrides "$@" 2>"$work/lintian-errors") ||
        lintian_status=$?
    echo "$lintian_output"
    grep -v '^running with root privileges is not recommended!$' "$work/lintian-errors" >&2 || :
    if [ "$lintian_status" -ne 0 ] && [ "$lintian_status" -ne 2 ]; then
        echo "${0##*/}: lintian failed with status $lintian_status" >&2
        return 1
    fi
    if grep -q '^[EW]: ' <<<"$lintian_output"; then
        echo "${0##*/}: lintian finds errors or warnings (lintian on each of $* tells which)" >&2
        return 1
    fi
    for tag in hardening-no-relro hardening-no-bindnow hardening-no-stackprotector hardening-no-pie; do
        if grep -q ": $tag " <<<"$lintian_output"; then
            echo "${0##*/}: lintian says $tag" >&2
            return 1
        fi
    done
}

# rpm with its arguments, without the lines in which Debian's rpm says, on
# every install and removal, that it is not Debian's installer.
quiet_rpm() {
    local output status=0
    output=$(rpm "$@" 2>&1) || status=$?
    grep -v '^rpm: ' <<<"$output" || :
    return "$status"
}

# rpmlint on the RPMs given, after any further options of rpmlint's.
check_rpmlint() {
    # Its settings for these packages, with the reasons, are in the file.
    rpmlint -c packaging/rpm/rpmlint.toml "$@" || {
        echo "${0##*/}: rpmlint finds errors" >&2
        return 1
    }
}
