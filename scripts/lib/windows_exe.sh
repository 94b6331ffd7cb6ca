# shellcheck shell=bash
# The checks of zonefee.exe itself, for scripts/test-windows, which sources
# this file and defines fail.

# The x87 unit keeps intermediates wider than double: the files that
# compute with doubles must refuse to build for it, saying what to pass.
check_x87_refusal() {
    local compiler=$1 source refusal
    for source in console/input_channel.cpp console/number_texts.cpp dialogue/fee_calculator.cpp; do
        if refusal=$("$compiler" -std=c++20 -I. -mfpmath=387 -fsyntax-only "$source" 2>&1); then
            fail "$source builds for the x87 unit"
        fi
        grep -q -e '-msse2 -mfpmath=sse' <<<"$refusal" ||
            fail "$source refuses the x87 unit without saying what to pass:"$'\n'"$refusal"
    done
}

# Linked statically: nothing but DLLs that every Windows has. And the
# loader's hardening, which MinGW's linker sets by default: a base address
# chosen at random, high-entropy randomisation (only for 64-bit programs,
# the only ones with addresses above 4 GB) and data pages that cannot be
# run.
check_exe_links() {
    local objdump=$1 exe=$2 arch=$3 imports dll characteristics flag flags
    imports=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p')
    for dll in $imports; do
        case "${dll,,}" in
            kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | ntdll.dll) ;;
            *) fail "zonefee.exe imports $dll" ;;
        esac
    done
    characteristics=$("$objdump" -p "$exe" | sed -n '/^DllCharacteristics/,/^SizeOfStackReserve/p')
    flags=(DYNAMIC_BASE NX_COMPAT)
    [ "$arch" = win32 ] || flags+=(HIGH_ENTROPY_VA)
    for flag in "${flags[@]}"; do
        grep -qw "$flag" <<<"$characteristics" || fail "zonefee.exe lacks $flag in its DllCharacteristics"
    done
}

# The version resource (type 16) and the manifest (type 24), carrying
# VERSION (in the texts; its numbers in the fixed part), the copyright line
# of LICENSE and the processor MANIFEST_ARCH.
# OBJDUMP is binutils' or LLVM's (llvm-objdump-N), whose llvm-readobj-N
# lists the resources.
check_exe_resources() {
    local objdump=$1 exe=$2 version=$3 manifest_arch=$4 resources type copyright field exe_strings
    local file_ms file_ls product_ms product_ls high low
    if [[ "$objdump" == llvm-objdump* ]]; then
        resources=$("${objdump/objdump/readobj}" --coff-resources "$exe" | sed -n 's/^ *Type: .*(ID \([0-9]*\)) \[$/\1/p')
        for type in 16 24; do
            grep -qx "$type" <<<"$resources" || fail "zonefee.exe has no resource of type $type"
        done
    else
        resources=$("$objdump" -p "$exe" | sed -n '/^The .rsrc Resource Directory/,$p')
        for type in 0x000010 0x000018; do
            grep -q "^[0-9a-f]*   Entry: ID: $type," <<<"$resources" || fail "zonefee.exe has no resource of type $type"
        done
    fi
    copyright=$(grep -m1 '^Copyright (c) ' LICENSE)
    [ "$(strings -el "$exe" | grep -x -A1 LegalCopyright | sed -n 2p)" = "$copyright" ] ||
        fail "zonefee.exe's LegalCopyright is not '$copyright'"
    for field in FileVersion ProductVersion; do
        grep -q -x -A1 "$field" <(strings -el "$exe") || fail "zonefee.exe has no $field"
        [ "$(strings -el "$exe" | grep -x -A1 "$field" | sed -n 2p)" = "$version" ] ||
            fail "zonefee.exe's $field is not $version"
    done
    # The four numbers of the fixed part (after its signature 0xfeef04bd):
    # the release's three and the commits since it.
    local count=0 words numbers fixed
    if [[ $version =~ \+git\.([0-9]+)\. ]]; then count=${BASH_REMATCH[1]}; fi
    # awk reads all of od's output, which grep -m1 would cut short.
    words=$(od -An -v -tx4 -w4 "$exe" |
        awk '$1 == "feef04bd" && !done { left = 6; done = 1 } left { printf "%s ", $1; left-- }')
    read -r _ _ file_ms file_ls product_ms product_ls <<<"$words"
    for fixed in "FILEVERSION ${file_ms:-0} ${file_ls:-0}" "PRODUCTVERSION ${product_ms:-0} ${product_ls:-0}"; do
        read -r field high low <<<"$fixed"
        numbers=$((0x$high >> 16)).$((0x$high & 0xffff)).$((0x$low >> 16)).$((0x$low & 0xffff))
        [ "$numbers" = "${version%%+*}.$count" ] || fail "zonefee.exe's $field is $numbers, not ${version%%+*}.$count"
    done
    # Read whole first: grep -q would stop the pipe early, and pipefail
    # would take strings' SIGPIPE for a missing match.
    exe_strings=$(strings "$exe")
    grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$exe_strings" ||
        fail "zonefee.exe's manifest does not ask for asInvoker"
    grep -q "processorArchitecture=\"$manifest_arch\"" <<<"$exe_strings" ||
        fail "zonefee.exe's manifest does not name $manifest_arch"
}
