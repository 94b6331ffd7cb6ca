#!/bin/sh
# The Linux command interpreter (packaging/linux/interpreter): end to end,
# zonefee with COMSPEC set to it starts the calculator and the editor that
# the environment picks; then the interpreter alone with texts it must
# refuse. Stand-ins on PATH note how they were started. The runs have no
# controlling terminal (setsid), so the key wait ends at once.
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
require_tools setsid
setsid=$(command -v setsid)

work=$(mktemp -d "${TMPDIR:-/tmp}/zonefee_interpreter.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
log=$work/log
# Selection 1, zone 1, fee option 1, I = 500, T = 2: the calculator is
# started, then the editor.
printf '1\n1\n1\n500\n2\n' >"$work/numbers"

# Each stand-in lives in a directory of its own, so that a case puts on
# PATH exactly the programs it names.
for tool in bc gnome-calculator kcalc galculator xcalc visual editor sensible-editor vi; do
    mkdir -p "$work/tools/$tool"
    cat >"$work/tools/$tool/$tool" <<EOF
#!/bin/sh
{ printf '%s' "\${0##*/}"; for word; do printf ' %s' "\$word"; done; echo; } >>"$log"
EOF
    chmod +x "$work/tools/$tool/$tool"
done
mkdir -p "$work/empty"
cd "$work" || exit 1

failures=0
fail() {
    echo "FAIL: $*" >&2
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

# check_run NAME TOOLS STARTED STDERR [VARIABLE=VALUE...]: one run of
# zonefee with only TOOLS on PATH and the variables given. STDERR is a
# text its standard error must hold, or "" for none at all.
check_run() {
    name=$1 stderr=$4
    tools_path "$2"
    : >"$log"
    started=$3
    shift 4
    env -i PATH="$path" COMSPEC="$interpreter" HOME="$work" "$@" "$setsid" -w "$binary" \
        <"$work/numbers" >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 0 ] || fail "$name: zonefee ended with status $status"
    check_log "$name" "$started"
    if [ -z "$stderr" ]; then
        [ ! -s "$work/err" ] || fail "$name: standard error: $(cat "$work/err")"
    elif ! grep -qF "$stderr" "$work/err"; then
        fail "$name: standard error lacks '$stderr': $(cat "$work/err")"
    fi
    grep -q "Amount To Pay" "$work/out" || fail "$name: the run did not reach the fee"
}

bc_note="calculator: bc (quit or Ctrl+D goes back)"
check_run "EDITOR, and bc without a display" "bc editor" "bc -q;editor" "$bc_note" EDITOR=editor
# Run where files are, so that a pattern would expand.
check_run "VISUAL first, split on blanks only" "bc visual editor" "bc -q;visual --wait *" "$bc_note" \
    "VISUAL=visual  --wait *" EDITOR=editor
check_run "sensible-editor before vi" "bc vi sensible-editor" "bc -q;sensible-editor" "$bc_note"
check_run "vi last" "bc vi" "bc -q;vi" "$bc_note"
check_run "desktop calculators in their order" "bc xcalc galculator kcalc gnome-calculator vi" \
    "gnome-calculator;vi" "" DISPLAY=:0
check_run "a Wayland display" "bc xcalc vi" "xcalc;vi" "" WAYLAND_DISPLAY=wayland-0
check_run "a display but no desktop calculator" "bc vi" "bc -q;vi" "$bc_note" DISPLAY=:0
check_run "a desktop calculator but no display" "xcalc bc vi" "bc -q;vi" "$bc_note"
check_run "no calculator at all" "xcalc vi" "vi" "no calculator found"
check_run "an editor that is not there" "bc" "bc -q" "the editor that EDITOR names is not found: gone" \
    EDITOR=gone

not_recognized() {
    printf "'%s' is not recognized as an internal or external command,\noperable program or batch file.\n" "$1"
}

# check_text NAME STATUS STARTED STDERR ARGUMENT...: the interpreter alone,
# with bc and an editor on PATH.
check_text() {
    name=$1 want_status=$2 started=$3 want_stderr=$4
    shift 4
    tools_path "bc editor"
    : >"$log"
    env -i PATH="$path" EDITOR=editor HOME="$work" "$interpreter" "$@" </dev/null >/dev/null 2>"$work/err"
    status=$?
    [ "$status" -eq "$want_status" ] || fail "$name: status $status, want $want_status"
    check_log "$name" "$started"
    [ "$(cat "$work/err")" = "$want_stderr" ] || fail "$name: standard error: $(cat "$work/err")"
}

check_text "an unknown text" 1 "" "$(not_recognized dir)" /c dir
check_text "a known name with more after it" 1 "" "$(not_recognized 'calc.exe; editor')" /c "calc.exe; editor"
# shellcheck disable=SC2016 # meant literally: nothing may expand it
check_text "a text a shell would expand" 1 "" "$(not_recognized '$(editor) `editor` *')" /c '$(editor) `editor` *'
check_text "names in any case, with or without .exe" 0 "bc -q" "interpreter: $bc_note" /C CALC
check_text "notepad without .exe" 0 "editor" "" /c NotePad
check_text "no /c" 2 "" "usage: interpreter /c TEXT" calc.exe

[ "$failures" -eq 0 ] || exit 1
echo "linux_interpreter: all passed"
