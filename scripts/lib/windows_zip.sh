# shellcheck shell=bash
# The .zip of scripts/test-windows, which sources this file and
# scripts/lib/notices.sh and defines fail.

# Packs build directory BUILD of ARCH with cpack, unpacks it into
# BUILD/package and checks what is in it, the program with OBJDUMP and
# for the manifest's MANIFEST_ARCH; sets packaged_exe to the zonefee.exe
# unpacked.
check_zip() {
    local build=$1 arch=$2 objdump=$3 manifest_arch=$4 package folder text file version build_name
    # With the sums: one of another version would be checked too.
    rm -f "$build"/zonefee-*.zip "$build"/zonefee-*.zip.sha256
    (cd "$build" && cpack -G ZIP)
    package=$PWD/$build/package
    rm -rf "$package"
    unzip -q "$build"/zonefee-*.zip -d "$package"
    unzip -l "$build"/zonefee-*.zip
    packaged_exe=$(echo "$package"/zonefee-*-"$arch"/zonefee.exe)
    folder=$(dirname "$packaged_exe")
    [ -f "$packaged_exe" ] || fail "the .zip has no zonefee.exe"
    for text in README.txt LICENSE.txt NOTICES.txt; do
        file=$folder/$text
        [ -f "$file" ] || fail "the .zip has no $text"
        if grep -q -v $'\r$' "$file" || [ "$(tail -c 2 "$file" | od -An -tx1 | tr -d ' ')" != 0d0a ]; then
            fail "$text has a line that does not end in CR LF"
        fi
    done
    tr -d '\r' <"$folder/LICENSE.txt" | cmp -s - LICENSE || fail "the .zip's LICENSE.txt is not LICENSE"
    check_bundled "$build" "$folder/NOTICES.txt" "$(cd "$build" && echo zonefee-*.zip)" || fail "the .zip does not list what zonefee.exe holds"
    # Stripped at the link: packing must not write into the program (a
    # strip then would stamp its time into the header).
    cmp -s "$packaged_exe" "$build"/zonefee.exe || fail "zonefee.exe in the .zip is not the one built"
    (cd "$build" && sha256sum --check --strict zonefee-*.zip.sha256)
    # The folder is named for the version that the program must carry.
    version=$(basename "$folder" | sed "s/^zonefee-//; s/-$arch\$//")
    check_exe_resources "$objdump" "$packaged_exe" "$version" "$manifest_arch"
    case "$arch" in
        winarm64) build_name=ARM64 ;;
        *) build_name=${arch#win}-bit ;;
    esac
    grep -q "^This is the $build_name build" "$folder/README.txt" || fail "README.txt does not say $build_name"
}
