# shellcheck shell=sh
# Shared by the real-terminal tests (sourced, POSIX sh): the tool check,
# a work directory holding its own tmux server, bounded polling, and the
# states a test waits for: never a time, and never a mode that another
# program of the scenario can also make. Each test then defines its pane
# script and runs. A test outside tests/terminal/ sets tests_dir (the
# tests/ folder) first.

tests_dir=${tests_dir:-$(dirname "$0")/..}
# shellcheck source=../../scripts/lib/missing_tool.sh
. "$tests_dir/../scripts/lib/missing_tool.sh"

# The key prompt as the program writes it, the last line of every
# transcript, and as a pane shows it: without its trailing space.
key_prompt=$(tail -n 1 "$tests_dir/golden/selection_3.out")
# shellcheck disable=SC2034 # used by the scripts that source this file
key_prompt_shown=$(printf '%s' "$key_prompt" | sed 's/[[:space:]]*$//')

# Makes $work and a private tmux server whose socket lives in it; both go
# at exit, after the `cleanup_extra` hook a test may define.
open_terminal_session() {
    # Nothing here reads standard input, which CI may have closed.
    exec </dev/null
    unset TMUX
    : "${TERM:=xterm}"
    export TERM
    # tmux runs a pane's command with $SHELL, or else with the login
    # shell, which a build user's may be nologin: the pane scripts are sh.
    SHELL=/bin/sh
    export SHELL
    work=$(mktemp -d "${TMPDIR:-/tmp}/zonefee_$1.XXXXXX") || exit 1
    socket="$work/tmux.socket"
    trap close_terminal_session EXIT
    trap 'exit 1' HUP INT TERM
}

# Also safe under set -e, which the bash tests use.
close_terminal_session() {
    if command -v cleanup_extra >/dev/null 2>&1; then
        cleanup_extra
    fi
    tmux -S "$socket" kill-server >/dev/null 2>&1 || :
    rm -rf "$work"
}

# What every key wait run is given: numbers that reach the final wait
# without a listing ($work/numbers) and an interpreter that starts nothing
# ($work/interpreter, for COMSPEC).
make_run_inputs() {
    printf '3\n7\n' >"$work/numbers"
    printf '#!/bin/sh\nexit 0\n' >"$work/interpreter"
    chmod +x "$work/interpreter"
}

tmux_run() {
    tmux -S "$socket" -f /dev/null "$@"
}

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Starts COMMAND in a detached session NAME, WIDTH by HEIGHT; a session
# that does not start is a failure, and the call returns 1.
# open_pane NAME WIDTH HEIGHT COMMAND
open_pane() {
    tmux_run new-session -d -s "$1" -x "$2" -y "$3" "$4" || {
        fail "$1: tmux did not start"
        return 1
    }
}

# Polls a condition every 0.1 s for at most $wait_seconds s (10 unless a
# test sets it).
wait_for() {
    tries=0
    while ! "$@"; do
        tries=$((tries + 1))
        if [ "$tries" -ge $((${wait_seconds:-10} * 10)) ]; then
            return 1
        fi
        sleep 0.1
    done
}

pane_text() {
    tmux_run capture-pane -p -S - -t "$1" 2>/dev/null | sed 's/[[:space:]]*$//'
}

# The pane's terminal (noted in $work/NAME.tty) holds the wait's own raw
# mode: none of the settings that the wait turns off is on, and a read
# takes one byte at once. No shell's line editor, nor less, nor bc's sets
# all that: their modes keep signals on.
in_raw_mode() {
    [ -s "$work/$1.tty" ] || return 1
    mode=" $(stty -a <"$(cat "$work/$1.tty")" 2>/dev/null | tr -s ' \n;' '   ') "
    for setting in -icanon -isig -iexten -echo -icrnl -ixon "min = 1 time = 0"; do
        case $mode in *" $setting "*) ;; *) return 1 ;; esac
    done
}

# The key prompt is on the pane's screen, its last line but blanks.
prompt_shown() {
    pane_text "$1" | grep -v '^$' | tail -n 1 | grep -qxF -- "$key_prompt_shown"
}

# The run is at its key wait: its prompt is on the screen and the terminal
# holds the wait's mode, a state that nothing before the wait makes.
at_key_wait() {
    prompt_shown "$1" && in_raw_mode "$1"
}

# The pane script notes the run's exit status in $work/NAME.status.
has_ended() {
    [ -s "$work/$1.status" ]
}
