#!/usr/bin/env bash
# Builds everything and runs every test of the default suite.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
defslice_configure
cmake --build "$defslice_build"
ctest --test-dir "$defslice_build" --output-on-failure -j 2
