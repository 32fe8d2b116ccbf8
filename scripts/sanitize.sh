#!/usr/bin/env bash
# The sanitizer job: builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (in build-asan) and runs the whole test suite there, then builds the fuzz targets with
# clang and runs each for a few seconds on its seed corpus:
#   bash scripts/sanitize.sh [FUZZ_SECONDS [CMAKE_ARGUMENTS...]]   (default 10; 0: no fuzzing)
# The CMake arguments go to the configuration, for example the portable build:
#   DEFSLICE_ASAN_BUILD_DIR=build-asan-portable bash scripts/sanitize.sh 0 -DDEFSLICE_PORTABLE=ON
# DEFSLICE_CTEST_ARGS (words) go to CTest, as in scripts/test.sh.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
defslice_setup sanitize tool companions tests clients map movie
# An absolute path: the sanitizers' log_path below is taken from each test's own
# working directory, where a relative one would leave folders behind.
asan_build=$(realpath -m "${DEFSLICE_ASAN_BUILD_DIR:-$defslice_root/build-asan}")
fuzz_seconds=${1:-10}
[ $# -gt 0 ] && shift
cmake -S "$defslice_root" -B "$asan_build" -G Ninja -DDEFSLICE_SANITIZE=ON -DDEFSLICE_BENCH=OFF \
  -DDEFSLICE_WERROR="${DEFSLICE_WERROR:-OFF}" "$@" >/dev/null
cmake --build "$asan_build"

# Sanitizer reports go to files, not to standard error: many tests compare a child's
# standard error byte for byte, and an allocation the tool is meant to see fail (it
# stops with status 41) makes AddressSanitizer print a warning. Every report is looked
# at after the suite: one that names an error fails the job.
logs="$asan_build/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"
suite=0
# shellcheck disable=SC2086
ASAN_OPTIONS="allocator_may_return_null=1:log_path=$logs/asan" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$logs/ubsan" \
  ctest --test-dir "$asan_build" --output-on-failure -j 2 ${DEFSLICE_CTEST_ARGS:-} || suite=$?
if grep -l -E 'ERROR: |runtime error' "$logs"/* >/dev/null 2>&1; then
  for report in $(grep -l -E 'ERROR: |runtime error' "$logs"/*); do
    echo "--- $report" >&2
    head -n 60 "$report" >&2
  done
  echo "sanitize: the sanitizers reported errors (above)" >&2
  exit 1
fi
if [ "$suite" -ne 0 ]; then
  echo "sanitize: the test suite failed under the sanitizers" >&2
  exit "$suite"
fi
[ "$fuzz_seconds" = 0 ] || bash "$defslice_root/scripts/fuzz.sh" "$fuzz_seconds"
