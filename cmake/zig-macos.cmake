# macOS on Apple silicon or Intel with Zig's clang, libc++ and macOS
# headers and libraries, which need no Apple SDK:
#   cmake -S . -B build-macos-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/zig-macos.cmake \
#       -DZONEFEE_ZIG_TARGET=aarch64-macos-none
# Compiled and linked here, never run: nothing here runs a Mach-O program.
set(CMAKE_SYSTEM_NAME Darwin)
set(zonefee_zig_targets aarch64-macos-none x86_64-macos-none)
include(${CMAKE_CURRENT_LIST_DIR}/zig-common.cmake)
# Zig is the SDK: no sysroot of Apple's to look for.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "")
# CMake asks for Apple's tool to rewrite library paths; LLVM's is the same.
find_program(CMAKE_INSTALL_NAME_TOOL NAMES llvm-install-name-tool-16 llvm-install-name-tool install_name_tool)
