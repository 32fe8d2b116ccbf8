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

# qemu's -L names the root in which the programs find their dynamic loader and libraries.
# A program must run with the loader and the C library of one build: with Debian's arm64
# C library installed (multiarch, libc6:arm64, which the arm64 GoogleTest and Google
# Benchmark packages bring), the loader of the cross compiler's root would find that
# library first, so the programs run in the machine's own root; otherwise in the cross
# compiler's (/usr/aarch64-linux-gnu).
find_program(DEFSLICE_QEMU_AARCH64 qemu-aarch64 REQUIRED)
if(EXISTS /lib/ld-linux-aarch64.so.1)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DEFSLICE_QEMU_AARCH64} -L /)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DEFSLICE_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
endif()

# Programs (compilers, tools) are the build machine's; libraries, headers and CMake
# packages only the target's: its own root, or the host's /usr, where only the
# aarch64-linux-gnu folders hold target libraries and packages.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
