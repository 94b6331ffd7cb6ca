# shellcheck shell=sh
# Sourced (POSIX sh) by every script that needs a tool beyond the build's:
# a missing tool skips the suite or test (exit 77), except in CI, where
# scripts/install-test-deps has installed them all and a missing one is a
# failure.

# CI is told by a variable of the project's own, which .ci/run sets: a
# distribution's CI sets CI=true too, without installing every tool.
in_ci() {
    [ "${ZONEFEE_REQUIRE_ALL_SUITES:-}" = 1 ]
}

# Ends the calling script.
missing_tool() {
    echo "${0##*/}: $1 is missing (scripts/install-test-deps installs it)" >&2
    if in_ci; then
        exit 1
    fi
    echo "${0##*/}: skipped" >&2
    exit 77
}

require_tools() {
    for required_tool in "$@"; do
        command -v "$required_tool" >/dev/null 2>&1 || missing_tool "$required_tool"
    done
}

# require_option WHAT COMMAND...: ends the calling script as missing_tool
# does, naming WHAT, unless COMMAND runs and succeeds. For the options that
# another tool of the same name lacks (busybox's setsid has no -w), which
# a test probes rather than failing on them.
require_option() {
    required_option=$1
    shift
    "$@" >/dev/null 2>&1 </dev/null || missing_tool "$required_option"
}

# The value for -DZONEFEE_WERROR: warnings fail CI's builds, while a
# developer's compiler of another version may warn about something new
# without stopping the run. Given always, so that a build directory that
# CI once configured does not keep it.
werror_in_ci() {
    if in_ci; then echo ON; else echo OFF; fi
}

# ctest shows nothing of a test that skipped: prints what each skipped
# test of the last run in build directory $1 said it misses.
report_skipped_tests() {
    skipped_log=$1/Testing/Temporary/LastTest.log
    [ -f "$skipped_log" ] || return 0
    grep -h ' is missing (scripts/install-test-deps installs it)$' "$skipped_log" | sort -u |
        sed 's/^/skipped: /' || :
}
