# Static s390x (big-endian) Linux build, tested under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/static-linux-cross.cmake)
