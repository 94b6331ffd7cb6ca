#!/usr/bin/env bash
# Runs one command in a detached tmux pane, so that it has a real terminal
# (Wine gives a program a console only when a standard handle is one), and
# ends with its exit status; its standard output is shown when it fails.
# Standard error stays on the terminal, and so does standard input unless
# --stdin names a file to read it from.
#
# Usage: run_in_terminal.sh [--stdin FILE] COMMAND [ARGUMENT...]
set -eu

stdin_file=""
if [ "${1:-}" = --stdin ]; then
    stdin_file=$2
    shift 2
fi

tests_dir=$(dirname "$0")/..
. "$tests_dir/terminal_session.sh"
require_tools tmux
open_terminal_session wine_run
wait_seconds=120

# The status file appears whole, so a poll never reads it half written.
{
    printf '%q ' "$@"
    [ -z "$stdin_file" ] || printf '<%q ' "$stdin_file"
    printf '>%q\n' "$work/output"
    printf 'echo $? >%q\n' "$work/run.status.tmp"
    printf 'mv %q %q\n' "$work/run.status.tmp" "$work/run.status"
    printf 'sleep 600\n'
} >"$work/pane.sh"
tmux_run new-session -d -s run -x 200 -y 50 "bash $work/pane.sh"

if ! wait_for has_ended run; then
    echo "run_in_terminal: '$*' did not end within $wait_seconds s" >&2
    cat "$work/output" >&2 || :
    exit 1
fi
status=$(cat "$work/run.status")
[ "$status" = 0 ] || cat "$work/output" >&2
exit "$status"
