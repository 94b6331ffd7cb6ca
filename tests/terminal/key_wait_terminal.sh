#!/bin/sh
# The final key wait on a real terminal: the program runs in a tmux pane
# with its numbers from a file, so the key must come from the terminal.
# Checks the exit status, that the key is not echoed and that the
# terminal's mode is the same afterwards, also when SIGTERM ends the wait.
# Usage: key_wait_terminal.sh path/to/zonefee
set -u

binary=${1:?usage: key_wait_terminal.sh path/to/zonefee}
. "$(dirname "$0")/terminal_session.sh"
require_tools tmux
open_terminal_session key_wait

make_run_inputs

# Runs in the pane: notes the terminal's mode around one run of the program.
cat >"$work/pane.sh" <<'EOF'
#!/bin/sh
run=$1 binary=$2 work=$3
tty >"$run.tty"
stty -g >"$run.before"
COMSPEC="$work/interpreter" "$binary" <"$work/numbers" &
echo $! >"$run.pid"
wait $!
status=$?
stty -g >"$run.after"
echo "status=$status"
echo "$status" >"$run.status"
exec sleep 300
EOF

# Starts the program in its own session and waits until its key wait is
# under way. Returns 1 when that does not happen in time.
start_run() {
    name=$1
    open_pane "$name" 160 60 "sh '$work/pane.sh' '$work/$name' '$binary' '$work'" || return 1
    wait_for at_key_wait "$name" || {
        fail "$name: the key prompt and the wait's mode never came"
        pane_text "$name" | tail -5 >&2
        return 1
    }
}

# Checks how the run ended: its status, the mode and, after a key press,
# that nothing was echoed below the prompt.
check_end() {
    name=$1 expected_status=$2 pressed=$3
    wait_for has_ended "$name" || {
        fail "$name: the program did not end"
        return
    }
    status=$(cat "$work/$name.status")
    [ "$status" = "$expected_status" ] || fail "$name: exit status $status, expected $expected_status"
    cmp -s "$work/$name.before" "$work/$name.after" ||
        fail "$name: terminal mode changed: $(cat "$work/$name.before") -> $(cat "$work/$name.after")"
    [ "$pressed" = key ] || return
    next=$(pane_text "$name" | grep -xF -A1 -- "$key_prompt_shown" | tail -n 1)
    [ "$next" = "status=$status" ] || fail "$name: line after the prompt is '$next'"
}

if start_run letter; then
    tmux_run send-keys -t letter -l z
    check_end letter 0 key
fi

if start_run function_key; then
    tmux_run send-keys -t function_key F1
    check_end function_key 0 key
fi

if start_run terminated; then
    kill -TERM "$(cat "$work/terminated.pid")"
    check_end terminated 143 signal
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "key wait on a terminal: all runs passed"
exit 0
