# Makes the source tarball zonefee-VERSION.tar.gz and its .sha256 in
# OUTPUT_DIR from a commit of the git checkout SOURCE_DIR (the `dist`
# target of cmake/packaging.cmake):
#   cmake -D GIT=git -D SOURCE_DIR=... -D OUTPUT_DIR=... [-D COMMIT=...] -P cmake/dist.cmake
# COMMIT defaults to HEAD: what is committed, not the work tree. VERSION
# is that commit's (cmake/version.cmake), and the tarball holds it in
# .tarball-version, for a build outside git. git archive gives every file
# the commit's time, sorts them and makes root their owner (the modes 644
# and 755, whatever git's umask), and gzip -n leaves out the name and time
# of its own, so one commit gives the same bytes on every run.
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

# git archive takes the file's mode but gives it the commit's time, as it
# gives every file.
set(zonefee_version_dir ${OUTPUT_DIR}/${zonefee_name}.version)
file(REMOVE_RECURSE ${zonefee_version_dir})
file(WRITE ${zonefee_version_dir}/.tarball-version "${zonefee_version}\n")
file(CHMOD ${zonefee_version_dir}/.tarball-version PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(zonefee_tarball ${OUTPUT_DIR}/${zonefee_name}.tar.gz)
execute_process(
    COMMAND ${GIT} -C ${SOURCE_DIR} -c tar.umask=022 archive --format=tar --prefix=${zonefee_name}/
        --add-file=${zonefee_version_dir}/.tarball-version ${COMMIT}
    COMMAND gzip -9 -n
    OUTPUT_FILE ${zonefee_tarball}
    RESULTS_VARIABLE zonefee_statuses)
file(REMOVE_RECURSE ${zonefee_version_dir})
if(NOT zonefee_statuses STREQUAL "0;0")
    file(REMOVE ${zonefee_tarball})
    message(FATAL_ERROR "dist.cmake: git archive | gzip failed: ${zonefee_statuses}")
endif()
file(SHA256 ${zonefee_tarball} zonefee_sum)
file(WRITE ${zonefee_tarball}.sha256 "${zonefee_sum}  ${zonefee_name}.tar.gz\n")
message(STATUS "${zonefee_tarball}: ${zonefee_sum}")
