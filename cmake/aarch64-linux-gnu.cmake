# Cross build for 64-bit ARM Linux with Debian's cross compilers (g++-aarch64-linux-gnu),
# its executables run under qemu-user (qemu-aarch64):
#   cmake -S . -B build-aarch64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# CTest, gtest_discover_tests and the tests that start an executable themselves run every
# aarch64 program through CMAKE_CROSSCOMPILING_EMULATOR. Target libraries come from the
# cross compiler's own root (/usr/aarch64-linux-gnu) and from Debian's multiarch folders
# (packages of architecture arm64, such as libbenchmark-dev:arm64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# -L: the dynamic loader and the C and C++ libraries of the target, where the cross
# compiler's packages put them.
find_program(DEFSLICE_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${DEFSLICE_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)

# Programs (compilers, tools) are the build machine's; libraries, headers and CMake
# packages only the target's: its own root, or the host's /usr, where only the
# aarch64-linux-gnu folders hold target libraries and packages.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
