# shellcheck shell=bash
# The launches of the Windows tests, for scripts/test-windows, which
# sources this file and defines fail.

# Wine's process trace names the image of every process started ("pid"
# follows it once the start succeeded): each must lie in build directory
# BUILD, as the test interpreter does, and none be the system's cmd.exe or
# any other program of the prefix. Every test binary of the build is run
# once more for it with loader WINE, as ctest runs it, with the trace on.
# The prefix's services must run already, so that every start traced is
# a test's own.
check_launches_stay_in_build() {
    local wine=$1 build=$2 build_tree binary test_binaries=() interpreter_starts=0 name trace started outside count
    build_tree=$("$wine" winepath -w "$PWD/$build" 2>/dev/null | tr -d '\r')
    while IFS= read -r -d '' binary; do
        test_binaries+=("$binary")
    done < <(find "$build"/tests -maxdepth 1 -name '*_test.exe' -print0 | sort -z)
    [ "${#test_binaries[@]}" -gt 0 ] || fail "no test binaries in $build/tests"
    for binary in "${test_binaries[@]}"; do
        name=${binary##*/}
        if ! trace=$(WINEDEBUG=+process "$wine" "$binary" 2>&1 >/dev/null </dev/null); then
            fail "$name failed under the process trace"
        fi
        # The images, with the trace's doubled backslashes and NT prefix
        # undone.
        started=$(grep -o 'NtCreateUserProcess L"[^"]*" pid ' <<<"$trace" |
            sed -e 's/^NtCreateUserProcess L"//' -e 's/" pid $//' -e 's/\\\\/\\/g' -e 's/^\\??\\//' || true)
        outside=$(grep -v -i -F "$build_tree\\" <<<"$started" | grep . || true)
        [ -z "$outside" ] || fail "$name started programs outside the build tree:"$'\n'"$(sort -u <<<"$outside")"
        count=$(grep -c -i 'fake_interpreter\.exe$' <<<"$started" || true)
        echo "$name: $count launches of the test interpreter, no program outside the build tree"
        interpreter_starts=$((interpreter_starts + count))
    done
    # Without a single start seen, the trace's form has changed and the
    # check above proves nothing.
    [ "$interpreter_starts" -gt 0 ] || fail "the trace shows no launch of fake_interpreter.exe"
}
