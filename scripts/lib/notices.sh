# shellcheck shell=bash
# What a package says of the other projects in its program, against what
# the program holds: sourced by the package checks (scripts/test-packages,
# test-recipes, test-linux-static, test-windows), which define fail or let
# a failing status end them. The program is linked once more from its
# build directory with the linker's map, and every archive member in the
# map that comes from outside the build is put down to its project: by the
# Debian package that holds the archive, or by the name of a library that
# Zig built. A library of no known project fails, and so does a project in
# the map that the package does not list, or one listed that the map lacks.

# The project of the archive $1 (a real path), with the version of its
# Debian package and that package's source where it has one:
# "NAME|VERSION|SOURCE (= VERSION)". Nothing for an archive of the build
# itself, under $2; status 1 for one of no known project.
project_of_archive() {
    local archive=$1 build=$2 owner package version="" source
    case "$archive" in "$build"/*) return 0 ;; esac
    owner=$(dpkg-query -S "$archive" 2>/dev/null | grep -v '^diversion by ' | head -n 1 || :)
    if [ -n "$owner" ]; then
        package=${owner%%: *}
        package=${package%%,*}
        version=$(dpkg-query -W -f='${Version}' "$package")
        source=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' "$package")
        version+="|$source"
        package=${package%%:*}
        case "$package/${archive##*/}" in
            libc6-dev*/*) echo "glibc|$version" ;;
            # Its libpthread.a is winpthreads too.
            mingw-w64-*-dev/libwinpthread.a | mingw-w64-*-dev/libpthread.a) echo "winpthreads|$version" ;;
            mingw-w64-*-dev/*) echo "mingw-w64 runtime|$version" ;;
            libstdc++-*-dev*/* | libgcc-*-dev*/* | g++-mingw-w64-*/* | gcc-mingw-w64-*/*)
                echo "GCC's runtime libraries|$version"
                ;;
            *) return 1 ;;
        esac
        return 0
    fi
    # Zig builds its libraries into its cache, one folder a build.
    case "$archive" in */zig/o/*) ;; *) return 1 ;; esac
    case "${archive##*/}" in
        libc.a) echo "musl|" ;;
        libc++.a | c++.lib) echo "libc++|" ;;
        libc++abi.a | c++abi.lib) echo "libc++abi|" ;;
        libunwind.a | unwind.lib) echo "libunwind|" ;;
        libcompiler_rt.a | compiler_rt.lib) echo "Zig's compiler_rt|" ;;
        # mingw32, mingwex, msvcrt-os, uuid, and the import libraries that
        # Zig makes from mingw-w64's lists of the system DLLs' functions.
        *.lib) echo "mingw-w64 runtime|" ;;
        *) return 1 ;;
    esac
}

# Links the program of build directory $1 once more, into a scratch file,
# and writes the linker's map to $2, where each archive member linked shows
# as ARCHIVE(MEMBER): GNU ld's -Map; Zig's lld prints its map for ELF. For
# Windows the link is run again through Zig's own lld-link, whose command
# Zig shows with -v: its map names no archives, but its -verbose lines
# "Loaded NAME(MEMBER)" do, by their file names, which the command's
# inputs give the paths of.
link_map() {
    local build=$1 map=$2 dir line words i output="" scratch zig_link=""
    dir=$build/dialogue
    [ -f "$dir/CMakeFiles/zonefee.dir/link.txt" ] || {
        echo "${0##*/}: '$build' holds no build of the program to link again" >&2
        return 1
    }
    scratch=$(mktemp -d)
    while IFS= read -r line; do
        read -r -a words <<<"$line"
        output=""
        for i in "${!words[@]}"; do
            [ "${words[$i]}" != -o ] || output=$((i + 1))
        done
        if [ -z "$output" ]; then
            (cd "$dir" && "${words[@]}") || return 1
            continue
        fi
        case "${words[$output]}" in *.exe) words[output]=$scratch/zonefee.exe ;; *) words[output]=$scratch/zonefee ;; esac
        case "${words[0]}" in
            */zig-tools/zig-c++)
                if [ "${words[$output]}" = "$scratch/zonefee.exe" ]; then
                    zig_link=$( (cd "$dir" && "${words[@]}" -v) 2>&1 >/dev/null | grep '^lld-link ' | tail -n 1) ||
                        return 1
                else
                    (cd "$dir" && "${words[@]}" -Wl,--print-map) >"$map" || return 1
                fi
                ;;
            *) (cd "$dir" && "${words[@]}" "-Wl,-Map=$map") || return 1 ;;
        esac
    done <"$dir/CMakeFiles/zonefee.dir/link.txt"
    if [ -n "$zig_link" ]; then
        local zig
        zig=$(sed -n "s/^'\([^']*\)' c++ .*/\1/p" "$build/zig-tools/zig-c++")
        read -r -a words <<<"$zig_link"
        (cd "$dir" && "$zig" lld-link "${words[@]:1}" -verbose) >"$scratch/verbose" 2>&1 || return 1
        printf '%s\n' "${words[@]:1}" | sed 's/^-WHOLEARCHIVE://' | grep -E '\.(a|lib)$' >"$scratch/inputs" || :
        awk 'NR == FNR { n = $0; sub(/.*\//, "", n); path[n] = $0; next }
            /^lld-link: Loaded / { split($3, part, "("); p = part[1] in path ? path[part[1]] : part[1]
                print p "(" substr($3, length(part[1]) + 2) }' "$scratch/inputs" "$scratch/verbose" >"$map"
    fi
    rm -rf "$scratch"
    [ -s "$map" ] || {
        echo "${0##*/}: the link of $build/zonefee wrote no map" >&2
        return 1
    }
}

# The projects that the program of build directory $1 holds, one
# "NAME|VERSION|SOURCE" a line, sorted; fails on an archive of no known
# project.
bundled_in_build() {
    local build=$1 map archive real project status=0 found=""
    build=$(readlink -f "$build")
    map=$(mktemp)
    link_map "$build" "$map" || return 1
    while IFS= read -r archive; do
        real=$(cd "$build/dialogue" && readlink -f -- "$archive")
        if project=$(project_of_archive "$real" "$build"); then
            [ -z "$project" ] || found+=$project$'\n'
        else
            echo "${0##*/}: $build/zonefee holds code of $real, of no project that the notices know" >&2
            status=1
        fi
    done < <(grep -oE '[^][ ()'\''"]+\.(a|lib)\([^)]+\)' "$map" | sed 's/(.*//' | sort -u)
    rm -f "$map"
    printf '%s' "$found" | sort -u
    return "$status"
}

# check_bundled BUILD FILE [LABEL]: the list of bundled projects in FILE (a
# notices file, or a Debian copyright file, whose lines are indented by
# one) names what the program of build directory BUILD holds, each with
# its version where its Debian package tells it, and carries each one's
# notice. LABEL names the package in the lines printed. Sets
# bundled_sources to the Debian source packages of what it holds, as
# Built-Using names them, sorted, one a line.
bundled_sources=""
check_bundled() {
    local build=$1 file=$2 label=${3:-$2} text held listed name version entry zig_dir="" status=0
    text=$(tr -d '\r' <"$file")
    # Zig's notices are named by their path in its folder.
    if [ -f "$build/zig-tools/zig-c++" ]; then
        zig_dir=$(dirname "$(sed -n "s/^'\([^']*\)' c++ .*/\1/p" "$build/zig-tools/zig-c++")")
    fi
    held=$(bundled_in_build "$build") || return 1
    # shellcheck disable=SC2034 # for the caller
    bundled_sources=$(cut -d '|' -f 3 <<<"$held" | sed '/^$/d' | sort -u)
    listed=$(sed -n 's/^ \{0,1\}- \(.*\) | \(.*\) | \(.*\)$/\1|\2/p' <<<"$text" | sort -u)
    if ! diff <(cut -d '|' -f 1 <<<"$held" | sed '/^$/d') <(cut -d '|' -f 1 <<<"$listed" | sed '/^$/d'); then
        echo "${0##*/}: $label does not list what $build/zonefee holds (< held, > listed)" >&2
        return 1
    fi
    if [ -z "$listed" ]; then
        grep -q '^ \{0,1\}- none: ' <<<"$text" || {
            echo "${0##*/}: $label lists no project and does not say that there is none" >&2
            return 1
        }
        echo "$label: bundles none"
        return 0
    fi
    while IFS='|' read -r name version _; do
        [ -z "$version" ] || grep -qxF "$name|$version" <<<"$listed" || {
            echo "${0##*/}: $label gives $name another version than $version, which the toolchain has" >&2
            status=1
        }
    done <<<"$held"
    while IFS='|' read -r name version; do
        entry=$(grep -m 1 -F -- "- $name | $version | " <<<"$text" | sed 's/^ *- //')
        echo "$label: bundles $entry"
        check_notice "$text" "$name" "$version" "$label" "$zig_dir" || status=1
    done <<<"$listed"
    return "$status"
}

# The notice of project $2 at version $3 in the text $1 of package $4: the
# file that its heading names, whole, Zig's in its folder $5. A
# notices file has "==== NAME VERSION: WHERE" over each; a Debian copyright
# file a licence paragraph that opens with the same line, indented, whose
# empty lines are " .".
check_notice() {
    local text=$1 name=$2 version=$3 label=$4 zig_dir=$5 heading source body
    heading=$(grep -m 1 -F -e "==== $name $version: " -e " $name $version: " <<<"$text") || {
        echo "${0##*/}: $label has no notice of $name $version" >&2
        return 1
    }
    source=${heading#*: }
    case "$source" in
        "Debian's "*) source=${source##*, } ;;
        *" of Zig "*) source=$zig_dir/${source%% of Zig *} ;;
    esac
    [ -f "$source" ] || {
        echo "${0##*/}: $label names $source as the notice of $name, which is no file here" >&2
        return 1
    }
    if [[ "$heading" == "==== "* ]]; then
        body=$(awk -v heading="$heading" '$0 == heading { on = 1; getline; next } on && /^==== / { exit } on' <<<"$text")
    else
        body=$(awk -v heading="$heading" '$0 == heading { on = 1; getline; next } on && /^([^ ]|$)/ { exit } on' <<<"$text" |
            sed 's/^ //; s/^\.$//')
    fi
    # Alike but for the blanks that end lines, and empty lines at the end.
    if ! diff <(printf '%s\n' "$(sed 's/[[:space:]]*$//' "$source")") \
        <(printf '%s\n' "$(printf '%s\n' "$body" | sed 's/[[:space:]]*$//')") >/dev/null; then
        echo "${0##*/}: the notice of $name in $label is not $source" >&2
        return 1
    fi
}
