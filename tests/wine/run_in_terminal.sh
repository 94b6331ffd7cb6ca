#!/usr/bin/env bash
# Runs one command in a detached tmux pane, so that it has a real terminal
# (Wine gives a program a console only there), and ends with its exit
# status; its output is shown when it fails.
#
# Usage: run_in_terminal.sh COMMAND [ARGUMENT...]
set -euo pipefail

socket="zonefee-term-$$"
work=$(mktemp -d)
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

{
    printf '%q ' "$@"
    printf '>%q 2>&1\n' "$work/output"
    printf 'echo $? >%q\n' "$work/status.tmp"
    printf 'mv %q %q\n' "$work/status.tmp" "$work/status"
    printf 'sleep 600\n'
} >"$work/pane.sh"
tmux -L "$socket" -f /dev/null new-session -d -s run -x 200 -y 50 "bash $work/pane.sh"

for ((i = 0; i < 1200; i++)); do
    [ -s "$work/status" ] && break
    sleep 0.1
done
if [ ! -s "$work/status" ]; then
    echo "run_in_terminal: '$*' did not end within 120 s" >&2
    cat "$work/output" >&2 || true
    exit 1
fi
status=$(cat "$work/status")
[ "$status" = 0 ] || cat "$work/output" >&2
exit "$status"
