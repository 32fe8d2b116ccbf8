#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz) and runs each one on its seed
# corpus for a bounded time:
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]     (default: 10 seconds, every target)
# New inputs that a run finds are kept in fuzz/corpus-run/TARGET (not committed); a
# crash leaves its input in fuzz/artifacts/ and makes the script fail.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
defslice_setup fuzz tool companions
fuzz_need=()
command -v clang++ >/dev/null 2>&1 || fuzz_need+=(clang)
if ! command -v clang >/dev/null 2>&1 ||
   ! ls "$(clang -print-resource-dir)"/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  fuzz_need+=(libclang-rt-dev)
fi
defslice_install fuzz "${fuzz_need[@]}"

seconds=${1:-10}
shift || true
fuzz_build=${DEFSLICE_FUZZ_BUILD_DIR:-$defslice_root/build-fuzz}
CC=clang CXX=clang++ cmake -S "$defslice_root" -B "$fuzz_build" -G Ninja -DDEFSLICE_FUZZ=ON \
  -DDEFSLICE_TESTS=OFF -DDEFSLICE_BENCH=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$defslice_root"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
cmake --build "$fuzz_build" -j 2 --target "${targets[@]}"

mkdir -p "$defslice_root/fuzz/artifacts"
for target in "${targets[@]}"; do
  corpus_run="$defslice_root/fuzz/corpus-run/$target"
  mkdir -p "$corpus_run"
  echo "fuzz: $target for ${seconds} s"
  log="$fuzz_build/$target.log"
  status=0
  "$fuzz_build/fuzz/$target" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
    -artifact_prefix="$defslice_root/fuzz/artifacts/$target-" \
    "$corpus_run" "$defslice_root/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  # The final line of the run gives the executions and the coverage (cov, ft) reached.
  grep -E '^#[0-9]+[[:space:]]+DONE|^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" || true
  if [ "$status" -ne 0 ]; then
    grep -E -A 30 '==[0-9]+==ERROR|runtime error|property failed|deadly signal' "$log" | head -n 60 >&2 || true
    echo "fuzz: $target failed (status $status); its input is in fuzz/artifacts/, its log in $log" >&2
    exit 1
  fi
done
