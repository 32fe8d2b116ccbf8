#!/usr/bin/env bash
# Builds defslice and runs it on the bundled example model; prints the first lines of
# the slice it writes to out/deformation.txt, then draws it as a map, out/deformation.png.
# Then builds defslice-export and the map's helper, exports every level of the example to
# out/model.nc and draws three epochs of it as panels on one palette, out/panels.png.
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

# The whole model as one netCDF file, and panels of three epochs of it: the exporter and the
# map's helper need the companions' libraries (CLI11, nlohmann/json, netCDF).
defslice_setup example companions
defslice_configure -DDEFSLICE_COMPANIONS=ON -DDEFSLICE_TESTS=OFF -DDEFSLICE_BENCH=OFF
cmake --build "$defslice_build" --target defslice-export defslice-map-level
echo "--- every level in out/model.nc:"
"$defslice_build/src/export/defslice-export" --time-unit ka -o model.nc ../examples/model.txt
echo "--- panels of TIMEs 6000, 13500 and 21000 in out/panels.png:"
DEFSLICE_MAP_LEVEL=$defslice_build/src/map/defslice-map-level \
  "$defslice_root/tools/defslice-map" --panels-time 6000,13500,21000 --title "examples/model.txt" model.nc -o panels.png
