# Sourced by the other scripts, which then call defslice_setup with the parts they need.
# Installs only what is missing, from Debian's packages, and only when run as root.
# defslice_install WHO PACKAGE...: installs the Debian packages named (none: nothing to
# do), or says which are needed and ends the script when it cannot install them.
defslice_install() {
  local who=$1
  shift
  [ $# -gt 0 ] || return 0
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "$who: installing $*" >&2
    apt-get update -qq >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >/dev/null
  else
    echo "$who: please install: $*" >&2
    exit 1
  fi
}

# defslice_missing PART: the Debian packages that PART lacks on this machine.
#   tool        the compiler, CMake and Ninja: all that defslice itself needs
#   companions  CLI11 (the model generator, defslice-info, defslice-export), nlohmann/json
#               (defslice-info) and the netCDF C library (defslice-export)
#   tests       GoogleTest
#   clients     the field's own readers of netCDF, which the exporter's tests open its files
#               with: ncdump, Debian's Python (/usr/bin/python3) with xarray, netCDF4 and dask
#               (the README's recipe for large files), and CDO
#   map         tools/defslice-map: GMT with its coastlines, Ghostscript for PNG and PDF, NCO,
#               GraphicsMagick (gm) for animations in GIF
#   movie       ffmpeg, for defslice-map's animations in MP4 and their tests (left out of the
#               example, which draws none)
#   bench       Google Benchmark, for the micro-benchmarks (optional, see defslice_setup)
#   format      clang-format, for scripts/format.sh
defslice_missing() {
  case $1 in
    tool)
      command -v cmake >/dev/null 2>&1 || echo cmake
      command -v ninja >/dev/null 2>&1 || echo ninja-build
      command -v g++ >/dev/null 2>&1 || echo g++
      ;;
    companions)
      [ -e /usr/include/CLI/CLI.hpp ] || echo libcli11-dev
      [ -e /usr/include/nlohmann/json.hpp ] || echo nlohmann-json3-dev
      [ -e /usr/include/netcdf.h ] || echo libnetcdf-dev
      ;;
    clients)
      command -v ncdump >/dev/null 2>&1 || echo netcdf-bin
      command -v cdo >/dev/null 2>&1 || echo cdo
      /usr/bin/python3 -c 'import xarray' >/dev/null 2>&1 || echo python3-xarray
      /usr/bin/python3 -c 'import netCDF4' >/dev/null 2>&1 || echo python3-netcdf4
      /usr/bin/python3 -c 'import dask' >/dev/null 2>&1 || echo python3-dask
      ;;
    tests)
      [ -e /usr/include/gtest/gtest.h ] || echo libgtest-dev libgmock-dev
      ;;
    map)
      command -v gmt >/dev/null 2>&1 || echo gmt
      [ -e /usr/share/gmt-gshhg/binned_GSHHS_l.nc ] || echo gmt-gshhg-low
      command -v gs >/dev/null 2>&1 || echo ghostscript
      # ncatted keeps a unit with a ] in the map's grid (GMT cuts it there).
      command -v ncatted >/dev/null 2>&1 || echo nco
      # gm joins the frames of an animation into a GIF.
      command -v gm >/dev/null 2>&1 || echo graphicsmagick
      ;;
    movie)
      command -v ffmpeg >/dev/null 2>&1 || echo ffmpeg
      ;;
    bench)
      [ -e /usr/include/benchmark/benchmark.h ] || echo libbenchmark-dev
      ;;
    format)
      command -v clang-format >/dev/null 2>&1 || command -v clang-format-14 >/dev/null 2>&1 || echo clang-format
      ;;
  esac
}

# defslice_setup WHO PART...: installs what the parts lack, or names it and ends the
# script. The optional part bench never ends it: when Google Benchmark cannot be had,
# the build leaves the micro-benchmarks out, and this says so.
defslice_setup() {
  local who=$1
  shift
  local need=() optional=() part
  for part in "$@"; do
    if [ "$part" = bench ]; then
      # shellcheck disable=SC2207
      optional+=($(defslice_missing "$part"))
    else
      # shellcheck disable=SC2207
      need+=($(defslice_missing "$part"))
    fi
  done
  defslice_install "$who" ${need[@]+"${need[@]}"}
  if [ ${#optional[@]} -gt 0 ]; then
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1 && apt-get update -qq >/dev/null 2>&1 &&
       DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${optional[@]}" >/dev/null 2>&1; then
      echo "$who: installed ${optional[*]}" >&2
    else
      echo "$who: the micro-benchmarks need ${optional[*]}; they are not built without it" >&2
    fi
  fi
}

defslice_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
defslice_build=${DEFSLICE_BUILD_DIR:-$defslice_root/build}
# CI passes DEFSLICE_WERROR=ON: every warning is an error there.
defslice_configure() {
  cmake -S "$defslice_root" -B "$defslice_build" -G Ninja -DDEFSLICE_WERROR="${DEFSLICE_WERROR:-OFF}" "$@" >/dev/null
}
