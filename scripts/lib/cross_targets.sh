# shellcheck shell=bash
# Sourced by scripts/test-cross and scripts/test-packages, from the top of
# the tree, after missing_tool.sh: the Linux targets of
# cmake/linux-cross-targets.txt, their static builds in build-TARGET, and a
# runner that works on several targets at once.
#
# ZONEFEE_CROSS_TARGETS="riscv64 s390x" limits a run to those targets.

# The table's columns, by target name; cross_targets keeps its order.
cross_targets=()
declare -A cross_triplet=() cross_qemu=() cross_machine=() cross_debian=() cross_rpm=()
# shellcheck disable=SC2034 # the scripts that source this use them all
while IFS='|' read -r name triplet qemu machine debian rpm _flags; do
    cross_targets+=("$name")
    cross_triplet[$name]=$triplet
    cross_qemu[$name]=$qemu
    cross_machine[$name]=$machine
    cross_debian[$name]=$debian
    cross_rpm[$name]=$rpm
done < <(sed -e '/^#/d' -e '/^ *$/d' -e 's/ *| */|/g' -e 's/ *$//' cmake/linux-cross-targets.txt)

if [ -n "${ZONEFEE_CROSS_TARGETS:-}" ]; then
    for name in $ZONEFEE_CROSS_TARGETS; do
        if [ -z "${cross_triplet[$name]:-}" ]; then
            echo "${0##*/}: no target $name in cmake/linux-cross-targets.txt" >&2
            exit 2
        fi
    done
    read -r -a cross_targets <<<"$ZONEFEE_CROSS_TARGETS"
fi

require_cross_tools() {
    local name
    for name in "${cross_targets[@]}"; do
        require_tools "${cross_triplet[$name]}-g++" "${cross_triplet[$name]}-readelf" "qemu-${cross_qemu[$name]}"
    done
}

# A build uses two jobs; as many builds run at once as that fills the
# CPUs, and at least two, since each has stretches on one CPU alone.
cross_jobs=2
cross_parallel=$(($(nproc) / cross_jobs))
[ "$cross_parallel" -ge 2 ] || cross_parallel=2

# These tests run from the native build (cross_native_harness): its
# harness starts the cross program under qemu, the same runs for a fifth
# less of each cross build. child_process tests the harness itself. The
# other tests are the unit tests, built for the target.
cross_native_tests=(transcripts launch_faults child_process)

# Configures build-$1 (static, Release, with the tests, shared by
# scripts/test-cross and scripts/test-packages) and builds what ships and
# the unit tests, each test NAME from target NAME_test. The packages take
# what is built, not all.
cross_build() {
    local name=$1 build=build-$1 test targets=(zonefee zonefee_changelog fake_interpreter)
    cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake -DZONEFEE_CROSS_TARGET="$name" \
        -DCMAKE_BUILD_TYPE=Release -DZONEFEE_TESTS=ON -DZONEFEE_WERROR="$(werror_in_ci)" \
        -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
    for test in $(cross_unit_tests "$name"); do targets+=("${test}_test"); done
    cmake --build "$build" -j "$cross_jobs" --target "${targets[@]}"
}

# The names of build-$1's unit tests, once configured.
cross_unit_tests() {
    ctest --test-dir "build-$1" -N | sed -n 's/^ *Test *#[0-9]*: //p' |
        grep -vxF -f <(printf '%s\n' "${cross_native_tests[@]}")
}

# The native test build, which scripts/test makes first; made here if not.
native_harness_build() {
    local file
    for file in transcript_test launch_faults_test fake_interpreter; do
        [ -x "build/tests/$file" ] && continue
        cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZONEFEE_TESTS=ON -DZONEFEE_WERROR="$(werror_in_ci)" >/dev/null
        cmake --build build -j "$(nproc)"
        return
    done
}

# Runs the native build's harness, the transcripts and the launch faults,
# against program $1 started by runner $2, with the fake interpreter $3
# (the native build's by default).
native_harness() {
    local binary=$1 runner=$2 interpreter=${3:-$PWD/build/tests/fake_interpreter} test
    for test in transcript_test launch_faults_test; do
        ZONEFEE_BINARY=$binary ZONEFEE_RUNNER=$runner ZONEFEE_FAKE_INTERPRETER=$interpreter \
        ZONEFEE_GOLDEN_DIR=$PWD/tests/golden "build/tests/$test" </dev/null
    done
}

# The same against build-$1's program under qemu.
cross_native_harness() {
    native_harness "$PWD/build-$1/zonefee" "$(command -v "qemu-${cross_qemu[$1]}")"
}

# Runs the function $1 with each target's name, up to cross_parallel at
# once, its output into build-TARGET/$2.log. Prints a line for each target
# as it ends, with its time, and the end of the log of each that failed.
# Fails if any failed.
for_each_cross_target() {
    local step=$1 log_name=$2 name failed=0
    local -A name_of=() started=()
    local -i running=0
    finish_one() {
        local pid status=0 ended log
        wait -n -p pid || status=$?
        running=$((running - 1))
        ended=${name_of[$pid]}
        log=build-$ended/$log_name.log
        if [ "$status" -eq 0 ]; then
            echo "$ended: passed ($((SECONDS - started[$pid])) s)"
        else
            echo "$ended: FAILED with status $status ($((SECONDS - started[$pid])) s); the end of $log:"
            tail -n 40 "$log" | sed 's/^/    /'
            failed=1
        fi
    }
    for name in "${cross_targets[@]}"; do
        [ "$running" -lt "$cross_parallel" ] || finish_one
        mkdir -p "build-$name"
        ("$step" "$name") >"build-$name/$log_name.log" 2>&1 &
        name_of[$!]=$name
        started[$!]=$SECONDS
        running=$((running + 1))
    done
    while [ "$running" -gt 0 ]; do finish_one; done
    return "$failed"
}
