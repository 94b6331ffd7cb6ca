# The version that a build carries and that its packages and the source
# tarball are named after. The release is the commit that sets the version
# in project() and its date (ZONEFEE_RELEASE_DATE and _DAY): a build of it
# carries project()'s version, and a build of a commit COUNT commits later
# VERSION+git.COUNT.COMMIT, COMMIT the first 12 digits of that commit's
# name, so that two commits never make packages of one name. Every format
# takes it: Debian and RPM versions and Arch's pkgver allow the + and the
# dots, and sort it after VERSION and before the next release.
#
# The version comes from git when the source directory is the top of a git
# checkout; else from the file .tarball-version, which cmake/dist.cmake
# writes into the tarball; else it is project()'s.
#
# Included by cmake/packaging.cmake and cmake/dist.cmake, and run on its
# own it prints the version of commit COMMIT (HEAD by default):
#   cmake -D SOURCE_DIR=... [-D COMMIT=...] [-D GIT=git] -P cmake/version.cmake

# The lines whose change makes a commit a release: project()'s version and
# the release date beside it.
set(zonefee_release_lines "^    VERSION [0-9]|^set\\(ZONEFEE_RELEASE_(DATE|DAY) ")

# Sets OUTPUT to the version in project() of the text of a CMakeLists.txt.
function(zonefee_project_version output text)
    if(NOT text MATCHES "project\\(zonefee[ \t\r\n]+VERSION ([0-9]+\\.[0-9]+\\.[0-9]+)")
        message(FATAL_ERROR "version.cmake: no project(zonefee VERSION ...) in CMakeLists.txt")
    endif()
    set(${output} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# Sets OUTPUT to TRUE when SOURCE_DIR is the top of a git checkout, not a
# folder inside one (a tarball unpacked in a packager's git tree).
function(zonefee_is_git_top output git source_dir)
    set(${output} FALSE PARENT_SCOPE)
    if(NOT git)
        return()
    endif()
    execute_process(COMMAND ${git} -C ${source_dir} rev-parse --show-toplevel
        OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        return()
    endif()
    file(REAL_PATH ${top} top)
    file(REAL_PATH ${source_dir} source_dir)
    if(top STREQUAL source_dir)
        set(${output} TRUE PARENT_SCOPE)
    endif()
endfunction()

# zonefee_version(OUTPUT BASE SOURCE_DIR GIT COMMIT): the version of COMMIT
# (HEAD, or any commit in git), whose project() says BASE.
function(zonefee_version output base source_dir git commit)
    zonefee_is_git_top(in_git "${git}" ${source_dir})
    if(in_git)
        execute_process(COMMAND ${git} -C ${source_dir} rev-parse --verify --quiet "${commit}^{commit}"
            OUTPUT_VARIABLE hash OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "version.cmake: ${source_dir} has no commit ${commit}")
        endif()
        execute_process(COMMAND ${git} -C ${source_dir} log -1 --format=%H "-G${zonefee_release_lines}"
                ${hash} -- CMakeLists.txt
            OUTPUT_VARIABLE release OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        if(release STREQUAL hash)
            set(version ${base})
        else()
            # No release in the history: every commit counts.
            if(release)
                set(range ${release}..${hash})
            else()
                set(range ${hash})
            endif()
            execute_process(COMMAND ${git} -C ${source_dir} rev-list --count ${range}
                OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
            # A fixed length, not git's shortest unique one, which grows
            # with the repository: every clone names a commit alike.
            string(SUBSTRING ${hash} 0 12 short)
            set(version ${base}+git.${count}.${short})
        endif()
    elseif(EXISTS ${source_dir}/.tarball-version)
        file(STRINGS ${source_dir}/.tarball-version version LIMIT_COUNT 1)
        string(REGEX REPLACE "\\+.*" "" version_base "${version}")
        if(NOT version_base STREQUAL base)
            message(FATAL_ERROR "version.cmake: .tarball-version says ${version}, "
                                "but CMakeLists.txt's project() says ${base}")
        endif()
    else()
        if(EXISTS ${source_dir}/.git)
            message(WARNING "version.cmake: ${source_dir} is a git checkout that git cannot read here; "
                            "the version is project()'s, ${base}, whatever the commit")
        endif()
        set(version ${base})
    endif()
    set(${output} ${version} PARENT_SCOPE)
endfunction()

# Makes the configure run again when the checkout's HEAD moves (a commit,
# a checkout, a reset), so that the build's version stays that of its
# commit. The reflog changes with each; the branch's own file and HEAD
# where there is no reflog.
function(zonefee_watch_checkout git source_dir)
    zonefee_is_git_top(in_git "${git}" ${source_dir})
    if(NOT in_git)
        return()
    endif()
    set(paths HEAD logs/HEAD packed-refs)
    execute_process(COMMAND ${git} -C ${source_dir} symbolic-ref -q HEAD
        OUTPUT_VARIABLE branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(branch)
        list(APPEND paths ${branch})
    endif()
    foreach(path IN LISTS paths)
        execute_process(COMMAND ${git} -C ${source_dir} rev-parse --git-path ${path}
            OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE)
        get_filename_component(file "${file}" ABSOLUTE BASE_DIR ${source_dir})
        # A missing file would make every build configure again.
        if(EXISTS "${file}")
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
        endif()
    endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT SOURCE_DIR)
        message(FATAL_ERROR "version.cmake: SOURCE_DIR is not set")
    endif()
    if(NOT GIT)
        find_program(GIT git)
    endif()
    if(NOT COMMIT)
        set(COMMIT HEAD)
    endif()
    # project() of that commit, which may not be the work tree's.
    zonefee_is_git_top(zonefee_in_git "${GIT}" ${SOURCE_DIR})
    if(zonefee_in_git)
        execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} show ${COMMIT}:CMakeLists.txt
            OUTPUT_VARIABLE zonefee_lists COMMAND_ERROR_IS_FATAL ANY)
    else()
        file(READ ${SOURCE_DIR}/CMakeLists.txt zonefee_lists)
    endif()
    zonefee_project_version(zonefee_base "${zonefee_lists}")
    zonefee_version(zonefee_printed ${zonefee_base} ${SOURCE_DIR} "${GIT}" ${COMMIT})
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${zonefee_printed})
endif()
