# shellcheck shell=bash
# The .msi under Wine, for scripts/test-windows, which sources this file,
# defines fail and has set up the prefix ($WINEPREFIX, of $WINEARCH) and
# its loader ($wine).
# shellcheck disable=SC2154 # wine comes from the driver

uninstall_keys=(
    'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
    'HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall'
)

# msiexec ACTION PACKAGE [STATUS]: runs without a user interface and must
# end with STATUS (0 by default). Wine gives Windows' status modulo 256:
# 1603, an installation that failed, is 67.
msiexec() {
    local action=$1 package=$2 expected=${3:-0} file status=0
    file=$("$wine" winepath -w "$package" 2>/dev/null | tr -d '\r')
    # No menu entries of the Linux desktop for the shortcut.
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d" "$wine" msiexec "$action" "$file" /qn || status=$?
    [ "$status" -eq "$expected" ] || fail "msiexec $action ${package##*/} ended with status $status, not $expected"
}

msi_property() {
    msiinfo export "$1" Property | tr -d '\r' | sed -n "s/^$2\t//p"
}

# The products in Add/Remove Programs, of either width.
installed_products() {
    local key
    for key in "${uninstall_keys[@]}"; do
        "$wine" reg query "$key" 2>/dev/null | tr -d '\r' | grep -o '{[0-9A-F-]*}$' || true
    done
}

# What an installation adds to the registry, and must not leave behind:
# the entries of Add/Remove Programs, the Installer's records of the
# product, its components and its upgrade code (keys named by a GUID,
# packed or not; the folders that hold them stay), and any key of the
# program's own.
installer_records() {
    local key
    for key in "${uninstall_keys[@]}" 'HKLM\Software\Classes\Installer' \
        'HKLM\Software\Microsoft\Windows\CurrentVersion\Installer\UserData'; do
        "$wine" reg query "$key" /s 2>/dev/null | tr -d '\r' |
            grep -E '^HKEY.*\\([0-9A-F]{32}|\{[0-9A-F-]{36}\})(\\|$)' || true
    done
    for key in 'HKLM\Software\zonefee' 'HKLM\Software\Wow6432Node\zonefee' 'HKCU\Software\zonefee'; do
        if "$wine" reg query "$key" >/dev/null 2>&1; then echo "$key"; fi
    done
}

# The form in which the Installer's keys carry a GUID: the first three
# groups reversed, every byte of the last two with its digits swapped.
packed_guid() {
    local digits=${1//[\{\}-]/} packed="" i
    for ((i = 7; i >= 0; i--)); do packed+=${digits:i:1}; done
    for ((i = 11; i >= 8; i--)); do packed+=${digits:i:1}; done
    for ((i = 15; i >= 12; i--)); do packed+=${digits:i:1}; done
    for ((i = 16; i < 32; i += 2)); do packed+=${digits:i+1:1}${digits:i:1}; done
    echo "$packed"
}

shortcuts() {
    find "$WINEPREFIX/drive_c" -iname 'zonefee*.lnk'
}

# The folder that a package of ARCH installs into, as Windows names it: a
# 32-bit program goes into Program Files (x86) on 64-bit Windows.
program_folder() {
    if [ "$1" = win32 ] && [ "$WINEARCH" = win64 ]; then
        echo 'C:\Program Files (x86)\zonefee'
    else
        echo 'C:\Program Files\zonefee'
    fi
}

unix_path() {
    local path=${1#C:\\}
    echo "$WINEPREFIX/drive_c/${path//\\//}"
}

# check_installed PACKAGE EXE ARCH: PACKAGE, of ARCH, is the one product
# installed, with the files that the install rules of EXE's build give
# (EXE among them), one shortcut that starts it, and its size, folder and
# icon in Add/Remove Programs.
check_installed() {
    local package=$1 exe=$2 arch=$3 folder unix_folder rules file files bytes=0 code records size entry value
    folder=$(program_folder "$arch")
    unix_folder=$(unix_path "$folder")
    # What the .zip holds too: the .msi's template must follow the rules.
    rules=$(mktemp -d)
    cmake --install "$(dirname "$exe")" --prefix "$rules" >/dev/null
    files=$(cd "$rules" && find . -type f | sed 's|^\./||' | sort)
    [ "$(cd "$unix_folder" && find . -type f | sed 's|^\./||' | sort)" = "$files" ] ||
        fail "${package##*/} installs other files than the install rules (< rules, > installed):"$'\n'"$(
            diff <(echo "$files") <(cd "$unix_folder" && find . -type f | sed 's|^\./||' | sort))"
    for file in $files; do
        cmp -s "$unix_folder/$file" "$rules/$file" || fail "${package##*/} installed another $file than the rules"
        bytes=$((bytes + $(stat -c %s "$unix_folder/$file")))
    done
    rm -rf "$rules"
    cmp -s "$unix_folder/zonefee.exe" "$exe" || fail "${package##*/} installed another zonefee.exe"
    [ "$(find "$WINEPREFIX"/drive_c/Program\ Files* -maxdepth 1 -iname zonefee)" = "$unix_folder" ] ||
        fail "zonefee folders in Program Files are not only $folder:"$'\n'"$(find "$WINEPREFIX"/drive_c/Program\ Files* -maxdepth 1 -iname zonefee)"
    [ "$(shortcuts | wc -l)" -eq 1 ] || fail "not one Start menu shortcut:"$'\n'"$(shortcuts)"
    # The link's target path, kept in the local code page.
    grep -qxF "$folder\\zonefee.exe" <<<"$(strings -a "$(shortcuts)")" ||
        fail "the shortcut does not start $folder\\zonefee.exe"
    code=$(msi_property "$package" ProductCode)
    [ "$(installed_products)" = "$code" ] || fail "installed are '$(installed_products)', not $code"
    # Else check_removed would look where nothing is. Read whole first:
    # grep -q would stop the pipe early, and pipefail would take that for
    # a failure.
    records=$(installer_records)
    grep -q "$(packed_guid "$code")" <<<"$records" ||
        fail "the Installer's records of $code are not among those checked on removal"
    # In kilobytes, rounded up.
    size=$(uninstall_value "$code" EstimatedSize)
    [ "$((size))" -eq $(((bytes + 1023) / 1024)) ] ||
        fail "Add/Remove Programs gives ${package##*/} an EstimatedSize of '$size', not $(((bytes + 1023) / 1024)) KB"
    # The folder, and the program for the entry's icon.
    for entry in "InstallLocation=$folder\\" "DisplayIcon=$folder\\zonefee.exe"; do
        value=$(uninstall_value "$code" "${entry%%=*}")
        [ "$value" = "${entry#*=}" ] ||
            fail "Add/Remove Programs gives ${package##*/} the ${entry%%=*} '$value', not '${entry#*=}'"
    done
    echo "installed ${package##*/}: $code, $folder with ${files//$'\n'/ }, its shortcut," \
        "EstimatedSize $((size)) KB, InstallLocation, DisplayIcon"
}

# uninstall_value CODE NAME: the value NAME of product CODE's entry in
# Add/Remove Programs, in the view of either width; empty if none.
uninstall_value() {
    local key value=""
    for key in "${uninstall_keys[@]}"; do
        value=$("$wine" reg query "$key\\$1" /v "$2" 2>/dev/null | tr -d '\r' |
            sed -n "s/^ *$2 *REG_[A-Z_]* *//p" || true)
        [ -z "$value" ] || break
    done
    echo "$value"
}

# check_shortcut_table PACKAGE: the package puts its shortcut into the
# Programs menu of all users, which is ProgramMenuFolder in a per-machine
# installation (ALLUSERS=1). That the shortcut lands in the user's own
# Start menu under Wine (check_installed finds it there) is Wine's doing:
# its install log shows ALLUSERS = 1 and ProgramMenuFolder resolved to
# C:\users\NAME\AppData\Roaming\Microsoft\Windows\Start Menu\Programs.
check_shortcut_table() {
    local package=$1 directory
    [ "$(msi_property "$package" ALLUSERS)" = 1 ] || fail "${package##*/} is no per-machine package (ALLUSERS)"
    directory=$(msiinfo export "$package" Shortcut | tr -d '\r' | awk -F '\t' 'NR > 3 { print $2 }')
    [ "$directory" = ProgramMenuFolder ] ||
        fail "${package##*/} puts its shortcut into '$directory', not ProgramMenuFolder"
    echo "${package##*/}: per-machine (ALLUSERS=1), its shortcut in ProgramMenuFolder"
}

# check_removed RECORDS: no file of the program left, and the registry's
# installer records as RECORDS, from before the first installation.
check_removed() {
    local left
    left=$(find "$WINEPREFIX/drive_c" -iname '*zonefee*' -not -path "$WINEPREFIX/drive_c/windows/*")
    [ -z "$left" ] || fail "removal left behind:"$'\n'"$left"
    left=$(installer_records)
    [ "$left" = "$1" ] || fail "removal left in the registry:"$'\n'"$(diff <(echo "$1") - <<<"$left")"
    echo "removed: no file, shortcut, product or registry key left"
}

# newer_package PACKAGE BUILD MSI_ARCH: the next release of PACKAGE, built
# in BUILD from its source with a higher version and its own product
# code; sets newer_msi to it.
newer_package() {
    local package=$1 build=$2 msi_arch=$3 source=$PWD version next
    version=$(msi_property "$package" ProductVersion)
    # The package's upgrade rows end below the next patch level.
    next=${version%.*}.$((${version##*.} + 1))
    newer_msi=${package/$version/99.0.0}
    sed -e "s/ Version=\"$version\"/ Version=\"99.0.0\"/" -e "s/imum=\"$next\"/imum=\"99.0.1\"/g" \
        -e 's/<Product Id="[^"]*"/<Product Id="6F1C2A9E-3B7D-4E58-9A0B-99000000000A"/' \
        "$build"/packaging/zonefee.wxs >"$build"/packaging/zonefee-newer.wxs
    (cd "$build" && cmake -D WIXL=wixl -D ARCH="$msi_arch" -D OUTPUT="${newer_msi##*/}" \
        -D WXS=packaging/zonefee-newer.wxs -D PROGRAM=zonefee.exe \
        -D README=packaging/README.txt -D LICENSE=packaging/LICENSE.txt -D NOTICES=packaging/NOTICES.txt \
        -P "$source"/cmake/wixl.cmake)
}
