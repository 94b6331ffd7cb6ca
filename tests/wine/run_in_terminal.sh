#!/usr/bin/env bash
# Runs one command in a detached tmux pane, so that it has a real terminal
# (Wine gives a program a console only when a standard handle is one), and
# ends with its exit status; its standard output is shown when it fails.
# Standard error stays on the terminal, and so does standard input unless
# --stdin names a file to read it from.
#
# With --gtest-passes N the command is a GoogleTest program whose summary
# must say that N tests ran and N passed: a process that ends early, even
# with status 0, or a filter that matches other tests than meant, fails.
#
# Usage: run_in_terminal.sh [--stdin FILE] [--gtest-passes N] COMMAND [ARGUMENT...]
set -eu

stdin_file=""
passes=""
while :; do
    case "${1:-}" in
    --stdin) stdin_file=$2 ;;
    --gtest-passes) passes=$2 ;;
    *) break ;;
    esac
    shift 2
done

tests_dir=$(dirname "$0")/..
# shellcheck source=../terminal/terminal_session.sh
. "$tests_dir/terminal/terminal_session.sh"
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
if [ "$status" = 0 ] && [ -n "$passes" ]; then
    # GoogleTest's own wording: "1 test", "2 tests".
    counted="$passes tests"
    [ "$passes" != 1 ] || counted="1 test"
    summary=$(tr -d '\r' <"$work/output")
    if ! grep -q "^\[==========\] $counted from .* ran\." <<<"$summary" ||
        ! grep -qx "\[  PASSED  \] $counted\." <<<"$summary"; then
        echo "run_in_terminal: '$*' ended with status 0 without $counted run and passed" >&2
        status=1
    fi
fi
[ "$status" = 0 ] || cat "$work/output" >&2
exit "$status"
