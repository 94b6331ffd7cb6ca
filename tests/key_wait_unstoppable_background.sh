#!/bin/sh
# A background job of an interactive bash that SIGTTOU cannot stop, at the
# final key wait (tmux panes): it cannot take the terminal, so it finds no
# console and ends with status 0 at once, leaving the terminal's mode as it
# was. Above all it must not spin: each run may use at most a fifth of a
# second of CPU time over the two seconds after its start.
#   ignored: `trap '' TTOU` in the job's subshell.
#   blocked: SIGTTOU blocked in the signal mask the program inherits.
# Usage: key_wait_unstoppable_background.sh path/to/zonefee
set -u

binary=${1:?usage: key_wait_unstoppable_background.sh path/to/zonefee}

. "$(dirname "$0")/terminal_session.sh"
require_tools tmux bash perl getconf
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
blocked:(echo 3 7 | \$W/block_ttou \$W/run \$W/blocked.pid >/dev/null; echo \$? >\$W/blocked.status) &"

ticks_per_second=$(getconf CLK_TCK)
limit_ticks=$((ticks_per_second / 5))

# User and system time of a live process, in clock ticks; empty once it is
# gone. The fields after the command name, which ends with ") ".
cpu_ticks() {
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    echo "${stat##*) }" | awk '$1 != "Z" { print $12 + $13 }'
}

names=$(printf '%s\n' "$cases" | cut -d: -f1)
for name in $names; do
    tmux_run new-session -d -s "$name" -x 160 -y 50 \
        "env COMSPEC='$work/interpreter' W='$work' PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile -i" ||
        fail "$name: tmux did not start"
    tmux_run send-keys -t "$name" "stty -g >\$W/$name.before" Enter
    wait_for test -s "$work/$name.before" || fail "$name: the shell did not start"
done
for name in $names; do
    tmux_run send-keys -t "$name" -l "$(printf '%s\n' "$cases" | sed -n "s/^$name://p")"
    tmux_run send-keys -t "$name" Enter
done
for name in $names; do
    wait_for test -s "$work/$name.pid" || fail "$name: the run never started"
done
sleep 2

for name in $names; do
    [ -s "$work/$name.pid" ] || continue
    pid=$(cat "$work/$name.pid")
    used=$(cpu_ticks "$pid")
    if [ -n "$used" ]; then
        if [ "$used" -gt "$limit_ticks" ]; then
            fail "$name: $used of $ticks_per_second ticks a second of CPU time at the key wait"
        fi
        kill -KILL "$pid" 2>/dev/null
        fail "$name: still running after two seconds"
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
