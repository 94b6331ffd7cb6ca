#!/bin/sh
# Background jobs of an interactive bash that SIGTTOU cannot stop, at the
# final key wait (tmux panes). Such a job cannot take the terminal, so it
# finds no console and ends at once, leaving the terminal's mode alone.
# Above all it must not spin: until it is gone, a run may use at most a
# fifth of a second of CPU time.
#   ignored:   started in the background with `trap '' TTOU` in its
#              subshell; ends with status 0.
#   blocked:   the same with SIGTTOU blocked in the signal mask it
#              inherits.
#   continued: started in the foreground with SIGTTOU ignored, stopped at
#              the wait (SIGTSTP), then continued in the background
#              (SIGCONT) while bash waits at its prompt: the mode that
#              bash's line editor set stays.
# Usage: key_wait_unstoppable_background.sh path/to/zonefee
set -u

binary=${1:?usage: key_wait_unstoppable_background.sh path/to/zonefee}

. "$(dirname "$0")/terminal_session.sh"
require_tools tmux bash perl getconf ps
# The state of a process by its pid, which busybox's ps cannot select.
require_option "ps -p (procps)" ps -o stat= -p $$
[ -r /proc/self/stat ] || missing_tool /proc
open_terminal_session unstoppable

make_run_inputs
# Notes its pid, then becomes the program, which keeps that pid.
cat >"$work/run" <<EOF
#!/bin/sh
echo \$\$ >"\$1"
exec '$binary'
EOF
# Runs its arguments with SIGTTOU blocked; the mask survives exec.
cat >"$work/block_ttou" <<'EOF'
#!/usr/bin/perl
use POSIX;
sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGTTOU)) or die "sigprocmask: $!";
exec @ARGV or die "exec: $!";
EOF
chmod +x "$work/run" "$work/block_ttou"

# name:command in the pane's bash, $W being the work directory.
cases="ignored:(trap '' TTOU; echo 3 7 | \$W/run \$W/ignored.pid >/dev/null; echo \$? >\$W/ignored.status) &
blocked:(echo 3 7 | \$W/block_ttou \$W/run \$W/blocked.pid >/dev/null; echo \$? >\$W/blocked.status) &
continued:trap '' TTOU; \$W/run \$W/continued.pid <\$W/numbers >/dev/null"

ticks_per_second=$(getconf CLK_TCK)
limit_ticks=$((ticks_per_second / 5))

# User and system time of a live process, in clock ticks; empty once it is
# gone. The fields after the command name, which ends with ") ".
# shellcheck disable=SC2317 # called through wait_for
cpu_ticks() {
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    echo "${stat##*) }" | awk '$1 != "Z" { print $12 + $13 }'
}

terminal_mode() {
    stty -g <"$(cat "$work/$1.tty")" 2>/dev/null
}

# shellcheck disable=SC2317 # these are called through wait_for
is_stopped() {
    case $(ps -o stat= -p "$(cat "$work/$1.pid")" 2>/dev/null) in T*) return 0 ;; esac
    return 1
}

# Line editing at bash's prompt: no canonical mode, signals on.
# shellcheck disable=SC2317
at_prompt() {
    stty -a <"$(cat "$work/$1.tty")" 2>/dev/null | grep -- '-icanon' | grep -q -v -- '-isig'
}

# Waits for a run to be gone, watching the CPU time it uses meanwhile; a
# run that uses too much, or is not gone in time, is ended and fails.
# shellcheck disable=SC2317 # called through wait_for
not_spinning_and_gone() {
    used=$(cpu_ticks "$pid")
    [ -n "$used" ] && [ "$used" -le "$limit_ticks" ] && return 1
    return 0
}
ended_without_spinning() {
    pid=$(cat "$work/$1.pid")
    if wait_for not_spinning_and_gone && [ -z "$used" ]; then
        return 0
    fi
    if [ -n "$used" ] && [ "$used" -gt "$limit_ticks" ]; then
        fail "$1: $used of $ticks_per_second ticks a second of CPU time at the key wait"
    else
        fail "$1: still running after ${wait_seconds:-10} seconds"
    fi
    kill -KILL "$pid" 2>/dev/null
    return 1
}

names=$(printf '%s\n' "$cases" | cut -d: -f1)
for name in $names; do
    open_pane "$name" 160 50 \
        "env COMSPEC='$work/interpreter' W='$work' PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile -i"
    tmux_run send-keys -t "$name" "tty >\$W/$name.tty; stty -g >\$W/$name.before" Enter
    wait_for test -s "$work/$name.before" || fail "$name: the shell did not start"
done
for name in $names; do
    tmux_run send-keys -t "$name" -l "$(printf '%s\n' "$cases" | sed -n "s/^$name://p")"
    tmux_run send-keys -t "$name" Enter
done
for name in $names; do
    wait_for test -s "$work/$name.pid" || fail "$name: the run never started"
done

# continued: stopped at the wait, then continued behind bash's prompt.
name=continued
if [ -s "$work/$name.pid" ] && wait_for in_raw_mode "$name"; then
    kill -TSTP "$(cat "$work/$name.pid")"
    if wait_for is_stopped "$name" && wait_for at_prompt "$name"; then
        terminal_mode "$name" >"$work/$name.prompt"
        kill -CONT "$(cat "$work/$name.pid")"
    else
        fail "$name: SIGTSTP did not stop the wait"
    fi
else
    fail "$name: the key wait never started"
fi

for name in $names; do
    [ -s "$work/$name.pid" ] || continue
    ended_without_spinning "$name" || continue
    if [ "$name" = continued ]; then
        [ -s "$work/$name.prompt" ] || continue
        if [ "$(terminal_mode "$name")" = "$(cat "$work/$name.prompt")" ]; then
            echo "$name: ended at once, the line editor's mode kept"
        else
            fail "$name: mode at bash's prompt changed: $(cat "$work/$name.prompt") -> $(terminal_mode "$name")"
        fi
        continue
    fi
    wait_for test -s "$work/$name.status" || {
        fail "$name: no exit status noted"
        continue
    }
    status=$(cat "$work/$name.status")
    [ "$status" = 0 ] || fail "$name: exit status $status, expected 0"
    tmux_run send-keys -t "$name" "stty -g >\$W/$name.after" Enter
    if wait_for test -s "$work/$name.after" && cmp -s "$work/$name.before" "$work/$name.after"; then
        echo "$name: ended at once with status 0, terminal mode as before"
    else
        fail "$name: terminal mode changed"
    fi
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "key wait in a background job that cannot be stopped: all runs passed"
exit 0
