#!/bin/sh
# A paste at the final key wait, on a real terminal (tmux panes): the
# paste ends the wait, and nothing of it reaches the shell that the run
# returns to, which would run its lines as commands. Pasted: "y", Enter,
# "echo PASTED-RAN > FILE", Enter, in one write: as a terminal pastes when
# no program asked for bracketed pastes (Enter as CR), the same with line
# feeds, which a canonical terminal ends lines at, and bracketed.
# Usage: key_wait_paste.sh path/to/zonefee
set -u

binary=${1:?usage: key_wait_paste.sh path/to/zonefee}

. "$(dirname "$0")/terminal_session.sh"
require_tools tmux od
open_terminal_session paste

make_run_inputs

# Runs in the pane: one run, then the first line the terminal gives, in
# hex (the test types "END" and Enter once the run has ended), then a
# shell that runs whatever the terminal gives it next.
cat >"$work/pane.sh" <<'EOF'
#!/bin/sh
run=$1 binary=$2 work=$3
tty >"$run.tty"
COMSPEC="$work/interpreter" "$binary" <"$work/numbers"
echo $? >"$run.status"
IFS= read -r line
printf '%s' "$line" | od -An -tx1 | tr -s ' \n' '  ' | sed 's/^ //; s/ $//' >"$run.left"
: >"$run.read"
exec sh -s
EOF

# shellcheck disable=SC2317 # called through wait_for
prompt_shown() {
    pane_text "$1" | grep -qxF -- "$key_prompt_shown"
}

hex_of() {
    printf '%s' "$1" | od -An -tx1 | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'
}

# The pasted text, whose command would leave FILE ($work/NAME.ran), with
# $2 between its lines; the last line's end is the caller's, as $(...)
# would drop a line feed.
pasted() {
    printf 'y%secho PASTED-RAN > %s' "$2" "$work/$1.ran"
}

cr=$(printf '\r')
lf='
'
names="cr lf bracketed"
for name in $names; do
    open_pane "$name" 160 60 "sh '$work/pane.sh' '$work/$name' '$binary' '$work'"
done
for name in $names; do
    wait_for prompt_shown "$name" || fail "$name: the key prompt never appeared"
    wait_for in_raw_mode "$name" || fail "$name: the key wait never started"
done

# paste-buffer writes a buffer in one go, its line feeds made -s.
tmux_run set-buffer -b cr "$(pasted cr "$lf")$lf"
tmux_run paste-buffer -d -b cr -s "$cr" -t cr
tmux_run set-buffer -b lf "$(pasted lf "$lf")$lf"
tmux_run paste-buffer -d -b lf -s "$lf" -t lf
# shellcheck disable=SC2046 # one argument per byte
tmux_run send-keys -t bracketed -H 1b 5b 32 30 30 7e $(hex_of "$(pasted bracketed "$cr")$cr") 1b 5b 32 30 31 7e

for name in $names; do
    if ! wait_for has_ended "$name"; then
        fail "$name: the paste did not end the wait"
        continue
    fi
    status=$(cat "$work/$name.status")
    [ "$status" = 0 ] || fail "$name: exit status $status, expected 0"
    tmux_run send-keys -t "$name" -l END
    tmux_run send-keys -t "$name" Enter
    if ! wait_for test -e "$work/$name.read"; then
        fail "$name: the terminal gave no line after the run"
        continue
    fi
    # The shell takes the next line only after all that came before it.
    tmux_run send-keys -t "$name" -l ": >'$work/$name.finished'"
    tmux_run send-keys -t "$name" Enter
    wait_for test -e "$work/$name.finished" || fail "$name: the shell after the run ran nothing"
    left=$(cat "$work/$name.left")
    if [ -e "$work/$name.ran" ]; then
        fail "$name: the shell ran the pasted command"
    elif [ "$left" = "45 4e 44" ]; then
        echo "$name: the paste ended the wait, and nothing of it reached the shell"
    else
        fail "$name: the shell's first line before END: $left"
    fi
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "paste at the key wait: all runs passed"
exit 0
