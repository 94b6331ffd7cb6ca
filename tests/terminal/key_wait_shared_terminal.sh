#!/bin/sh
# The final key wait on a terminal that another program changes under it
# (tmux panes): `zonefee | less`, where less puts back its own saved mode
# while the wait goes on; a program that saves the wait's raw mode and
# puts it back; a whole mode set by stty from outside the pane; and one
# setting changed by stty from outside. One key must still end the wait,
# the mode left behind must be the mode found with what others changed on
# top of it, and the wait must not spin meanwhile.
# Usage: key_wait_shared_terminal.sh path/to/zonefee
set -u

binary=${1:?usage: key_wait_shared_terminal.sh path/to/zonefee}
. "$(dirname "$0")/terminal_session.sh"
require_tools tmux less stty getconf
[ -r /proc/self/stat ] || missing_tool /proc
open_terminal_session shared_terminal

make_run_inputs
# Starts nothing, but late: less has set its mode by the time the wait
# starts, as when the program has a long output before it.
printf '#!/bin/sh\nsleep 0.5\n' >"$work/slow_interpreter"
chmod +x "$work/slow_interpreter"

# The pager's case: the program's output through less.
cat >"$work/pager.sh" <<'EOF'
#!/bin/sh
run=$1 binary=$2 work=$3
tty >"$run.tty"
stty -g >"$run.before"
COMSPEC="$work/slow_interpreter" "$binary" <"$work/numbers" | LESS= LESSOPEN= LESSHISTFILE=- less
status=$?
stty -g >"$run.after"
echo "$status" >"$run.status"
exec sleep 300
EOF

# One run alone on the pane. $run.changed is the pane's mode with SETTING
# applied, for the stty cases.
cat >"$work/alone.sh" <<'EOF'
#!/bin/sh
run=$1 binary=$2 work=$3 setting=$4
tty >"$run.tty"
stty -g >"$run.before"
# shellcheck disable=SC2086 # one or two words
stty $setting
stty -g >"$run.changed"
stty "$(cat "$run.before")"
COMSPEC="$work/interpreter" "$binary" <"$work/numbers" >/dev/null &
echo $! >"$run.pid"
wait $!
status=$?
stty -g >"$run.after"
echo "$status" >"$run.status"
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

# open_run NAME SCRIPT [SETTING]
open_run() {
    open_pane "$1" 120 50 "sh '$work/$2.sh' '$work/$1' '$binary' '$work' '${3:-}'"
}

started() {
    wait_for in_key_wait "$1" || {
        fail "$1: the key wait never started"
        return 1
    }
}

start_pane() {
    open_run "$@" && started "$1"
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
    [ "$(cat "$work/$name.after")" = "$(cat "$work/$name.$expected")" ] && return 0
    fail "$name: mode left $(cat "$work/$name.after"), want the $expected one, $(cat "$work/$name.$expected")"
    return 1
}

# less takes one q and the wait one key, in whichever order the terminal
# gives them; two presses end both.
if start_pane pager pager; then
    sleep 1.5
    press_until_ended pager q 2 && echo "pager: ended"
    check_mode pager before
fi

# A whole mode, the pane's with -echoctl, set by stty from outside: it
# stands as it is, echoctl off included, which raw mode has off too.
name=saved_mode
if start_pane "$name" alone -echoctl; then
    pid=$(cat "$work/$name.pid")
    used=$(cpu_ticks "$pid")
    sleep 1
    used=$(($(cpu_ticks "$pid") - used))
    [ "$used" -le $((ticks_per_second / 10)) ] || fail "$name: the wait used $used ticks in one second"
    stty "$(cat "$work/$name.changed")" <"$(cat "$work/$name.tty")"
    press_until_ended "$name" z 1 && echo "$name: ended on one key"
    check_mode "$name" changed
fi

# A program that saves the wait's raw mode, sets its own and puts the saved
# one back, as less does when it starts after the wait: the mode found
# comes back.
name=raw_put_back
if start_pane "$name" alone; then
    tty=$(cat "$work/$name.tty")
    saved=$(stty -g <"$tty")
    stty -opost intr ^X <"$tty"
    sleep 0.3
    stty "$saved" <"$tty"
    sleep 0.3
    press_until_ended "$name" z 1 && echo "$name: ended on one key"
    check_mode "$name" before
fi

# One setting changed by stty from outside during the wait:
# name|setting|the mode to be left: "changed" (the one found with that
# setting on top), "before" (the one found) or "set" (the one stty left).
# -echo changes nothing that can be seen: raw mode has echo off already.
# sane sets most of what raw mode changes, and so a mode nearer the found
# one than ours, which stands whole, as the saved mode above does (ixon,
# which sane leaves alone, stays off).
settings="intr_x|intr ^X|changed
erase_h|erase ^H|changed
ixany|ixany|changed
tostop|tostop|changed
opost_off|-opost|changed
min_5|min 5|changed
echo|echo|changed
icanon|icanon|changed
sane|sane|set
echo_off|-echo|before"
runs=""
while IFS='|' read -r name setting expected; do
    open_run "$name" alone "$setting" && runs="$runs $name"
done <<EOF_SETTINGS
$settings
EOF_SETTINGS
for name in $runs; do
    started "$name" || continue
    setting=$(printf '%s\n' "$settings" | sed -n "s/^$name|\([^|]*\)|.*/\1/p")
    tty=$(cat "$work/$name.tty")
    expected=$(printf '%s\n' "$settings" | sed -n "s/^$name|.*|//p")
    # The mode stty left is read with the run stopped: the wait's next look
    # would otherwise make it raw again before a loaded machine reads it.
    [ "$expected" = set ] && kill -STOP "$(cat "$work/$name.pid")"
    # shellcheck disable=SC2086 # one or two words
    stty $setting <"$tty"
    stty -g <"$tty" >"$work/$name.set"
    [ "$expected" = set ] && kill -CONT "$(cat "$work/$name.pid")"
done
# The wait looks at the mode ten times a second.
sleep 0.3
for name in $runs; do
    [ -s "$work/$name.tty" ] || continue
    expected=$(printf '%s\n' "$settings" | sed -n "s/^$name|.*|//p")
    press_until_ended "$name" z 1 && check_mode "$name" "$expected" && echo "$name: mode left as wanted"
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "key wait on a shared terminal: all runs passed"
exit 0
