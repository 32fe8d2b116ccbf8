#!/usr/bin/env bash
# Builds defslice and runs it on the bundled example model; prints the first lines of
# the slice it writes to out/deformation.txt, then draws it as a map, out/deformation.png.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
defslice_setup example tool map
# The tool alone: the compiler, CMake and Ninja are all it needs.
defslice_configure -DDEFSLICE_COMPANIONS=OFF -DDEFSLICE_TESTS=OFF -DDEFSLICE_BENCH=OFF
cmake --build "$defslice_build" --target defslice
mkdir -p "$defslice_root/out"
cd "$defslice_root/out"
"$defslice_build/defslice" ../examples/model.txt "${1:-21000}"
echo "--- first lines of out/deformation.txt ($(wc -l < deformation.txt) lines):"
head -n 5 deformation.txt
echo "--- map of the slice in out/deformation.png:"
"$defslice_root/tools/defslice-map" deformation.txt -o deformation.png
