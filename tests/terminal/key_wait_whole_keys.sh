#!/bin/sh
# The final key wait takes one press whole, on a real terminal (tmux
# panes): after the run, nothing of the press may be left in the
# terminal's input for the next program. Each case sends its bytes in
# parts with a pause between them; a mouse report or an unknown sequence
# does not end the wait, so those cases end with a letter.
# Usage: key_wait_whole_keys.sh path/to/zonefee
set -u

binary=${1:?usage: key_wait_whole_keys.sh path/to/zonefee}

. "$(dirname "$0")/terminal_session.sh"
require_tools tmux od
open_terminal_session whole_keys

make_run_inputs

# Runs in the pane: one run, then the first line the terminal gives, in
# hex. The test types "END" and Enter once the run has ended, so the line
# is "END" unless something of the press was left over.
cat >"$work/pane.sh" <<'EOF'
#!/bin/sh
run=$1 binary=$2 work=$3
tty >"$run.tty"
stty -g >"$run.before"
COMSPEC="$work/interpreter" "$binary" <"$work/numbers" >/dev/null
echo $? >"$run.status"
stty -g >"$run.after"
IFS= read -r line
printf '%s' "$line" | od -An -tx1 | tr -s ' \n' '  ' | sed 's/^ //; s/ $//' >"$run.left"
exec sleep 300
EOF

# name:parts, the parts split by "|", each a list of bytes in hex, sent
# 0.2 s apart; an empty part leaves out a turn, for a pause of 0.4 s,
# longer than the escape timeout.
cases="x10_mouse:1b 5b 4d||20 21 21||7a
sgr_mouse:1b 5b 3c 30 3b 35||3b 35 4d||7a
utf8_e_acute:c3 a9
alt_e_acute:1b c3 a9
rxvt_f1:1b 5b 31||31 7e
putty_f3:1b 5b 31 33||7e
unknown_csi:1b 5b 39 39||7e||7a
ss3_with_parameter:1b 4f 35||50||7a
up_after_its_escape:1b|5b 41"

names=$(printf '%s\n' "$cases" | cut -d: -f1)
for name in $names; do
    tmux_run new-session -d -s "$name" -x 100 -y 40 "sh '$work/pane.sh' '$work/$name' '$binary' '$work'" ||
        fail "$name: tmux did not start"
done
for name in $names; do
    wait_for in_raw_mode "$name" || fail "$name: the key wait never started"
done

# Turn by turn, all cases at once.
turns=$(printf '%s\n' "$cases" | cut -d: -f2 | awk -F'|' 'NF > most { most = NF } END { print most }')
turn=1
while [ "$turn" -le "$turns" ]; do
    for name in $names; do
        part=$(printf '%s\n' "$cases" | sed -n "s/^$name://p" | awk -F'|' -v turn="$turn" '{ print $turn }')
        [ -n "$part" ] || continue
        # shellcheck disable=SC2086 # one argument per byte
        tmux_run send-keys -t "$name" -H $part
    done
    turn=$((turn + 1))
    sleep 0.2
done

for name in $names; do
    if ! wait_for has_ended "$name"; then
        fail "$name: the press did not end the wait"
        continue
    fi
    tmux_run send-keys -t "$name" -l END
    tmux_run send-keys -t "$name" Enter
    if ! wait_for test -s "$work/$name.left"; then
        fail "$name: the terminal gave no line after the run"
        continue
    fi
    left=$(cat "$work/$name.left")
    status=$(cat "$work/$name.status")
    [ "$status" = 0 ] || fail "$name: exit status $status, expected 0"
    cmp -s "$work/$name.before" "$work/$name.after" || fail "$name: terminal mode changed"
    if [ "$left" = "45 4e 44" ]; then
        echo "$name: consumed whole"
    else
        fail "$name: left in the terminal before END: $left"
    fi
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "whole presses at the key wait: all runs passed"
exit 0
