#!/usr/bin/env bash
# Builds everything and runs every test of the default suite:
#   bash scripts/test.sh [CMAKE_ARGUMENTS...]
# The arguments go to CMake's configuration, for example the portable build:
#   DEFSLICE_BUILD_DIR=build-portable bash scripts/test.sh -DDEFSLICE_PORTABLE=ON
# DEFSLICE_CTEST_ARGS (words) go to CTest, for example -LE map to leave out the drawings.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
defslice_setup test tool companions tests clients map movie bench
defslice_configure -DDEFSLICE_COMPANIONS=ON -DDEFSLICE_TESTS=ON -DDEFSLICE_BENCH=ON "$@"
cmake --build "$defslice_build"
# shellcheck disable=SC2086
ctest --test-dir "$defslice_build" --output-on-failure -j 2 ${DEFSLICE_CTEST_ARGS:-}
