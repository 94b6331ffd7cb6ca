#!/bin/sh
# The final key wait under job control, on a real terminal (tmux panes):
# whatever stops, continues or ends the program, the terminal's mode
# afterwards (stty -g) is what it was before the run.
#   background: started in the background of an interactive bash it stops
#               at the wait; `kill %1` must end it at once.
#   fg:         started in the background, then brought to the foreground
#               and ended by a key.
#   tstp_bash:  SIGTSTP at the wait under an interactive bash, then `fg`
#               and a key.
#   tstp_kill:  SIGTSTP at the wait under an interactive bash, which takes
#               the terminal back; a mode set there stays when `kill %1`
#               then ends the program, whose handler must leave a terminal
#               that is no longer its own alone.
#   tstp_sh:    SIGTSTP under a shell without job control (sh -c, itself
#               a job of bash): the mode is back while the program is
#               stopped, and raw again once it is continued.
#   ttin_sh, ttou_sh: the same with SIGTTIN and SIGTTOU, which also stop
#               a process by default.
# Usage: key_wait_job_control.sh path/to/zonefee
set -u

binary=${1:?usage: key_wait_job_control.sh path/to/zonefee}

. "$(dirname "$0")/terminal_session.sh"
require_tools tmux bash ps
# The state of a process by its pid, which busybox's ps cannot select.
require_option "ps -p (procps)" ps -o stat= -p $$
open_terminal_session job_control

make_run_inputs
# Starts the program in place of a shell that first notes its pid.
cat >"$work/run" <<EOF
#!/bin/sh
echo \$\$ >"\$1"
exec '$binary'
EOF
chmod +x "$work/run"

# An interactive bash in its own session; $work and the helper are set in
# its environment, so that the commands typed stay short.
start_bash() {
    open_pane "$1" 160 50 \
        "env COMSPEC='$work/interpreter' W='$work' PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile -i" || return 1
    tmux_run send-keys -t "$1" "tty >\$W/$1.tty" Enter
    wait_for test -s "$work/$1.tty" || {
        fail "$1: the shell did not start"
        return 1
    }
}

type_line() {
    tmux_run send-keys -t "$1" -l "$2"
    tmux_run send-keys -t "$1" Enter
}

# shellcheck disable=SC2317 # called through wait_for
process_state() {
    [ -s "$work/$1.pid" ] && ps -o stat= -p "$(cat "$work/$1.pid")" 2>/dev/null
}

# shellcheck disable=SC2317 # called through wait_for
is_stopped() {
    case $(process_state "$1") in T*) return 0 ;; esac
    return 1
}

# shellcheck disable=SC2317 # called through wait_for
is_gone() {
    case $(process_state "$1") in "" | Z*) return 0 ;; esac
    return 1
}

# Not `name`: the callers' loop variable.
same_mode() {
    label=$1 before=$2 after=$3
    wait_for test -s "$work/$after" || {
        fail "$label: no mode noted after the run"
        return
    }
    if cmp -s "$work/$before" "$work/$after"; then
        echo "$label: terminal mode as before"
    else
        fail "$label: terminal mode changed: $(cat "$work/$before") -> $(cat "$work/$after")"
    fi
}

# All sessions start together; each scenario then runs in its own pane.
for name in background fg tstp_bash tstp_kill; do
    start_bash "$name" || continue
    type_line "$name" "stty -g >\$W/$name.before"
done
# A shell without job control as a job of bash: it does not notice the
# stop, so bash does not take the terminal back either.
for name in tstp_sh ttin_sh ttou_sh; do
    start_bash "$name" || continue
    type_line "$name" "sh -c 'stty -g >\$W/$name.before; \$W/run \$W/$name.pid <\$W/numbers >/dev/null; status=\$?; stty -g >\$W/$name.after; echo \$status >\$W/$name.status'"
done

# background: stopped by SIGTTOU at the wait, ended by kill %1. The job's
# own subshell notes the status: it outlives the signal by its trap, which
# the program does not inherit, and needs no word from the shell's job
# table, whose `wait` once in a while reports 128 for such a job.
name=background
type_line "$name" "(trap : TERM; echo 3 7 | \$W/run \$W/$name.pid >/dev/null; echo \$? >\$W/$name.status) &"
if wait_for is_stopped "$name"; then
    type_line "$name" "kill %1"
    if wait_for is_gone "$name"; then
        wait_for has_ended "$name"
        type_line "$name" "stty -g >\$W/$name.after"
        status=$(cat "$work/$name.status" 2>/dev/null)
        [ "$status" = 143 ] || fail "$name: exit status '$status', expected 143"
        echo "$name: ended by kill %1 with status $status"
        same_mode "$name" "$name.before" "$name.after"
    else
        fail "$name: kill %1 did not end it (state $(process_state "$name"))"
        kill -KILL "$(cat "$work/$name.pid")" 2>/dev/null
    fi
else
    fail "$name: the background run did not stop at the wait (state $(process_state "$name"))"
fi

# fg: the mode saved is the one the terminal has once the run holds it.
name="fg"
type_line "$name" "(echo 3 7 | \$W/run \$W/$name.pid >/dev/null; stty -g >\$W/$name.after) &"
if wait_for is_stopped "$name"; then
    type_line "$name" fg
    if wait_for in_raw_mode "$name"; then
        tmux_run send-keys -t "$name" -l z
        wait_for is_gone "$name" || fail "$name: a key did not end the run"
        same_mode "$name" "$name.before" "$name.after"
    else
        fail "$name: no key wait after fg"
    fi
else
    fail "$name: the background run did not stop at the wait"
fi

# tstp_bash: stopped at the wait, the shell's own mode is back; fg resumes
# the wait, and a key ends it. Bash puts its own mode back when a job
# stops; tstp_sh below shows the program's own putting back.
name=tstp_bash
type_line "$name" "\$W/run \$W/$name.pid <\$W/numbers >/dev/null"
if wait_for in_raw_mode "$name"; then
    kill -TSTP "$(cat "$work/$name.pid")"
    if wait_for is_stopped "$name"; then
        type_line "$name" "stty -g >\$W/$name.stopped; fg"
        same_mode "$name: while stopped" "$name.before" "$name.stopped"
        if wait_for in_raw_mode "$name"; then
            tmux_run send-keys -t "$name" -l z
            if wait_for is_gone "$name"; then
                type_line "$name" "stty -g >\$W/$name.after"
                same_mode "$name" "$name.before" "$name.after"
            else
                fail "$name: a key did not end the continued wait"
            fi
        else
            fail "$name: no key wait after fg"
        fi
    else
        fail "$name: SIGTSTP did not stop the wait"
    fi
else
    fail "$name: the key wait never started"
fi

# tstp_kill: bash has the terminal back and sets a mode of its own, near
# the wait's raw one, before `kill %1` sends SIGTERM and SIGCONT; the
# program's end must leave that mode alone.
name=tstp_kill
type_line "$name" "\$W/run \$W/$name.pid <\$W/numbers >/dev/null"
if wait_for in_raw_mode "$name"; then
    kill -TSTP "$(cat "$work/$name.pid")"
    if wait_for is_stopped "$name"; then
        # One line, so that the mode bash's line editor saves and puts back
        # around a line it reads hides nothing: the line waits until the
        # program is gone. (bash's own wait would not: the job is still
        # stopped in its table.)
        type_line "$name" "stty raw -echo; stty -g >\$W/$name.set; kill %1; while ps -o stat= -p \$(cat \$W/$name.pid) | grep -qv Z; do sleep 0.1; done; stty -g >\$W/$name.after"
        if wait_for is_gone "$name"; then
            same_mode "$name" "$name.set" "$name.after"
        else
            fail "$name: kill %1 did not end the stopped run"
            kill -KILL "$(cat "$work/$name.pid")" 2>/dev/null
        fi
    else
        fail "$name: SIGTSTP did not stop the wait"
    fi
else
    fail "$name: the key wait never started"
fi

# tstp_sh, ttin_sh, ttou_sh: no shell takes the terminal back, so the
# program must.
for name in tstp_sh ttin_sh ttou_sh; do
    if ! wait_for in_raw_mode "$name"; then
        fail "$name: the key wait never started"
        continue
    fi
    pid=$(cat "$work/$name.pid")
    signal=$(echo "${name%_sh}" | tr '[:lower:]' '[:upper:]')
    kill -s "$signal" "$pid"
    if ! wait_for is_stopped "$name"; then
        fail "$name: SIG$signal did not stop the wait"
        continue
    fi
    stty -g <"$(cat "$work/$name.tty")" >"$work/$name.stopped"
    same_mode "$name: while stopped" "$name.before" "$name.stopped"
    kill -s CONT "$pid"
    if ! wait_for in_raw_mode "$name"; then
        fail "$name: no raw mode again after SIGCONT"
        continue
    fi
    tmux_run send-keys -t "$name" -l z
    if wait_for has_ended "$name"; then
        status=$(cat "$work/$name.status")
        [ "$status" = 0 ] || fail "$name: exit status $status, expected 0"
        same_mode "$name" "$name.before" "$name.after"
    else
        fail "$name: a key did not end the continued wait"
    fi
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "key wait under job control: all runs passed"
exit 0
