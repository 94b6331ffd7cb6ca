# Static aarch64 Linux build, tested under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/static-linux-cross.cmake)
