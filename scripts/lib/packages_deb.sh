# shellcheck shell=bash
# The .deb checks of scripts/test-packages, which sources this file after
# packages_common.sh.
# shellcheck disable=SC2154 # work comes from the driver

# Makes the .deb in build directory $1 and checks it for Debian
# architecture $2, unpacked into $3: its checksum, fields and files, and
# the transcripts against its program through the emulator $4, if any.
# A static program has no Depends and carries its lintian override; its
# copyright file names what it holds of other projects, with their
# notices, and Built-Using their sources (scripts/lib/notices.sh).
pack_and_check_deb() {
    local build=$1 arch=$2 unpacked=$3 emulator=${4:-}
    rm -f "$build"/zonefee_*.deb "$build"/zonefee_*.deb.sha256
    # cpack reports its steps on standard error; they are no warnings.
    (cd "$build" && cpack -G DEB 2>&1)
    local deb
    deb=$(echo "$build"/zonefee_*_"$arch".deb)
    [ -f "$deb" ] || {
        echo "${0##*/}: cpack made no $build/zonefee_VERSION_$arch.deb" >&2
        return 1
    }
    local contents
    contents=$(dpkg-deb --contents "$deb")
    dpkg-deb --info "$deb"
    echo "$contents"
    (cd "$build" && sha256sum --check --strict "${deb##*/}.sha256")
    dpkg-deb -x "$deb" "$unpacked"

    local failed=0 file static=""
    if ! grep -q NEEDED <<<"$(readelf -d "$unpacked/usr/bin/zonefee")"; then static=yes; fi
    if [ "$(dpkg-deb --field "$deb" Architecture)" != "$arch" ]; then
        echo "${0##*/}: $deb is not for $arch" >&2
        failed=1
    fi
    local depends
    depends=$(dpkg-deb --field "$deb" Depends)
    if [ -n "$static" ] && [ -n "$depends" ]; then
        echo "${0##*/}: $deb has a static program but depends on $depends" >&2
        failed=1
    elif [ -z "$static" ] && ! grep -q '^libc6 ' <<<"$depends"; then
        echo "${0##*/}: $deb has a program linked to libc but depends on '$depends'" >&2
        failed=1
    fi
    for file in usr/bin/zonefee usr/share/man/man1/zonefee.1.gz \
        usr/share/doc/zonefee/copyright usr/share/doc/zonefee/changelog.gz usr/share/doc/zonefee/NEWS.md \
        ${static:+usr/share/lintian/overrides/zonefee}; do
        if [ ! -f "$unpacked/$file" ]; then
            echo "${0##*/}: $deb has no /$file" >&2
            failed=1
        fi
    done
    # The opt-in interpreter: off PATH, runnable by all, and no cmd.exe.
    if ! grep -qE '^-rwxr-xr-x root/root +[0-9]+ [-0-9]+ [:0-9]+ \./usr/libexec/zonefee/interpreter$' <<<"$contents"; then
        echo "${0##*/}: $deb has no /usr/libexec/zonefee/interpreter of mode 755" >&2
        failed=1
    fi
    if grep -qi 'cmd\.exe' <<<"$contents"; then
        echo "${0##*/}: $deb installs a cmd.exe" >&2
        failed=1
    fi
    # The copyright file holds the licence; a second copy is for the others.
    if [ -e "$unpacked/usr/share/doc/zonefee/LICENSE" ]; then
        echo "${0##*/}: $deb holds LICENSE beside its copyright file" >&2
        failed=1
    fi
    local man_page
    man_page=$(gzip -dc "$unpacked/usr/share/man/man1/zonefee.1.gz")
    if ! grep -qx '\.B COMSPEC=/usr/libexec/zonefee/interpreter zonefee' <<<"$man_page"; then
        echo "${0##*/}: the man page in $deb does not name /usr/libexec/zonefee/interpreter" >&2
        failed=1
    fi
    local version
    version=$(dpkg-deb --field "$deb" Version)
    if ! grep -q "^\.TH ZONEFEE 1 .*\"zonefee $version\"" <<<"$man_page"; then
        echo "${0##*/}: the man page's header in $deb does not name version $version" >&2
        failed=1
    fi
    check_bundled "$build" "$unpacked/usr/share/doc/zonefee/copyright" "${deb##*/}" || failed=1
    local built_using
    built_using=$(dpkg-deb --field "$deb" Built-Using | sed 's/, /\n/g' | sed '/^$/d' | sort -u)
    if [ "$built_using" != "$bundled_sources" ]; then
        echo "${0##*/}: $deb has Built-Using '$built_using', not the sources of what it holds: '$bundled_sources'" >&2
        failed=1
    fi
    [ "$failed" -eq 0 ] || return 1

    echo "== transcripts against the zonefee of $deb${emulator:+ under ${emulator##*/}}"
    transcripts_of "$unpacked/usr/bin/zonefee" "$emulator"
}

# The manual page and the doc files of the .deb unpacked into $1.
check_deb_docs() {
    local unpacked=$1
    local failed=0 release_date changelog_date copyright
    # mandoc takes the section from the file's name.
    mkdir -p "$work/man"
    gzip -dc "$unpacked/usr/share/man/man1/zonefee.1.gz" >"$work/man/zonefee.1"
    mandoc -Tlint -W warning "$work/man/zonefee.1" || {
        echo "${0##*/}: mandoc finds fault with the manual page" >&2
        failed=1
    }
    # One release date in both, kept beside the version, and never the day of
    # the build: two builds a day apart must give the same bytes.
    release_date=$(sed -n 's/^set(ZONEFEE_RELEASE_DATE \(.*\))$/\1/p' CMakeLists.txt)
    if ! grep -q "^\.TH ZONEFEE 1 \"$release_date\" " "$work/man/zonefee.1"; then
        echo "${0##*/}: the man page's header is not dated $release_date" >&2
        failed=1
    fi
    changelog_date=$(gzip -dc "$unpacked/usr/share/doc/zonefee/changelog.gz" | sed -n 's/^ -- .*>  //p')
    if [ "$(date -u -d "$changelog_date" +%F)" != "$release_date" ] ||
        [ "$(date -u -R -d "$release_date")" != "$changelog_date" ]; then
        echo "${0##*/}: the changelog's date '$changelog_date' is not $release_date" >&2
        failed=1
    fi
    # The copyright file in Debian's format, its licence text that of LICENSE.
    copyright=$unpacked/usr/share/doc/zonefee/copyright
    if ! grep -qx 'License: Expat' "$copyright" ||
        ! diff <(sed -n '/^Permission is hereby granted/,$p' LICENSE) \
            <(sed -n '/^ Permission is hereby granted/,$p' "$copyright" | sed 's/^ //; s/^\.$//'); then
        echo "${0##*/}: the copyright file does not carry LICENSE as Expat" >&2
        failed=1
    fi
    [ "$failed" -eq 0 ]
}
