#!/bin/sh
# The final key wait when something other than a key ends it, on a real
# terminal (a tmux pane): a signal that ends the program must leave the
# terminal's mode exactly as it was (stty -g before and after), and a
# terminal that goes away under the wait must end the run at once, without
# spinning on a dead device.
# Usage: key_wait_faults.sh path/to/zonefee
set -u

binary=${1:?usage: key_wait_faults.sh path/to/zonefee}

. "$(dirname "$0")/terminal_session.sh"
require_tools tmux ps bash
# The state of a process by its pid, which busybox's ps cannot select.
require_option "ps -p (procps)" ps -o stat= -p $$
open_terminal_session key_faults
# A program that outlived its terminal must not outlive the test.
lingering=""
# shellcheck disable=SC2317 # called by the exit trap
cleanup_extra() {
    for pid in $lingering; do
        kill -KILL "$pid" 2>/dev/null
    done
}

make_run_inputs
# Selection 1 and fee option 2: the run also writes its one plain line.
printf '1\n1\n2\n500\n2\n' >"$work/numbers_fee"

# Runs in the pane: notes the terminal's mode around one run, and the CPU
# time the run used. With "ignore-hup" the run keeps SIGHUP ignored, as
# under nohup, so a closed terminal reaches it only through its reads.
cat >"$work/pane.sh" <<'EOF'
#!/bin/sh
run=$1 binary=$2 work=$3 hangup=$4 output=${5:-file}
ulimit -c 0
[ "$hangup" = ignore-hup ] && trap '' HUP
tty >"$run.tty"
stty -g >"$run.before"
# In the foreground: a background job would start with SIGINT and SIGQUIT
# ignored. The inner shell notes its pid and becomes the program.
if [ "$output" = closed ]; then
    COMSPEC="$work/interpreter" sh -c 'echo $$ >"$1"; exec "$2"' run "$run.pid" "$binary" \
        <"$work/numbers_fee" >&- 2>"$run.err"
else
    COMSPEC="$work/interpreter" sh -c 'echo $$ >"$1"; exec "$2"' run "$run.pid" "$binary" \
        <"$work/numbers" >"$run.out" 2>"$run.err"
fi
status=$?
stty -g >"$run.after" 2>/dev/null
# Its second line: user and system time of the children. Not in a pipe,
# whose subshell would have no children.
times >"$run.times"
echo "$status" >"$run.status"
[ "$hangup" = ignore-hup ] && exit 0
exec sleep 300
EOF

# Ended, also when no parent has reaped it yet.
is_gone() {
    state=$(ps -o stat= -p "$(cat "$work/$1.pid")" 2>/dev/null)
    case $state in "" | Z*) return 0 ;; esac
    return 1
}

start_run() {
    name=$1 hangup=$2 output=${3:-file}
    open_pane "$name" 160 60 "sh '$work/pane.sh' '$work/$name' '$binary' '$work' '$hangup' '$output'" || return 1
    wait_for in_raw_mode "$name" || {
        fail "$name: the key wait never put the terminal in its raw mode"
        return 1
    }
}

# A signal from outside ends the wait: the program dies of that same
# signal, and the terminal's mode is what it was before the run. Every
# catchable signal whose default action ends a process, the crash signals
# and a real-time one included; the runs go side by side.
signals="TERM HUP INT QUIT USR1 USR2 ALRM PROF VTALRM XCPU XFSZ SEGV BUS ILL FPE ABRT TRAP SYS"
# Linux only: these end a process there, and 40 is a real-time signal.
[ "$(uname -s)" = Linux ] && signals="$signals STKFLT IO PWR 40"
for signal in $signals; do
    open_pane "signal_$signal" 160 60 "sh '$work/pane.sh' '$work/signal_$signal' '$binary' '$work' keep-hup"
done
for signal in $signals; do
    name=signal_$signal
    if ! wait_for in_raw_mode "$name"; then
        fail "$name: the key wait never put the terminal in its raw mode"
        continue
    fi
    # bash's kill knows every name of the platform, and their numbers.
    bash -c 'kill -s "$1" "$2"' kill "$signal" "$(cat "$work/$name.pid")"
done
for signal in $signals; do
    name=signal_$signal
    [ -s "$work/$name.pid" ] || continue
    case $signal in [0-9]*) number=$signal ;; *) number=$(bash -c 'kill -l "$1"' kill "$signal") ;; esac
    expected=$((128 + number))
    if ! wait_for has_ended "$name"; then
        fail "$name: the program did not end"
        continue
    fi
    status=$(cat "$work/$name.status")
    [ "$status" = "$expected" ] || fail "$name: exit status $status, expected $expected"
    cmp -s "$work/$name.before" "$work/$name.after" ||
        fail "$name: terminal mode changed: $(cat "$work/$name.before") -> $(cat "$work/$name.after")"
    echo "$name: ended with status $status, terminal mode as before"
done

# The terminal closes under the wait (its session is killed). With SIGHUP
# at its default the hangup ends the program; with SIGHUP ignored its read
# sees the end of the terminal's input and the run ends normally. Either
# way it must be gone within a few seconds, having used next to no CPU.
for hangup in keep-hup ignore-hup; do
    name=closed_$hangup
    start_run "$name" "$hangup" || continue
    tmux_run kill-session -t "$name"
    tries=0
    while ! is_gone "$name" && [ "$tries" -lt 50 ]; do
        tries=$((tries + 1))
        sleep 0.1
    done
    if ! is_gone "$name"; then
        fail "$name: the program still runs 5 s after its terminal closed"
        ps -o pid,stat,time,args -p "$(cat "$work/$name.pid")" >&2
        lingering="$lingering $(cat "$work/$name.pid")"
        continue
    fi
    echo "$name: gone $((tries * 100)) ms after the terminal closed"
    [ "$hangup" = ignore-hup ] || continue
    if ! wait_for has_ended "$name"; then
        fail "$name: no status from the pane"
        continue
    fi
    status=$(cat "$work/$name.status")
    [ "$status" = 0 ] || fail "$name: exit status $status, expected 0"
    [ -s "$work/$name.err" ] && fail "$name: messages on standard error: $(head -c 300 "$work/$name.err")"
    # "0m0.01s 0m0.00s": user and system seconds; whole seconds of CPU
    # means the run busy-waited on the dead terminal.
    cpu=$(awk 'NR == 2 { n = 0; for (i = 1; i <= 2; i++) { split($i, t, "m"); n += t[1] * 60 + t[2] } print n }' \
        "$work/$name.times")
    echo "$name: status $status, CPU time ${cpu}s"
    awk -v cpu="$cpu" 'BEGIN { exit !(cpu < 2) }' || fail "$name: used ${cpu}s of CPU time"
done

# Standard output closed from the start: the terminal opened for the wait
# must not take its number, or output still pending at exit (the plain
# line that ignores the failed state) would land on the terminal.
name=stdout_closed
if start_run "$name" keep-hup closed; then
    tmux_run send-keys -t "$name" -l z
    if wait_for has_ended "$name"; then
        status=$(cat "$work/$name.status")
        [ "$status" = 0 ] || fail "$name: exit status $status, expected 0"
        shown=$(pane_text "$name" | grep -v '^$')
        if [ -n "$shown" ]; then
            fail "$name: the terminal shows program output: $shown"
        else
            echo "$name: status $status, nothing on the terminal"
        fi
    else
        fail "$name: the program did not end after a key"
    fi
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "key wait under faults: all runs passed"
exit 0
