#!/bin/sh
# The final key wait on a terminal that another program changes under it
# (tmux panes): `zonefee | less`, where less puts back its own saved mode
# while the wait goes on; a program that saves the wait's raw mode and
# puts it back; a whole mode set by stty from outside the pane; and
# settings changed by stty from outside. One key must still end the wait,
# the mode left behind must be the mode found with what others changed on
# top of it, and the wait must not spin meanwhile.
# Usage: key_wait_shared_terminal.sh path/to/zonefee
set -u

binary=${1:?usage: key_wait_shared_terminal.sh path/to/zonefee}
. "$(dirname "$0")/terminal_session.sh"
require_tools tmux less stty getconf
require_option "ps -p (procps)" ps -o stat= -p $$
[ -r /proc/self/stat ] || missing_tool /proc
open_terminal_session shared_terminal

make_run_inputs
# Starts nothing, but only once less has set its mode (no line editing,
# which nothing else here sets before the wait), so that the wait finds
# less's mode, as when the program has a long output before it.
cat >"$work/slow_interpreter" <<'EOF'
#!/bin/sh
tries=0
until stty -a </dev/tty | grep -q -- '-icanon'; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || exit 1
    sleep 0.1
done
EOF
chmod +x "$work/slow_interpreter"

# The pager's case: the program's output through less, each noting its pid.
cat >"$work/pager.sh" <<'EOF'
#!/bin/sh
run=$1 binary=$2 work=$3
tty >"$run.tty"
stty -g >"$run.before"
COMSPEC="$work/slow_interpreter" sh -c 'echo $$ >"$1.pid"; exec "$2"' run "$run" "$binary" <"$work/numbers" |
    LESS= LESSOPEN= LESSHISTFILE=- sh -c 'echo $$ >"$1.less.pid"; exec less' run "$run"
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
# shellcheck disable=SC2086 # one word or more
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

# The process whose pid is in $work/FILE has ended, also when no parent has
# reaped it yet.
# shellcheck disable=SC2317 # called through wait_for
is_gone() {
    case $(ps -o stat= -p "$(cat "$work/$1")" 2>/dev/null) in "" | Z*) return 0 ;; esac
    return 1
}

# shellcheck disable=SC2317 # called through wait_for
one_gone() {
    is_gone "$1.pid" || is_gone "$1.less.pid"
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
    wait_for in_raw_mode "$1" || {
        fail "$1: the key wait never started"
        return 1
    }
}

start_pane() {
    open_run "$@" && started "$1"
}

# One press of KEY must end the run; else Enter, which ends a wait left in
# line mode, so that the run ends.
# press_to_end NAME KEY
press_to_end() {
    tmux_run send-keys -t "$1" -l "$2"
    wait_for has_ended "$1" && return 0
    fail "$1: a press of '$2' did not end the run"
    tmux_run send-keys -t "$1" Enter
    wait_for has_ended "$1" || fail "$1: not even Enter ended the run"
    return 1
}

check_mode() {
    name=$1 expected=$2
    [ "$(cat "$work/$name.after")" = "$(cat "$work/$name.$expected")" ] && return 0
    fail "$name: mode left $(cat "$work/$name.after"), want the $expected one, $(cat "$work/$name.$expected")"
    return 1
}

# less takes one q and the wait one key, in whichever order the terminal
# gives them; the second press comes once one of the two has ended.
if start_pane pager pager; then
    tmux_run send-keys -t pager -l q
    if wait_for one_gone pager; then
        press_to_end pager q && echo "pager: ended"
        check_mode pager before
    else
        fail "pager: a press of q ended neither less nor the wait"
    fi
fi

# A whole mode, the pane's with -echoctl, set by stty from outside: what it
# holds at raw mode's own value cannot be told from ours, so echoctl comes
# back as found.
name=saved_mode
if start_pane "$name" alone -echoctl; then
    pid=$(cat "$work/$name.pid")
    used=$(cpu_ticks "$pid")
    sleep 1
    used=$(($(cpu_ticks "$pid") - used))
    [ "$used" -le $((ticks_per_second / 10)) ] || fail "$name: the wait used $used ticks in one second"
    stty "$(cat "$work/$name.changed")" <"$(cat "$work/$name.tty")"
    # The wait's look has taken the terminal again.
    wait_for in_raw_mode "$name" || fail "$name: no raw mode again after the saved one"
    press_to_end "$name" z && echo "$name: ended on one key"
    check_mode "$name" before
fi

# A program that saves the wait's raw mode, sets its own and puts the saved
# one back, as less does when it starts after the wait: the mode found
# comes back. The echo it sets shows when the wait has looked at its mode:
# the look turns it off again.
name=raw_put_back
if start_pane "$name" alone; then
    tty=$(cat "$work/$name.tty")
    saved=$(stty -g <"$tty")
    stty -opost intr ^X echo <"$tty"
    wait_for in_raw_mode "$name" || fail "$name: the wait never looked at the mode set"
    stty "$saved" <"$tty"
    press_to_end "$name" z && echo "$name: ended on one key"
    check_mode "$name" before
fi

# Settings changed by stty from outside during the wait:
# name|settings|the mode to be left: "changed" (the one found with those
# settings on top) or "before" (the one found). -echo changes nothing that
# can be seen: raw mode has echo off already. sane and line_mode set many
# of the wait's settings; those they leave at raw mode's value (sane's
# ixon, line_mode's other echoes) come back as found.
settings="intr_x|intr ^X|changed
erase_h|erase ^H|changed
ixany|ixany|changed
tostop|tostop|changed
opost_off|-opost|changed
min_5|min 5|changed
echo|echo|changed
icanon|icanon|changed
sane|sane|changed
line_mode|icanon echo isig iexten icrnl ixon|changed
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
    # shellcheck disable=SC2086 # one word or more
    stty $setting <"$tty"
done
for name in $runs; do
    [ -s "$work/$name.tty" ] || continue
    # A setting of the wait's shows when the wait has looked at it: the
    # look sets raw mode again.
    wait_for in_raw_mode "$name" || fail "$name: no raw mode again after the setting"
    expected=$(printf '%s\n' "$settings" | sed -n "s/^$name|.*|//p")
    press_to_end "$name" z && check_mode "$name" "$expected" && echo "$name: mode left as wanted"
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "key wait on a shared terminal: all runs passed"
exit 0
