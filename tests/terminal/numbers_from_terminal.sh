#!/bin/sh
# The numbers typed at a real terminal (tmux panes), standard output going
# to a file that must match the checked-in transcript for the same input.
# Typing starts only once the program has flushed its first prompt, that
# is, once it reads.
#   min_0:  `stty -icanon min 0 time 0`, where a read answers at once with
#           nothing while no key is typed: that is no end of input, and
#           the whole listing and fee calculation follow.
#   ctrl_d: Ctrl+D at the start of the first line in canonical mode is
#           the end of input.
# Both runs then end at the final key wait with a key.
# Usage: numbers_from_terminal.sh path/to/zonefee path/to/fake_interpreter golden_dir
set -u

usage="usage: numbers_from_terminal.sh path/to/zonefee path/to/fake_interpreter golden_dir"
binary=${1:?$usage}
interpreter=${2:?$usage}
golden=${3:?$usage}

. "$(dirname "$0")/terminal_session.sh"
require_tools tmux
open_terminal_session numbers_from_terminal

# Runs in the pane: the terminal's mode, one run, its status.
cat >"$work/pane.sh" <<'EOF'
#!/bin/sh
run=$1 binary=$2 interpreter=$3 mode=$4
tty >"$run.tty"
[ -z "$mode" ] || stty $mode
COMSPEC="$interpreter" "$binary" >"$run.out"
echo $? >"$run.status"
exec sleep 300
EOF

# name:stty settings:transcript:what is typed (lines split by "|", "^D"
# for Ctrl+D).
cases="min_0:-icanon min 0 time 0:fee_row_1:$(tr '\n' '|' <"$golden/fee_row_1.in")
ctrl_d::empty_input:^D"

field() {
    printf '%s\n' "$cases" | sed -n "s/^$1://p" | cut -d: -f"$2"
}

# shellcheck disable=SC2317 # called through wait_for
ended_or_waiting() {
    has_ended "$1" || in_raw_mode "$1"
}

names=$(printf '%s\n' "$cases" | cut -d: -f1)
for name in $names; do
    open_pane "$name" 120 40 "sh '$work/pane.sh' '$work/$name' '$binary' '$interpreter' '$(field "$name" 1)'"
done
for name in $names; do
    if ! wait_for test -s "$work/$name.out"; then
        fail "$name: no prompt written"
        continue
    fi
    typed=$(field "$name" 3)
    IFS='|'
    for line in $typed; do
        if [ "$line" = "^D" ]; then
            tmux_run send-keys -t "$name" C-d
        else
            tmux_run send-keys -t "$name" -l "$line"
            tmux_run send-keys -t "$name" Enter
        fi
    done
    unset IFS
done
for name in $names; do
    wait_for ended_or_waiting "$name" || fail "$name: the run neither ended nor reached the key wait"
    has_ended "$name" || tmux_run send-keys -t "$name" -l z
    if ! wait_for has_ended "$name"; then
        fail "$name: a key did not end the run"
        continue
    fi
    status=$(cat "$work/$name.status")
    [ "$status" = 0 ] || fail "$name: exit status $status, expected 0"
    transcript=$(field "$name" 2)
    if cmp -s "$golden/$transcript.out" "$work/$name.out"; then
        echo "$name: output as in $transcript.out"
    else
        fail "$name: output differs from $transcript.out:"
        diff "$golden/$transcript.out" "$work/$name.out" | head -20 >&2
    fi
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "numbers typed at a terminal: all runs passed"
exit 0
