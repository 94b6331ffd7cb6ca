# Static Linux programs with Zig's musl and libc++, which run on any Linux
# of the architecture, whatever its C library:
#   cmake -S . -B build-linux-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/zig-linux.cmake \
#       -DZONEFEE_ZIG_TARGET=aarch64-linux-musl
# Zig links musl programs statically by itself. Release is stripped at the
# link, as the archive ships it (cmake/packaging.cmake).
set(CMAKE_SYSTEM_NAME Linux)
set(zonefee_zig_targets x86_64-linux-musl aarch64-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/zig-common.cmake)
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT -s)
