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

# The run starts once the test has seen every key in the terminal's queue
# ($run.go).
cat >"$work/pane.sh" <<'EOF'
#!/bin/sh
run=$1 binary=$2 work=$3 interpreter=$4
tty >"$run.tty"
while [ ! -e "$run.go" ]; do sleep 0.1; done
env -u DISPLAY -u WAYLAND_DISPLAY -u VISUAL PATH="$work/bin" EDITOR=editor COMSPEC="$interpreter" \
    "$binary" 2>"$run.err"
echo $? >"$run.status"
exec sleep 300
EOF

# The terminal echoes what it has queued: the last line typed on the
# screen means every key is there.
# shellcheck disable=SC2317 # called through wait_for
all_typed() {
    pane_text "$1" | grep -qxF ':!touch PWNED'
}

name=typed
if open_pane "$name" 120 40 "sh '$work/pane.sh' '$work/$name' '$binary' '$work' '$interpreter'"; then
    for line in 1 1 1 500 2 ':!touch PWNED'; do
        tmux_run send-keys -t "$name" -l "$line"
        tmux_run send-keys -t "$name" Enter
    done
    wait_for all_typed "$name" || fail "$name: the keys typed never showed"
    : >"$work/$name.go"
    if wait_for at_key_wait "$name"; then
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
