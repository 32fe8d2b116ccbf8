#!/usr/bin/env bash
# Formats the C++ sources with clang-format and the repository's .clang-format:
#   bash scripts/format.sh           rewrites every file that is not formatted
#   bash scripts/format.sh --check   changes nothing; lists the files that are not
#                                    formatted and fails when there is one (CI)
# The files are those that git tracks under src/, tests/, bench/, fuzz/ and tools/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
defslice_setup format format
cd "$defslice_root"
check=false
[ "${1:-}" = --check ] && check=true
format=${CLANG_FORMAT:-}
if [ -z "$format" ]; then
  for candidate in clang-format clang-format-14; do
    if command -v "$candidate" >/dev/null 2>&1; then
      format=$candidate
      break
    fi
  done
fi
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
  'fuzz/*.cpp' 'fuzz/*.h' 'tools/*.cpp' 'tools/*.h')
if ! $check; then
  "$format" -i --style=file "${files[@]}"
  exit 0
fi
unformatted=0
for file in "${files[@]}"; do
  if ! "$format" --style=file "$file" | cmp -s - "$file"; then
    echo "format: not formatted: $file" >&2
    unformatted=$((unformatted + 1))
  fi
done
if [ "$unformatted" -gt 0 ]; then
  echo "format: $unformatted files differ from .clang-format; run bash scripts/format.sh" >&2
  exit 1
fi
