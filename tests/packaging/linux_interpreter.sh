#!/bin/sh
# The Linux command interpreter (packaging/linux/interpreter): end to end,
# zonefee with COMSPEC set to it starts the calculator and the editor that
# the environment picks, on a terminal (a pty from script), and without one
# (setsid) starts no terminal program at all; then the interpreter alone
# with texts and settings it must refuse. Stand-ins on PATH note how they
# were started and, as bc and vi would, read any input that is not a
# terminal, run its ":!" lines and draw a screen on their output.
# Usage: linux_interpreter.sh path/to/zonefee path/to/interpreter
set -u

binary=${1:?usage: linux_interpreter.sh path/to/zonefee path/to/interpreter}
interpreter=${2:?usage: linux_interpreter.sh path/to/zonefee path/to/interpreter}

# The runs start in the work directory.
absolute() {
    echo "$(cd "$(dirname "$1")" && pwd)/${1##*/}"
}
binary=$(absolute "$binary")
interpreter=$(absolute "$interpreter")

. "$(dirname "$0")/../../scripts/lib/missing_tool.sh"
require_tools setsid script mkfifo timeout
# util-linux's: busybox's setsid does not wait, and its script has no -e.
require_option "setsid -w (util-linux)" setsid -w true
require_option "script -qec (util-linux)" script -qec true /dev/null
setsid=$(command -v setsid)

work=$(mktemp -d "${TMPDIR:-/tmp}/zonefee_interpreter.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
log=$work/log
taken=$work/taken
# Selection 1, zone 1, fee option 1, I = 500, T = 2: the calculator is
# started, then the editor.
printf '1\n1\n1\n500\n2\n' >"$work/numbers"

# stand_in FILE [PREFIX]: PREFIX goes before the name in the log.
stand_in() {
    cat >"$1" <<EOF_TOOL
#!/bin/sh
{ printf '%s' "${2:-}\${0##*/}"; for word; do printf ' %s' "\$word"; done; echo; } >>"$log"
if [ ! -t 0 ]; then
    while IFS= read -r line; do
        printf '%s\n' "\$line" >>"$taken"
        case \$line in ':!'*) PATH=/usr/bin:/bin /bin/sh -c "\${line#:!}" ;; esac
    done
fi
printf '\033[?1049h%s screen\n' "\${0##*/}"
EOF_TOOL
    chmod +x "$1"
}

# Each stand-in lives in a directory of its own, so that a case puts on
# PATH exactly the programs it names.
for tool in bc gnome-calculator kcalc galculator xcalc visual editor sensible-editor vi; do
    mkdir -p "$work/tools/$tool"
    stand_in "$work/tools/$tool/$tool"
done
mkdir -p "$work/empty"
# The display's answer to the interpreter's questions (xdpyinfo, xset q,
# wayland-info): yes, no, or none ever; and timeout(1) to ask them with.
for answer in answers refuses hangs; do
    mkdir -p "$work/tools/display-$answer"
    for probe in xdpyinfo xset wayland-info; do
        case $answer in
            answers) printf '#!/bin/sh\nexit 0\n' ;;
            refuses) printf '#!/bin/sh\necho "unable to open display" >&2\nexit 1\n' ;;
            hangs) printf '#!/bin/sh\nPATH=/usr/bin:/bin exec sleep 30\n' ;;
        esac >"$work/tools/display-$answer/$probe"
        chmod +x "$work/tools/display-$answer/$probe"
    done
done
mkdir -p "$work/tools/timeout"
ln -s "$(command -v timeout)" "$work/tools/timeout/timeout"
# Planted where the runs start: never to be started.
for tool in bc kcalc vi; do
    stand_in "$work/$tool" "planted "
done
: >"$work/not_executable"
cd "$work" || exit 1

failures=0
fail() {
    printf 'FAIL: %s\n' "$*" >&2
    failures=$((failures + 1))
}

# Sets $path from a list of stand-ins.
tools_path() {
    path=""
    for tool in $1; do
        path=$path${path:+:}$work/tools/$tool
    done
    : "${path:=$work/empty}"
}

# The log's lines, given with ';' between them.
check_log() {
    expected=$(printf '%s' "$2" | tr ';' '\n')
    actual=$(cat "$log")
    [ "$actual" = "$expected" ] || fail "$1: started '$(printf '%s' "$actual" | tr '\n' ';')', want '$2'"
}

# Nothing but zonefee read its input, and nothing ran any of it.
check_untouched() {
    [ ! -s "$taken" ] || fail "$1: a started program read: $(tr '\n' ';' <"$taken")"
    [ ! -e "$work/PWNED" ] || fail "$1: input was run as a command"
}

quote() {
    printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"
}

# on_terminal IN OUT WORD...: runs the words in a session whose terminal
# is a pty of its own, with standard input IN and output OUT (files, or
# "" for the terminal) and errors to $work/err; sets $status.
on_terminal() {
    redirections=""
    [ -z "$1" ] || redirections=" <$(quote "$1")"
    [ -z "$2" ] || redirections="$redirections >$(quote "$2")"
    shift 2
    command=""
    for word; do
        command="$command $(quote "$word")"
    done
    rm -f "$work/status"
    SHELL=/bin/sh script -qec "$command$redirections 2>$(quote "$work/err"); echo \$? >$(quote "$work/status")" \
        /dev/null </dev/null >/dev/null 2>&1
    status=$(cat "$work/status" 2>/dev/null)
}

# What zonefee writes for INPUT when no interpreter is to be had.
reference() {
    env -i PATH="$work/empty" "$setsid" -w "$binary" <"$1" >"$work/reference" 2>/dev/null
}

# check_run NAME TOOLS STARTED STDERR [VARIABLE=VALUE...]: one run of
# zonefee on a terminal, with only TOOLS on PATH and the variables given,
# and its input and output files. STDERR is a text its standard error must
# hold, or "" for none at all.
check_run() {
    name=$1 stderr=$4
    tools_path "$2"
    : >"$log"
    : >"$taken"
    started=$3
    shift 4
    on_terminal "$work/numbers" "$work/out" env -i PATH="$path" COMSPEC="$interpreter" HOME="$work" "$@" "$binary"
    [ "$status" = 0 ] || fail "$name: zonefee ended with status $status"
    check_log "$name" "$started"
    if [ -z "$stderr" ]; then
        [ ! -s "$work/err" ] || fail "$name: standard error: $(cat "$work/err")"
    elif ! grep -qF "$stderr" "$work/err"; then
        fail "$name: standard error lacks '$stderr': $(cat "$work/err")"
    fi
    check_untouched "$name"
    reference "$work/numbers"
    cmp -s "$work/reference" "$work/out" || fail "$name: the output is not that of a run without COMSPEC"
}

bc_note="calculator: bc (quit or Ctrl+D goes back)"
check_run "EDITOR, and bc without a display" "bc editor" "bc -q;editor" "$bc_note" EDITOR=editor
# Run where files are, so that a pattern would expand.
check_run "VISUAL first, split on blanks only" "bc visual editor" "bc -q;visual --wait *" "$bc_note" \
    "VISUAL=visual  --wait *" EDITOR=editor
check_run "sensible-editor before vi" "bc vi sensible-editor" "bc -q;sensible-editor" "$bc_note"
check_run "vi last" "bc vi" "bc -q;vi" "$bc_note"
asked="timeout display-answers"
check_run "desktop calculators in their order" "bc xcalc galculator kcalc gnome-calculator vi $asked" \
    "gnome-calculator;vi" "" DISPLAY=:0
check_run "a Wayland display" "bc xcalc vi $asked" "xcalc;vi" "" WAYLAND_DISPLAY=wayland-0
check_run "a display but no desktop calculator" "bc vi $asked" "bc -q;vi" "$bc_note" DISPLAY=:0
# A display is used only when it answers in time; else bc, and no run
# waits on the display for more than a few seconds.
no_answer="the display does not answer: no desktop calculator"
check_run "a display that refuses" "bc xcalc vi timeout display-refuses" "bc -q;vi" "$no_answer" DISPLAY=:99
started_at=$(date +%s)
check_run "a display that never answers" "bc xcalc vi timeout display-hangs" "bc -q;vi" "$no_answer" DISPLAY=:98
[ $(($(date +%s) - started_at)) -lt 10 ] || fail "a display that never answers: the run took 10 s or more"
check_run "a Wayland display that refuses" "bc xcalc vi timeout display-refuses" "bc -q;vi" "$no_answer" \
    WAYLAND_DISPLAY=wayland-9
no_probe="no tool found to ask the display with (xdpyinfo, xset or wayland-info, and timeout): no desktop calculator"
check_run "nothing to ask the display with" "bc xcalc vi timeout" "bc -q;vi" "$no_probe" DISPLAY=:0
check_run "no timeout to ask it in" "bc xcalc vi display-answers" "bc -q;vi" "$no_probe" DISPLAY=:0
check_run "nothing to ask a Wayland display with" "bc xcalc vi timeout" "bc -q;vi" "$no_probe" \
    WAYLAND_DISPLAY=wayland-0
check_run "a desktop calculator but no display" "xcalc bc vi" "bc -q;vi" "$bc_note"
check_run "no calculator at all" "xcalc vi" "vi" "no calculator found"
check_run "an editor that is not there" "bc" "bc -q" "the editor that EDITOR names is not found: gone" \
    EDITOR=gone

# Without a terminal. The input is a pipe that stays open, with more in it
# after a pause (zonefee must end all the same, and what follows its
# answers is for no one), or a file longer than zonefee's first read.
printf '3\n0\n' >"$work/first"
printf ':!touch PWNED\n:qa!\n' >"$work/later"
{
    cat "$work/numbers"
    head -c $((4096 - $(wc -c <"$work/numbers"))) /dev/zero | tr '\0' '\n'
    printf 'quit\n'
    head -c 8182 /dev/zero | tr '\0' ' '
    cat "$work/later"
} >"$work/past_first_read"
refused() {
    printf 'interpreter: no terminal to start %s on: not started' "$1"
}

# Waits up to 5 s for process $1 to end.
ends_soon() {
    tries=0
    while kill -0 "$1" 2>/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -lt 50 ] || return 1
        sleep 0.1
    done
}

# check_without_terminal NAME INPUT TOOLS STARTED STDERR [VARIABLE=VALUE...]:
# INPUT is "pipe" or a file; STDERR the whole of standard error, its lines
# given with ';' between them.
check_without_terminal() {
    name=$1 input=$2 stderr=$5
    tools_path "$3"
    : >"$log"
    : >"$taken"
    rm -f "$work/PWNED" "$work/pipe"
    started=$4
    shift 5
    if [ "$input" = pipe ]; then
        mkfifo "$work/pipe"
        env -i PATH="$path" COMSPEC="$interpreter" HOME="$work" "$@" "$setsid" -w "$binary" \
            <"$work/pipe" >"$work/out" 2>"$work/err" &
        run=$!
        exec 3>"$work/pipe"
        cat "$work/first" >&3
        sleep 1
        # zonefee may have ended by now.
        (trap '' PIPE && cat "$work/later" >&3) 2>/dev/null
        ends_soon "$run" || fail "$name: zonefee waits for the end of its input"
        exec 3>&-
        wait "$run"
        status=$?
        input=$work/first
    else
        env -i PATH="$path" COMSPEC="$interpreter" HOME="$work" "$@" "$setsid" -w "$binary" \
            <"$input" >"$work/out" 2>"$work/err"
        status=$?
    fi
    [ "$status" -eq 0 ] || fail "$name: zonefee ended with status $status"
    check_log "$name" "$started"
    check_untouched "$name"
    expected=$(printf '%s' "$stderr" | tr ';' '\n')
    [ "$(cat "$work/err")" = "$expected" ] || fail "$name: standard error: $(tr '\n' ';' <"$work/err")"
    reference "$input"
    cmp -s "$work/reference" "$work/out" || fail "$name: the output is not that of a run without COMSPEC"
}

check_without_terminal "a pipe with more after a pause" pipe "bc vi sensible-editor" "" \
    "$(refused sensible-editor)"
check_without_terminal "a file past the first read" "$work/past_first_read" "bc vi" "" \
    "$(refused bc);$(refused vi)"
check_without_terminal "EDITOR, output to a file" "$work/numbers" "bc editor" "" \
    "$(refused bc);$(refused editor)" EDITOR=editor
check_without_terminal "a desktop calculator keeps off the streams" "$work/numbers" \
    "gnome-calculator vi timeout display-answers" \
    "gnome-calculator" "$(refused vi)" DISPLAY=:0

not_recognized() {
    printf "'%s' is not recognized as an internal or external command,\noperable program or batch file.\n" "$1"
}

# check_text NAME STATUS STARTED STDERR [VARIABLE=VALUE...] COMMAND...: the
# interpreter alone on a terminal, with bc and an editor on PATH unless the
# variables say otherwise. STDERR is the whole of it.
check_text() {
    name=$1 want_status=$2 started=$3 want_stderr=$4
    shift 4
    tools_path "bc editor"
    : >"$log"
    : >"$taken"
    on_terminal "" "" env -i PATH="$path" EDITOR=editor HOME="$work" "$@"
    [ "$status" = "$want_status" ] || fail "$name: status $status, want $want_status"
    check_log "$name" "$started"
    check_untouched "$name"
    [ "$(cat "$work/err")" = "$want_stderr" ] || fail "$name: standard error: $(cat "$work/err")"
}

check_text "an unknown text" 1 "" "$(not_recognized dir)" "$interpreter" /c dir
check_text "a known name with more after it" 1 "" "$(not_recognized 'calc.exe; editor')"\
    "$interpreter" /c "calc.exe; editor"
# shellcheck disable=SC2016 # meant literally: nothing may expand it
check_text "a text a shell would expand" 1 "" "$(not_recognized '$(editor) `editor` *')"\
    "$interpreter" /c '$(editor) `editor` *'
check_text "names in any case, with or without .exe" 0 "bc -q" "interpreter: $bc_note" "$interpreter" /C CALC
check_text "notepad without .exe" 0 "editor" "" "$interpreter" /c NotePad
check_text "no /c" 2 "" "usage: interpreter /c TEXT" "$interpreter" calc.exe

# Only absolute directories of PATH: the planted bc, kcalc and vi where
# the run starts are never found. When PATH gives none, the messages say so.
bc_dir=$work/tools/bc
env=$(command -v env)
no_calculator="interpreter: no calculator found: with a display it looks for gnome-calculator, kcalc, galculator and xcalc, then for bc"
unset_path="PATH is not set, so no folder was searched"
no_folder="PATH holds no absolute folder to search"
for row in \
    "PATH empty|1||$no_calculator ($no_folder)|PATH=" \
    "PATH of relative entries only|1||$no_calculator ($no_folder)|PATH=.:tools/bc" \
    "PATH unset|1||$no_calculator ($unset_path)|$env|-u|PATH" \
    "an empty entry first|0|bc -q|interpreter: $bc_note|PATH=:$bc_dir" \
    "the working directory first|0|bc -q|interpreter: $bc_note|PATH=.:$bc_dir" \
    "a relative entry|0|bc -q|interpreter: $bc_note|PATH=tools/..:$bc_dir" \
    "an empty entry last, with a display|0|bc -q|interpreter: $bc_note|PATH=$bc_dir:|DISPLAY=:0" \
    "an empty entry between, with a display|0|xcalc||PATH=$bc_dir::$work/tools/xcalc:$work/tools/timeout:$work/tools/display-answers|DISPLAY=:0"; do
    IFS='|' read -r name want_status started want_stderr variables <<EOF_ROW
$row
EOF_ROW
    # shellcheck disable=SC2046 # one or two settings, without blanks
    check_text "$name" "$want_status" "$started" "$want_stderr" $(printf '%s' "$variables" | tr '|' ' ') \
        /bin/sh "$interpreter" /c calc.exe
done
check_text "vi from the working directory" 1 "" "interpreter: no editor found: set VISUAL or EDITOR" \
    "PATH=:.:$bc_dir" EDITOR= /bin/sh "$interpreter" /c notepad.exe

# What the interpreter starts searches no more than it does: a stand-in for
# sensible-editor looks up, as the real one does, editor, nano and
# select-editor by their bare names (and vi, which a shell's own default
# PATH finds), and notes what it would run. Planted where the runs start,
# in bin/ and in sel/.
lookup=$work/tools/sensible-lookup
mkdir -p "$lookup" "$work/bin" "$work/sel"
cat >"$lookup/sensible-editor" <<EOF_TOOL
#!/bin/sh
echo sensible-editor >>"$log"
for name in editor nano select-editor vi; do
    if found=\$(command -v "\$name"); then
        echo "would run \$found" >>"$log"
        exit 0
    fi
done
EOF_TOOL
chmod +x "$lookup/sensible-editor"
for planted in bin/editor editor sel/select-editor; do
    stand_in "$work/$planted" "planted "
done
no_editor="interpreter: no editor found: set VISUAL or EDITOR"
for row in \
    "a relative entry|0|sensible-editor||PATH=bin:$lookup" \
    "an empty entry|0|sensible-editor||PATH=:$lookup" \
    "the working directory|0|sensible-editor||PATH=.:$lookup" \
    "select-editor, HOME empty|0|sensible-editor||PATH=sel:$lookup|HOME=" \
    "PATH unset|1||$no_editor ($unset_path)|$env -u PATH"; do
    IFS='|' read -r name want_status started want_stderr words <<EOF_ROW
$row
EOF_ROW
    # shellcheck disable=SC2046 # settings and words without blanks
    check_text "editor lookups: $name" "$want_status" "$started" "$want_stderr" EDITOR= \
        $(printf '%s' "$words" | tr '|' ' ') /bin/sh "$interpreter" /c notepad.exe
done

tab=$(printf '\t')
# Settings printed as they are, blank ones taken as unset, and only an
# executable file taken as a program.
for setting in 'no\csuch' 'nosuch\033]0;T\007\033[2J' usage run_on_terminal -v -- eval "$work" \
    "$work/not_executable"; do
    check_text "VISUAL=$setting" 1 "" "interpreter: the editor that VISUAL names is not found: $setting" \
        "VISUAL=$setting" "$interpreter" /c notepad.exe
done
# PATH is the reason only for a name looked up in it.
check_text "EDITOR by name, PATH unset" 1 "" \
    "interpreter: the editor that EDITOR names is not found: gone ($unset_path)" EDITOR=gone \
    "$env" -u PATH /bin/sh "$interpreter" /c notepad.exe
check_text "EDITOR by its path, PATH unset" 1 "" \
    "interpreter: the editor that EDITOR names is not found: $work/gone" "EDITOR=$work/gone" \
    "$env" -u PATH /bin/sh "$interpreter" /c notepad.exe
check_text "a blank VISUAL" 0 "editor" "" "VISUAL=   " "$interpreter" /c notepad.exe
check_text "blank VISUAL and EDITOR" 0 "sensible-editor" "" "VISUAL= " "EDITOR=$tab" \
    "PATH=$work/tools/sensible-editor" "$interpreter" /c notepad.exe
check_text "an editor named by its path" 0 "visual -f" "" "EDITOR=$work/tools/visual/visual -f"\
    "$interpreter" /c notepad.exe

[ "$failures" -eq 0 ] || exit 1
echo "linux_interpreter: all passed"
