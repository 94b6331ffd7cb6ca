#!/bin/sh
# Lines typed ahead at a real terminal (a tmux pane) never reach what the
# Linux interpreter (packaging/linux/interpreter) starts there: the answers
# and one line more are typed before the program starts; the program reads
# its five answers, and the stand-ins for bc and the editor, as the real
# ones would, read whatever waits on the terminal. They must find nothing:
# ":!touch FILE" would run in vim.
# Usage: interpreter_type_ahead.sh path/to/zonefee
set -u

binary=${1:?usage: interpreter_type_ahead.sh path/to/zonefee}
. "$(dirname "$0")/terminal_session.sh"
interpreter=$(cd "$tests_dir/../packaging/linux" && pwd)/interpreter
require_tools tmux stty cat
open_terminal_session type_ahead

# bc and the editor: each notes what the terminal holds for it, taken
# without waiting. They are alone on PATH with the tools the interpreter
# needs.
mkdir -p "$work/bin"
for tool in bc editor; do
    cat >"$work/bin/$tool" <<EOF
#!/bin/sh
PATH=/usr/bin:/bin
saved=\$(stty -g)
stty -icanon min 0 time 0
printf '%s:' "$tool" >>"$work/taken"
cat >>"$work/taken"
echo >>"$work/taken"
stty "\$saved"
EOF
    chmod +x "$work/bin/$tool"
done
ln -s "$(command -v stty)" "$work/bin/stty"
ln -s "$(command -v cat)" "$work/bin/cat"

# The pause lets the keys reach the terminal's queue before the run starts.
cat >"$work/pane.sh" <<'EOF'
#!/bin/sh
run=$1 binary=$2 work=$3 interpreter=$4
tty >"$run.tty"
sleep 0.5
env -u DISPLAY -u WAYLAND_DISPLAY -u VISUAL PATH="$work/bin" EDITOR=editor COMSPEC="$interpreter" \
    "$binary" >/dev/null 2>"$run.err"
echo $? >"$run.status"
exec sleep 300
EOF

name=typed
if open_pane "$name" 120 40 "sh '$work/pane.sh' '$work/$name' '$binary' '$work' '$interpreter'"; then
    for line in 1 1 1 500 2 ':!touch PWNED'; do
        tmux_run send-keys -t "$name" -l "$line"
        tmux_run send-keys -t "$name" Enter
    done
    if wait_for in_raw_mode "$name"; then
        tmux_run send-keys -t "$name" -l z
        wait_for has_ended "$name" || fail "$name: a key did not end the run"
        taken=$(cat "$work/taken" 2>/dev/null)
        want=$(printf 'bc:\neditor:')
        if [ "$taken" = "$want" ]; then
            echo "$name: bc and the editor found nothing typed ahead"
        else
            fail "$name: what they read: $(printf '%s' "$taken" | tr '\n' ';')"
        fi
    else
        fail "$name: the key wait never started"
    fi
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "type-ahead and the interpreter: all runs passed"
exit 0
