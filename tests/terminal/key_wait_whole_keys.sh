#!/bin/sh
# The final key wait takes one press whole, on a real terminal (tmux
# panes): after the run, nothing of the press may be left in the
# terminal's input for the next program. Each case sends its bytes in
# parts with pauses between them; a report or an unknown sequence does
# not end the wait, so those cases end with a letter. A press has 250 ms
# from its first byte: what comes later is a press of its own.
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

# The hex of TEXT, COUNT times over: hex_of TEXT [COUNT]
hex_of() {
    count=${2:-1}
    while [ "$count" -gt 0 ]; do
        printf '%s' "$1" | od -An -tx1
        count=$((count - 1))
    done | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'
}

# name:what is left:bytes. The bytes are in hex, "+S" a pause of S seconds.
# What is left before END: "nothing", or "some" when the time of a press
# ran out in the middle of it (the rest is the next program's).
cases="x10_mouse:nothing:1b 5b 4d +0.1 20 21 21 +0.4 7a
sgr_mouse:nothing:1b 5b 3c 30 3b 35 +0.1 3b 35 4d +0.4 7a
utf8_e_acute:nothing:c3 a9
alt_e_acute:nothing:1b c3 a9
rxvt_f1:nothing:1b 5b 31 +0.1 31 7e
putty_f3:nothing:1b 5b 31 33 +0.1 7e
unknown_csi:nothing:1b 5b 39 39 +0.1 7e +0.4 7a
ss3_with_parameter:nothing:1b 4f 35 +0.1 50 +0.4 7a
up_after_its_escape:nothing:1b +0.1 5b 41
esc_then_ctrl_c:nothing:1b +0.1 03
cut_short_then_x:nothing:1b 5b 31 +0.6 78
slow_ctrl_up:some:1b 5b +0.1 31 +0.1 3b +0.1 35 +0.1 41
bracketed_paste:nothing:1b 5b 32 30 30 7e $(hex_of 'pasted text') 1b 5b 32 30 31 7e
osc_title:nothing:1b 5d $(hex_of '0;hello world') 07 +0.4 7a
osc_clipboard:nothing:1b 5d $(hex_of '52;c;aGVsbG8=') 1b 5c +0.4 7a
dcs_reply:nothing:1b 50 31 24 72 30 6d 1b 5c +0.4 7a
csi_of_twenty_parameters:nothing:1b 5b $(hex_of '1;' 20) 6d +0.4 7a
csi_of_a_hundred_digits:nothing:1b 5b $(hex_of 1 100) 6d +0.4 7a
protocol_a:nothing:1b 5b 39 37 75
protocol_escape:nothing:1b 5b 32 37 75
protocol_ctrl_c:nothing:1b 5b 39 39 3b 35 75
focus_in:nothing:1b 5b 49 +0.4 7a
device_attributes:nothing:1b 5b 3f 36 32 3b 32 32 63 +0.4 7a"

names=$(printf '%s\n' "$cases" | cut -d: -f1)
for name in $names; do
    open_pane "$name" 100 40 "sh '$work/pane.sh' '$work/$name' '$binary' '$work'"
done
for name in $names; do
    wait_for in_raw_mode "$name" || fail "$name: the key wait never started"
done

# Sends a case's bytes through one tmux client, the pauses kept by the
# server, so that they hold however busy the machine is.
send_parts() {
    chain=""
    sending=""
    set -f
    for word in $2; do
        case $word in
            +*)
                chain="$chain ; run-shell -d ${word#+} ;"
                sending=""
                ;;
            *)
                [ -n "$sending" ] || chain="$chain send-keys -t $1 -H"
                chain="$chain $word"
                sending=yes
                ;;
        esac
    done
    # shellcheck disable=SC2086 # one argument per word
    tmux_run $chain
    set +f
}

# All cases at once.
for name in $names; do
    send_parts "$name" "$(printf '%s\n' "$cases" | sed -n "s/^$name:[a-z]*://p")" &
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
    expected=$(printf '%s\n' "$cases" | sed -n "s/^$name:\([a-z]*\):.*/\1/p")
    case $expected:$left in
        "nothing:45 4e 44") echo "$name: consumed whole" ;;
        "some:45 4e 44") fail "$name: taken whole, though its time ran out" ;;
        "some:"*" 45 4e 44") echo "$name: the rest after its time left: ${left% 45 4e 44}" ;;
        *) fail "$name: left in the terminal before END: $left" ;;
    esac
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "whole presses at the key wait: all runs passed"
exit 0
