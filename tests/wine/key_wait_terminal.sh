#!/usr/bin/env bash
# The Windows program's final key wait at a real terminal: zonefee.exe runs
# under Wine in a detached tmux pane, gets its two numbers typed at the
# prompts, and must end on one key press (a letter, then F1) with status
# 0, without echoing the key and with the terminal's settings as before.
#
# Usage: key_wait_terminal.sh WINE ZONEFEE_EXE
# WINEPREFIX (and WINEDEBUG) come from the caller.
set -euo pipefail
wine=$1
program=$2

# A fresh server per run: reusing a socket races with the dying server.
runs=0
socket="zonefee-wine-$$-$runs"
work=$(mktemp -d)
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    # The server may leave its socket file behind.
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
    rm -rf "$work"
}
trap cleanup EXIT

selection_prompt="Please Enter Option ' 1 Or 2 ' For The Selection Needed"
end_number_prompt="Enter The End(Last Number) Number For The List To Be Created"
# capture-pane drops the trailing space of the prompt.
key_prompt="........> Kindly Press Any Key To Continue <........"

# Waits (at most 60 s) until the pane shows `text`.
wait_for_screen() {
    local text=$1 i
    for ((i = 0; i < 600; i++)); do
        if tmux -L "$socket" capture-pane -p -t run | grep -qF -- "$text"; then return 0; fi
        sleep 0.1
    done
    echo "key_wait_terminal: timed out waiting for: $text" >&2
    tmux -L "$socket" capture-pane -p -t run >&2 || true
    return 1
}

wait_for_file() {
    local file=$1 i
    for ((i = 0; i < 300; i++)); do
        [ -s "$file" ] && return 0
        sleep 0.1
    done
    echo "key_wait_terminal: the program did not end after the key" >&2
    tmux -L "$socket" capture-pane -p -t run >&2 || true
    return 1
}

# One run; `key` is a tmux key name. Standard input stays on the pane:
# Wine feeds its console from the terminal on standard input only, so a
# run with the numbers redirected from a file never sees the key.
run_with_key() {
    local key=$1
    rm -f "$work"/*
    cat >"$work/pane.sh" <<EOF
stty -g >"$work/stty.before"
"$wine" "$program"
echo \$? >"$work/status.tmp"
stty -g >"$work/stty.after"
mv "$work/status.tmp" "$work/status"
sleep 600
EOF
    tmux -L "$socket" kill-server 2>/dev/null || true
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
    runs=$((runs + 1))
    socket="zonefee-wine-$$-$runs"
    tmux -L "$socket" -f /dev/null new-session -d -s run -x 200 -y 50 "bash $work/pane.sh"

    wait_for_screen "$selection_prompt"
    tmux -L "$socket" send-keys -t run 3 Enter
    wait_for_screen "$end_number_prompt"
    tmux -L "$socket" send-keys -t run 7 Enter
    wait_for_screen "$key_prompt"
    sleep 0.5
    if [ -e "$work/status" ]; then
        echo "key_wait_terminal ($key): the program ended without waiting for a key" >&2
        return 1
    fi
    tmux -L "$socket" send-keys -t run "$key"
    wait_for_file "$work/status"

    local status screen
    status=$(cat "$work/status")
    screen=$(tmux -L "$socket" capture-pane -p -t run)
    if [ "$status" != 0 ]; then
        echo "key_wait_terminal ($key): exit status $status" >&2
        return 1
    fi
    if ! cmp -s "$work/stty.before" "$work/stty.after"; then
        echo "key_wait_terminal ($key): terminal settings changed:" >&2
        echo "  before: $(cat "$work/stty.before")" >&2
        echo "  after:  $(cat "$work/stty.after")" >&2
        return 1
    fi
    # Nothing may stand after the key prompt: the key is not echoed.
    local after_prompt
    after_prompt=$(printf '%s\n' "$screen" | sed -n "/Kindly Press Any Key/,\$p" | tail -n +2 | tr -d ' \n')
    if [ -n "$after_prompt" ]; then
        echo "key_wait_terminal ($key): echoed after the prompt: '$after_prompt'" >&2
        printf '%s\n' "$screen" >&2
        return 1
    fi
    echo "key_wait_terminal ($key): ok"
}

run_with_key x
run_with_key F1
