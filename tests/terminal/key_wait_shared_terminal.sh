#!/bin/sh
# The final key wait on a terminal that another program changes under it
# (tmux panes): `zonefee | less`, where less puts back its own saved mode
# while the wait goes on, and a mode set by stty from outside the pane.
# One key must still end the wait, the mode left behind must be the last
# one another program set, and the wait must not spin meanwhile.
# Usage: key_wait_shared_terminal.sh path/to/zonefee
set -u

binary=${1:?usage: key_wait_shared_terminal.sh path/to/zonefee}
. "$(dirname "$0")/terminal_session.sh"
require_tools tmux less stty
[ -r /proc/self/stat ] || missing_tool /proc
open_terminal_session shared_terminal

make_run_inputs
# Starts nothing, but late: less has set its mode by the time the wait
# starts, as when the program has a long output before it.
printf '#!/bin/sh\nsleep 0.5\n' >"$work/slow_interpreter"
chmod +x "$work/slow_interpreter"

# The pager's case: the program's output through less. $run.changed is the
# pane's mode with one setting off, for the stty case.
cat >"$work/pager.sh" <<'EOF'
#!/bin/sh
run=$1 binary=$2 work=$3
tty >"$run.tty"
stty -g >"$run.before"
COMSPEC="$work/slow_interpreter" "$binary" <"$work/numbers" | LESS= LESSOPEN= LESSHISTFILE=- less
echo "$?" >"$run.status"
stty -g >"$run.after"
exec sleep 300
EOF

cat >"$work/alone.sh" <<'EOF'
#!/bin/sh
run=$1 binary=$2 work=$3
tty >"$run.tty"
stty -echoctl
stty -g >"$run.changed"
stty echoctl
stty -g >"$run.before"
COMSPEC="$work/interpreter" "$binary" <"$work/numbers" >/dev/null &
echo $! >"$run.pid"
wait $!
echo "$?" >"$run.status"
stty -g >"$run.after"
exec sleep 300
EOF

# The wait has the terminal: raw mode turns signals off, as less does not.
# shellcheck disable=SC2317 # called through wait_for
in_key_wait() {
    [ -s "$work/$1.tty" ] && stty -a <"$(cat "$work/$1.tty")" 2>/dev/null | grep -q -- '-isig'
}

ticks_per_second=$(getconf CLK_TCK)

# User and system time of a live process, in clock ticks.
cpu_ticks() {
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    echo "${stat##*) }" | awk '{ print $12 + $13 }'
}

start_pane() {
    open_pane "$1" 120 50 "sh '$work/$2.sh' '$work/$1' '$binary' '$work'" || return 1
    wait_for in_key_wait "$1" || {
        fail "$1: the key wait never started"
        return 1
    }
}

# Up to LIMIT presses of KEY, each given a second to end what is left;
# then Enter, which ends a wait left in line mode, so that the run ends.
# press_until_ended NAME KEY LIMIT
press_until_ended() {
    name=$1 key=$2 press_limit=$3
    presses=0
    while [ "$presses" -lt "$press_limit" ]; do
        tmux_run send-keys -t "$name" -l "$key"
        presses=$((presses + 1))
        if wait_seconds=1 wait_for has_ended "$name"; then
            return 0
        fi
    done
    fail "$name: $presses presses of '$key' did not end the run"
    tmux_run send-keys -t "$name" Enter
    wait_for has_ended "$name" || fail "$name: not even Enter ended the run"
    return 1
}

check_mode() {
    name=$1 expected=$2
    [ -s "$work/$name.after" ] || return
    [ "$(cat "$work/$name.after")" = "$(cat "$work/$name.$expected")" ] ||
        fail "$name: mode left $(cat "$work/$name.after"), want the $expected one, $(cat "$work/$name.$expected")"
}

# less takes one q and the wait one key, in whichever order the terminal
# gives them; two presses end both.
if start_pane pager pager; then
    sleep 1.5
    press_until_ended pager q 2 && echo "pager: ended"
    check_mode pager before
fi

if start_pane changed alone; then
    pid=$(cat "$work/changed.pid")
    used=$(cpu_ticks "$pid")
    sleep 1
    used=$(($(cpu_ticks "$pid") - used))
    [ "$used" -le $((ticks_per_second / 10)) ] || fail "changed: the wait used $used ticks in one second"
    stty "$(cat "$work/changed.changed")" <"$(cat "$work/changed.tty")"
    press_until_ended changed z 1 && echo "changed: ended on one key"
    check_mode changed changed
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "key wait on a shared terminal: all runs passed"
exit 0
