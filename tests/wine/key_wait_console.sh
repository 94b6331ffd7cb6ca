#!/usr/bin/env bash
# The Windows program's final key wait at a real terminal: zonefee.exe runs
# under Wine in a detached tmux pane, gets its two numbers typed at the
# prompts, and must end on one key press (a letter, then F1) with status
# 0, without echoing the key and with the terminal's settings as before.
#
# Usage: key_wait_console.sh WINE ZONEFEE_EXE
# WINEPREFIX (and WINEDEBUG) come from the caller.
set -eu
wine=$1
program=$2

tests_dir=$(dirname "$0")/..
# shellcheck source=../terminal/terminal_session.sh
. "$tests_dir/terminal/terminal_session.sh"
require_tools tmux
open_terminal_session wine_key_wait
# A program start under Wine takes seconds, not tenths.
wait_seconds=60

selection_prompt="Please Enter Option ' 1 Or 2 ' For The Selection Needed"
end_number_prompt="Enter The End(Last Number) Number For The List To Be Created"

shows() {
    pane_text "$1" | grep -qF -- "$2"
}

shows_or_has_ended() {
    shows "$1" "$2" || has_ended "$1"
}

# Waits until the pane of run `name` shows `text`; a program that ends
# first fails at once, not after the whole wait.
wait_for_screen() {
    wait_for shows_or_has_ended "$1" "$2" && shows "$1" "$2" && return 0
    if has_ended "$1"; then
        fail "$1: ended with status $(cat "$work/$1.status") before showing: $2"
    else
        fail "$1: timed out waiting for: $2"
    fi
    pane_text "$1" | sed '/^$/d' >&2
    return 1
}

# One run in a session of its own; `key` is a tmux key name. Standard input
# stays on the pane: Wine feeds its console from the terminal on standard
# input only, so a run with the numbers redirected from a file never sees
# the key.
run_with_key() {
    local key=$1
    local failures_before=$failures
    local name=key_$key
    cat >"$work/$name.sh" <<PANE
stty -g >"$work/$name.before"
"$wine" "$program"
echo \$? >"$work/$name.status.tmp"
stty -g >"$work/$name.after"
mv "$work/$name.status.tmp" "$work/$name.status"
sleep 600
PANE
    tmux_run new-session -d -s "$name" -x 200 -y 50 "bash $work/$name.sh"

    wait_for_screen "$name" "$selection_prompt" || return 0
    tmux_run send-keys -t "$name" 3 Enter
    wait_for_screen "$name" "$end_number_prompt" || return 0
    tmux_run send-keys -t "$name" 7 Enter
    wait_for_screen "$name" "$key_prompt_shown" || return 0
    sleep 0.5
    if has_ended "$name"; then
        fail "$name: the program ended without waiting for a key"
        return 0
    fi
    tmux_run send-keys -t "$name" "$key"
    if ! wait_for has_ended "$name"; then
        fail "$name: the program did not end after the key"
        pane_text "$name" >&2
        return 0
    fi

    local status
    status=$(cat "$work/$name.status")
    [ "$status" = 0 ] || fail "$name: exit status $status"
    cmp -s "$work/$name.before" "$work/$name.after" ||
        fail "$name: terminal settings changed: $(cat "$work/$name.before") -> $(cat "$work/$name.after")"
    # Nothing may stand after the key prompt: the key is not echoed.
    local after_prompt
    after_prompt=$(pane_text "$name" | awk -v prompt="$key_prompt_shown" 'seen; index($0, prompt) { seen = 1 }' |
        tr -d ' \n')
    if [ -n "$after_prompt" ]; then
        fail "$name: echoed after the prompt: '$after_prompt'"
        pane_text "$name" >&2
        return 0
    fi
    if [ "$failures" -eq "$failures_before" ]; then
        echo "key_wait_console ($key): ok"
    fi
}

run_with_key x
run_with_key F1
[ "$failures" -eq 0 ]
