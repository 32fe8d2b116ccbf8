#!/usr/bin/env bash
# The 64-bit ARM build: cross-builds everything for aarch64-linux-gnu with Debian's cross
# compilers and the toolchain file cmake/aarch64-linux-gnu.cmake (in build-aarch64), and
# runs the test suite under qemu-aarch64, through which CTest and the tests start every
# aarch64 program:
#   bash scripts/cross-test.sh [CTEST_ARGUMENTS...]     (for example -R '^cli\.' for a subset)
# When run as root it installs what is missing: the cross compilers, qemu-user, and
# GoogleTest and Google Benchmark for arm64 from Debian's multiarch packages. Where those
# cannot be had, the build compiles GoogleTest from the sources Debian ships (package
# googletest) and leaves the benchmarks out.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
defslice_setup cross-test tool companions tests map
cross_need=()
command -v aarch64-linux-gnu-g++ >/dev/null 2>&1 || cross_need+=(g++-aarch64-linux-gnu)
command -v qemu-aarch64 >/dev/null 2>&1 || cross_need+=(qemu-user)
[ -e /usr/src/googletest/CMakeLists.txt ] || cross_need+=(googletest)
defslice_install cross-test "${cross_need[@]}"

arm64_need=()
[ -e /usr/lib/aarch64-linux-gnu/cmake/GTest/GTestConfig.cmake ] || arm64_need+=(libgtest-dev:arm64)
[ -e /usr/lib/aarch64-linux-gnu/cmake/benchmark/benchmarkConfig.cmake ] || arm64_need+=(libbenchmark-dev:arm64)
if [ ${#arm64_need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "cross-test: installing ${arm64_need[*]}" >&2
    dpkg --print-foreign-architectures | grep -qx arm64 || dpkg --add-architecture arm64
    if ! { apt-get update -qq >/dev/null &&
           DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${arm64_need[@]}" >/dev/null; }; then
      echo "cross-test: could not install ${arm64_need[*]}: GoogleTest is built from its sources, the benchmarks are left out" >&2
    fi
  else
    echo "cross-test: without ${arm64_need[*]}, GoogleTest is built from its sources and the benchmarks are left out" >&2
  fi
fi

cross_build=${DEFSLICE_CROSS_BUILD_DIR:-$defslice_root/build-aarch64}
cmake -S "$defslice_root" -B "$cross_build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$defslice_root/cmake/aarch64-linux-gnu.cmake" -DDEFSLICE_WERROR="${DEFSLICE_WERROR:-OFF}" >/dev/null
cmake --build "$cross_build"
ctest --test-dir "$cross_build" --output-on-failure -j 2 "$@"
