# Shared by the real-terminal tests (sourced, POSIX sh): the tool check,
# a work directory holding its own tmux server, and bounded polling.
# Each test then defines its pane script and runs.

# A missing tool skips the test (77), except in CI, where it fails.
require_tools() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 && continue
        if [ "${CI:-}" = "true" ]; then
            echo "$tool is missing" >&2
            exit 1
        fi
        echo "$tool is not installed: skipped" >&2
        exit 77
    done
}

# Makes $work and a private tmux server whose socket lives in it; both go
# at exit, after the `cleanup_extra` hook a test may define.
open_terminal_session() {
    # Nothing here reads standard input, which CI may have closed.
    exec </dev/null
    unset TMUX
    : "${TERM:=xterm}"
    export TERM
    work=$(mktemp -d "${TMPDIR:-/tmp}/zonefee_$1.XXXXXX") || exit 1
    socket="$work/tmux.socket"
    trap close_terminal_session EXIT
    trap 'exit 1' HUP INT TERM
}

close_terminal_session() {
    command -v cleanup_extra >/dev/null 2>&1 && cleanup_extra
    tmux -S "$socket" kill-server >/dev/null 2>&1
    rm -rf "$work"
}

tmux_run() {
    tmux -S "$socket" -f /dev/null "$@"
}

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Polls a condition every 0.1 s for at most 10 s.
wait_for() {
    tries=0
    while ! "$@"; do
        tries=$((tries + 1))
        [ "$tries" -ge 100 ] && return 1
        sleep 0.1
    done
}

pane_text() {
    tmux_run capture-pane -p -S - -t "$1" 2>/dev/null | sed 's/[[:space:]]*$//'
}

# The wait has switched the pane's terminal (noted in $work/NAME.tty) out
# of line mode.
in_raw_mode() {
    [ -s "$work/$1.tty" ] && stty -a <"$(cat "$work/$1.tty")" 2>/dev/null | grep -q -- '-icanon'
}

# The pane script notes the run's exit status in $work/NAME.status.
has_ended() {
    [ -s "$work/$1.status" ]
}
