#!/usr/bin/env bash
# Runs one command in a detached tmux pane, so that it has a real terminal
# (Wine gives a program a console only when a standard handle is one), and
# ends with its exit status; its standard output is shown when it fails.
# Standard error stays on the terminal, and so does standard input unless
# --stdin names a file to read it from.
#
# Usage: run_in_terminal.sh [--stdin FILE] COMMAND [ARGUMENT...]
set -euo pipefail

stdin_file=""
if [ "${1:-}" = --stdin ]; then
    stdin_file=$2
    shift 2
fi

socket="zonefee-term-$$"
work=$(mktemp -d)
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    # The server may leave its socket file behind.
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
    rm -rf "$work"
}
trap cleanup EXIT

{
    printf '%q ' "$@"
    [ -z "$stdin_file" ] || printf '<%q ' "$stdin_file"
    printf '>%q\n' "$work/output"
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
