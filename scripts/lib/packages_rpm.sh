# shellcheck shell=bash
# The RPM checks of scripts/test-packages, which sources this file after
# packages_common.sh and cross_targets.sh and sets deb_files.
# shellcheck disable=SC2154 # work, deb_files and the cross tables come from the driver

# Makes the RPM in build directory $1 for RPM architecture $2, checks its
# files, installs it into a scratch root, runs the transcripts against the
# program there through the emulator $3, if any, and removes it again.
pack_and_check_rpm() {
    local build=$1 arch=$2 emulator=${3:-}
    rm -f "$build"/zonefee-*.rpm "$build"/zonefee-*.rpm.sha256
    (cd "$build" && cpack -G RPM 2>&1)
    local rpm_file
    rpm_file=$(echo "$build"/zonefee-*."$arch".rpm)
    [ -f "$rpm_file" ] || {
        echo "${0##*/}: cpack made no $build/zonefee-VERSION-RELEASE.$arch.rpm" >&2
        return 1
    }
    rpm -qip "$rpm_file"
    rpm -qlvp "$rpm_file"
    (cd "$build" && sha256sum --check --strict "${rpm_file##*/}.sha256")
    if ! diff <(echo "$deb_files") <(rpm -qp --queryformat '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm_file" |
        awk '$1 !~ /^d/ {print $2}' | sort); then
        echo "${0##*/}: $rpm_file does not hold the files of the .deb, LICENSE for its own (< .deb, > .rpm)" >&2
        return 1
    fi
    local file
    for file in LICENSE NOTICES; do
        if ! grep -qx "/usr/share/doc/zonefee/$file" <<<"$(rpm -qp --licensefiles "$rpm_file")"; then
            echo "${0##*/}: $rpm_file does not mark $file as its licence" >&2
            return 1
        fi
    done
    # Its manual page names the interpreter under /usr.
    if [ "$(rpm -qp --queryformat '%{PREFIXES}' "$rpm_file")" != "(none)" ]; then
        echo "${0##*/}: $rpm_file is relocatable" >&2
        return 1
    fi

    # Debian's rpm keeps its database in the home directory, wherever HOME
    # is; in the scratch root it is where other systems have it.
    local scratch=$work/rpm-root-$arch
    local in_scratch=(--root "$scratch" --dbpath /var/lib/rpm)
    mkdir "$scratch"
    quiet_rpm "${in_scratch[@]}" --nodeps --ignorearch -i "$rpm_file"
    rpm "${in_scratch[@]}" -q zonefee
    check_bundled "$build" "$scratch/usr/share/doc/zonefee/NOTICES" "${rpm_file##*/}"
    echo "== transcripts against the zonefee that $rpm_file installs${emulator:+, under ${emulator##*/}}"
    transcripts_of "$scratch/usr/bin/zonefee" "$emulator"
    quiet_rpm "${in_scratch[@]}" -e zonefee
    local left
    left=$(find "$scratch" -path "$scratch/var/lib/rpm" -prune -o \( -type f -o -name '*zonefee*' \) -print)
    if [ -n "$left" ]; then
        echo "${0##*/}: rpm -e zonefee leaves files behind:" >&2
        echo "$left" >&2
        return 1
    fi
}

# Builds the cross target $1 with the shared libraries in
# build-$1-shared, and makes and checks its RPM.
cross_shared_rpm() {
    local name=$1
    echo "== the RPM of $name, with the shared libraries, in build-$name-shared"
    # The program and the files it ships, no tests: the static build tested it.
    local shared_log=build-$name-shared/test-packages.log
    mkdir -p "build-$name-shared"
    if ! {
        cmake -S . -B "build-$name-shared" -DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake \
            -DZONEFEE_CROSS_TARGET="$name" -DZONEFEE_CROSS_STATIC=OFF -DCMAKE_BUILD_TYPE=Release \
            -DZONEFEE_WERROR="$(werror_in_ci)" &&
            cmake --build "build-$name-shared" -j "$(nproc)"
    } >"$shared_log" 2>&1; then
        tail -n 40 "$shared_log" >&2
        echo "${0##*/}: the build in build-$name-shared failed; its log: $shared_log" >&2
        return 1
    fi
    QEMU_LD_PREFIX=/usr/${cross_triplet[$name]} \
        pack_and_check_rpm "build-$name-shared" "${cross_rpm[$name]}" "$(command -v "qemu-${cross_qemu[$name]}")"
}
