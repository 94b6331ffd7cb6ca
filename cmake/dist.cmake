# Makes the source tarball zonefee-VERSION.tar.gz and its .sha256 in
# OUTPUT_DIR from a commit of the git checkout SOURCE_DIR (the `dist`
# target of cmake/packaging.cmake):
#   cmake -D GIT=git -D SOURCE_DIR=... -D OUTPUT_DIR=... [-D COMMIT=...] -P cmake/dist.cmake
# COMMIT defaults to HEAD: what is committed, not the work tree. VERSION
# is that commit's (cmake/version.cmake), and the tarball holds it in
# .tarball-version, for a build outside git. git archive gives every file
# the commit's time, sorts them and makes root their owner (the modes 644
# and 755, whatever git's umask), and gzip -n leaves out the name and time
# of its own, so one commit gives the same bytes on every run. Beside the
# files, zonefee-VERSION/zonefee.spdx is the SPDX document of them that
# `reuse spdx` writes (Debian's reuse), dated and named after the commit
# rather than the run.
foreach(zonefee_variable GIT SOURCE_DIR OUTPUT_DIR)
    if(NOT ${zonefee_variable})
        message(FATAL_ERROR "dist.cmake: ${zonefee_variable} is not set")
    endif()
endforeach()
if(NOT COMMIT)
    set(COMMIT HEAD)
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --verify --quiet "${COMMIT}^{commit}"
    OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE zonefee_git_status)
if(NOT zonefee_git_status EQUAL 0)
    message(FATAL_ERROR "dist.cmake: ${SOURCE_DIR} is no git checkout with a commit ${COMMIT}; "
                        "the tarball is made from one")
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
    OUTPUT_VARIABLE zonefee_changes)
if(COMMIT STREQUAL "HEAD" AND zonefee_changes)
    message(WARNING "dist.cmake: the work tree has changes that are not committed; the tarball leaves them out")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/version.cmake)
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} show ${COMMIT}:CMakeLists.txt
    OUTPUT_VARIABLE zonefee_lists COMMAND_ERROR_IS_FATAL ANY)
zonefee_project_version(zonefee_base "${zonefee_lists}")
zonefee_version(zonefee_version ${zonefee_base} ${SOURCE_DIR} ${GIT} ${COMMIT})
set(zonefee_name zonefee-${zonefee_version})

find_program(ZONEFEE_REUSE reuse)
if(NOT ZONEFEE_REUSE)
    message(FATAL_ERROR "dist.cmake: reuse (Debian's package reuse) is needed for the tarball's SPDX document")
endif()

# The SPDX document of the commit's files: reuse reads them unpacked, in a
# folder that no git checkout around it claims (which would hide them as
# ignored files).
set(zonefee_spdx_top ${OUTPUT_DIR}/${zonefee_name}.spdx-tree)
set(zonefee_spdx ${zonefee_spdx_top}/zonefee.spdx)
file(REMOVE_RECURSE ${zonefee_spdx_top})
file(MAKE_DIRECTORY ${zonefee_spdx_top})
execute_process(
    COMMAND ${GIT} -C ${SOURCE_DIR} archive --format=tar --prefix=${zonefee_name}/ --output=${zonefee_spdx_top}/files.tar
        ${COMMIT}
    RESULT_VARIABLE zonefee_status)
if(zonefee_status EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf files.tar
        WORKING_DIRECTORY ${zonefee_spdx_top} RESULT_VARIABLE zonefee_status)
endif()
if(NOT zonefee_status EQUAL 0)
    message(FATAL_ERROR "dist.cmake: the files of ${COMMIT} could not be unpacked for reuse: ${zonefee_status}")
endif()
# The version for a build outside git, which the document lists too. git
# archive takes an added file's mode but gives it the commit's time, as it
# gives every file.
set(zonefee_version_file ${zonefee_spdx_top}/${zonefee_name}/.tarball-version)
file(WRITE ${zonefee_version_file} "${zonefee_version}\n")
file(CHMOD ${zonefee_version_file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env GIT_CEILING_DIRECTORIES=${zonefee_spdx_top}
        ${ZONEFEE_REUSE} --root ${zonefee_spdx_top}/${zonefee_name} spdx --output ${zonefee_spdx}
    RESULT_VARIABLE zonefee_status ERROR_VARIABLE zonefee_complaints)
# It warns that it finds no git there, which is the point.
if(NOT zonefee_status EQUAL 0)
    message(FATAL_ERROR "dist.cmake: reuse spdx failed with status ${zonefee_status}:\n${zonefee_complaints}")
endif()
# reuse stamps the time of the run and a random namespace: the commit's
# time and a namespace of its own instead.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
        ${GIT} -C ${SOURCE_DIR} show -s --format=%cd|%H --date=format-local:%Y-%m-%dT%H:%M:%SZ ${COMMIT}
    OUTPUT_VARIABLE zonefee_commit OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REPLACE "|" ";" zonefee_commit "${zonefee_commit}")
list(GET zonefee_commit 0 zonefee_commit_time)
list(GET zonefee_commit 1 zonefee_commit_id)
string(UUID zonefee_namespace NAMESPACE 3B0D8E52-7A41-4C9F-B6E3-2F58C1A4D907
    NAME "${zonefee_name} ${zonefee_commit_id}" TYPE SHA1)
file(READ ${zonefee_spdx} zonefee_document)
string(REGEX REPLACE "\nCreated: [^\n]*" "\nCreated: ${zonefee_commit_time}" zonefee_document "${zonefee_document}")
string(REGEX REPLACE "\nDocumentNamespace: ([^\n]*-v2\\.1-)[^\n]*" "\nDocumentNamespace: \\1${zonefee_namespace}"
    zonefee_document "${zonefee_document}")
file(WRITE ${zonefee_spdx} "${zonefee_document}")
file(CHMOD ${zonefee_spdx} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(zonefee_tarball ${OUTPUT_DIR}/${zonefee_name}.tar.gz)
execute_process(
    COMMAND ${GIT} -C ${SOURCE_DIR} -c tar.umask=022 archive --format=tar --prefix=${zonefee_name}/
        --add-file=${zonefee_version_file} --add-file=${zonefee_spdx} ${COMMIT}
    COMMAND gzip -9 -n
    OUTPUT_FILE ${zonefee_tarball}
    RESULTS_VARIABLE zonefee_statuses)
file(REMOVE_RECURSE ${zonefee_spdx_top})
if(NOT zonefee_statuses STREQUAL "0;0")
    file(REMOVE ${zonefee_tarball})
    message(FATAL_ERROR "dist.cmake: git archive | gzip failed: ${zonefee_statuses}")
endif()
file(SHA256 ${zonefee_tarball} zonefee_sum)
file(WRITE ${zonefee_tarball}.sha256 "${zonefee_sum}  ${zonefee_name}.tar.gz\n")
message(STATUS "${zonefee_tarball}: ${zonefee_sum}")
