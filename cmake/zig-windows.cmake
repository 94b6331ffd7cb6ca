# Windows on ARM64 with Zig's clang, libc++ and mingw-w64 (Zig 0.11 has no
# resource compiler: Debian's llvm-windres-16, over Zig's Windows headers):
#   cmake -S . -B build-winarm64 -DCMAKE_TOOLCHAIN_FILE=cmake/zig-windows.cmake
# The tests run under arm64 Wine (scripts/test-windows-arm64), named with
# -DCMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Windows)
set(zonefee_zig_targets aarch64-windows-gnu)
# Zig's linker stamps the link time into every program's header and takes
# no --no-insert-timestamp: cleared after each link, so that two builds of
# one commit give the same bytes.
set(zonefee_zig_after_link ${CMAKE_CURRENT_LIST_DIR}/clear-pe-timestamp.sh)
include(${CMAKE_CURRENT_LIST_DIR}/zig-common.cmake)

find_program(CMAKE_RC_COMPILER NAMES llvm-windres-16 llvm-windres)
string(REPLACE "-windows-gnu" "-w64-mingw32" zonefee_rc_target ${ZONEFEE_ZIG_TARGET})
set(CMAKE_RC_FLAGS_INIT "--target=${zonefee_rc_target} -I${zonefee_zig_lib}/libc/include/any-windows-any")
