# Builds the .msi: `cmake -D WIXL=... -D ARCH=x64|x86 -D OUTPUT=NAME
# -D WXS=FILE -D PROGRAM=... -D README=... -D LICENSE=... -D NOTICES=...
# -P wixl.cmake`, run where the four files are (wixl takes them only by
# relative paths).
# The size that Add/Remove Programs shows is that of the files installed,
# known only once the program is built.
foreach(zonefee_variable WIXL ARCH OUTPUT WXS PROGRAM README LICENSE NOTICES)
    if(NOT DEFINED ${zonefee_variable})
        message(FATAL_ERROR "wixl.cmake: ${zonefee_variable} is not set")
    endif()
endforeach()

set(zonefee_bytes 0)
foreach(zonefee_file ${PROGRAM} ${README} ${LICENSE} ${NOTICES})
    file(SIZE ${zonefee_file} zonefee_file_bytes)
    math(EXPR zonefee_bytes "${zonefee_bytes} + ${zonefee_file_bytes}")
endforeach()
math(EXPR zonefee_kilobytes "(${zonefee_bytes} + 1023) / 1024")

execute_process(
    COMMAND ${WIXL} --arch ${ARCH} --output ${OUTPUT}
        --define Program=${PROGRAM} --define Readme=${README} --define License=${LICENSE}
        --define Notices=${NOTICES}
        --define SizeInKilobytes=${zonefee_kilobytes}
        ${WXS}
    RESULT_VARIABLE zonefee_status
    ERROR_VARIABLE zonefee_complaints)
# wixl exits 0 after a failed assertion or an attribute it does not know,
# with the table row or the setting silently left out.
if(NOT zonefee_status EQUAL 0 OR NOT zonefee_complaints STREQUAL "")
    file(REMOVE ${OUTPUT})
    message(FATAL_ERROR "wixl (status ${zonefee_status}):\n${zonefee_complaints}")
endif()
