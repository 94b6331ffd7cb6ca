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

# name:parts, each part a list of bytes in hex. Each "|" is a pause of
# 0.2 s, so "||" is one of 0.4 s, longer than the escape timeout.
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
    open_pane "$name" 100 40 "sh '$work/pane.sh' '$work/$name' '$binary' '$work'"
done
for name in $names; do
    wait_for in_raw_mode "$name" || fail "$name: the key wait never started"
done

# Sends a case's parts through one tmux client, the pauses kept by the
# server, so that they hold however busy the machine is.
send_parts() {
    chain=""
    pause=""
    set -f
    old_ifs=$IFS
    IFS='|'
    for part in $2; do
        chain="$chain$pause"
        [ -z "$part" ] || chain="$chain send-keys -t $1 -H $part"
        pause=" ; run-shell -d 0.2 ;"
    done
    IFS=$old_ifs
    # shellcheck disable=SC2086 # one argument per word
    tmux_run $chain
    set +f
}

# All cases at once.
for name in $names; do
    send_parts "$name" "$(printf '%s\n' "$cases" | sed -n "s/^$name://p")" &
done
wait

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
