#!/bin/sh
# What the Linux interpreter (packaging/linux/interpreter) starts on a real
# terminal (tmux panes) may end in any way: Ctrl+C or Ctrl+\ typed there,
# its own end, TERM, HUP or KILL from outside. The keys are its alone: the
# run goes on to the editor and the key wait and ends with 0, and the
# terminal's mode afterwards is the one before it, also when the program
# left its own mode behind. The interpreter runs under dash (sh) and under
# bash. The stand-in for bc sets the mode that bc's line editor sets, reads
# keys from the terminal until q, notes Ctrl+C and Ctrl+\ and then dies of
# them, and never puts the mode back.
# Usage: interpreter_terminal_given_back.sh path/to/zonefee
set -u

binary=${1:?usage: interpreter_terminal_given_back.sh path/to/zonefee}
. "$(dirname "$0")/terminal_session.sh"
interpreter=$(cd "$tests_dir/../packaging/linux" && pwd)/interpreter
require_tools tmux stty cat perl bash
open_terminal_session given_back

# Selection 1, zone 1, fee option 1, I = 500, T = 2: bc, then the editor.
printf '1\n1\n1\n500\n2\n' >"$work/numbers"
mkdir -p "$work/bin"
cat >"$work/bin/bc" <<'EOF'
#!/usr/bin/perl
use strict;
use warnings;
my $run = $ENV{RUN};
sub note {
    open(my $file, ">>", "$run.bc") or exit 91;
    print $file "$_[0]\n";
    close $file;
}
for my $name ("INT", "QUIT") {
    $SIG{$name} = sub { note($name); $SIG{$name} = "DEFAULT"; kill $name, $$; };
}
system("stty", "-icanon", "-echo", "-icrnl", "lnext", "undef", "discard", "undef") == 0 or exit 90;
open(my $pid, ">", "$run.bcpid.new") or exit 92;
print $pid "$$\n";
close $pid;
rename("$run.bcpid.new", "$run.bcpid") or exit 93;
my $key = "";
while (sysread(STDIN, $key, 1)) {
    last if $key eq "q";
}
note("ended");
EOF
printf '#!/bin/sh\nexit 0\n' >"$work/bin/editor"
chmod +x "$work/bin/bc" "$work/bin/editor"
ln -s "$(command -v stty)" "$work/bin/stty"
ln -s "$(command -v cat)" "$work/bin/cat"
# The interpreter under bash.
printf '#!/bin/sh\nexec %s %s "$@"\n' "$(command -v bash)" "$interpreter" >"$work/bash_interpreter"
chmod +x "$work/bash_interpreter"

# The pane's shell gets the keys' signals too: it outlives them by a trap,
# and so starts the program with them at their default action; tmux's own
# shell makes way for it (exec). Answers typed at the terminal, or from a
# file.
cat >"$work/pane.sh" <<'EOF'
#!/bin/sh
run=$1 binary=$2 work=$3 interpreter=$4 answers=$5
ulimit -c 0
tty >"$run.tty"
stty -g >"$run.before"
trap : INT QUIT
if [ "$answers" = typed ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY -u VISUAL PATH="$work/bin" EDITOR=editor RUN="$run" \
        COMSPEC="$interpreter" "$binary"
else
    env -u DISPLAY -u WAYLAND_DISPLAY -u VISUAL PATH="$work/bin" EDITOR=editor RUN="$run" \
        COMSPEC="$interpreter" "$binary" <"$work/numbers"
fi
status=$?
# The mode first: the status says that the run is over and all is written.
stty -g >"$run.after"
echo "$status" >"$run.status"
exec sleep 300
EOF

# name|interpreter|answers|what ends bc|what bc notes. "keys H" sends the
# bytes H (hex), "kill S" the signal S to bc.
cases="ctrl_c|sh|typed|keys 03|INT
ctrl_backslash|sh|file|keys 1c|QUIT
own_end|sh|file|keys 71|ended
term|sh|file|kill TERM|
hup|sh|file|kill HUP|
killed|sh|file|kill KILL|
ctrl_c_bash|bash|file|keys 03|INT
ctrl_backslash_bash|bash|typed|keys 1c|QUIT
own_end_bash|bash|file|keys 71|ended
term_bash|bash|file|kill TERM|
hup_bash|bash|file|kill HUP|
killed_bash|bash|file|kill KILL|"

field() {
    printf '%s\n' "$cases" | sed -n "s/^$1|//p" | cut -d'|' -f"$2"
}

# shellcheck disable=SC2317 # called through wait_for
bc_reads() {
    [ -s "$work/$1.bcpid" ]
}

names=$(printf '%s\n' "$cases" | cut -d'|' -f1)
for name in $names; do
    run_interpreter=$interpreter
    [ "$(field "$name" 1)" = bash ] && run_interpreter=$work/bash_interpreter
    open_pane "$name" 120 60 \
        "exec sh '$work/pane.sh' '$work/$name' '$binary' '$work' '$run_interpreter' '$(field "$name" 2)'" || continue
    if [ "$(field "$name" 2)" = typed ]; then
        while IFS= read -r line; do
            tmux_run send-keys -t "$name" -l "$line"
            tmux_run send-keys -t "$name" Enter
        done <"$work/numbers"
    fi
done
for name in $names; do
    if ! wait_for bc_reads "$name"; then
        fail "$name: bc never read the terminal"
        continue
    fi
    how=$(field "$name" 3)
    case $how in
        keys\ *) tmux_run send-keys -t "$name" -H "${how#keys }" ;;
        kill\ *) kill -s "${how#kill }" "$(cat "$work/$name.bcpid")" ;;
    esac
done
for name in $names; do
    [ -s "$work/$name.bcpid" ] || continue
    if ! wait_for at_key_wait "$name"; then
        fail "$name: the run never reached its key wait"
        if has_ended "$name"; then
            echo "$name: the run ended with status $(cat "$work/$name.status")" >&2
        fi
        continue
    fi
    tmux_run send-keys -t "$name" -l z
    if ! wait_for has_ended "$name"; then
        fail "$name: a key did not end the run"
        continue
    fi
    status=$(cat "$work/$name.status")
    noted=$(cat "$work/$name.bc" 2>/dev/null)
    [ "$status" = 0 ] || fail "$name: exit status $status, expected 0"
    [ "$noted" = "$(field "$name" 4)" ] || fail "$name: bc noted '$noted', expected '$(field "$name" 4)'"
    if cmp -s "$work/$name.before" "$work/$name.after"; then
        echo "$name: the run went on, status $status, terminal mode as before"
    else
        fail "$name: terminal mode changed: $(cat "$work/$name.before") -> $(cat "$work/$name.after")"
    fi
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "the terminal given back after what the interpreter started: all runs passed"
exit 0
