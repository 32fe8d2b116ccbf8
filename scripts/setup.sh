# Sourced by the other scripts: makes sure the build tools are on the machine.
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
defslice_need=()
command -v cmake >/dev/null 2>&1 || defslice_need+=(cmake)
command -v ninja >/dev/null 2>&1 || defslice_need+=(ninja-build)
command -v g++ >/dev/null 2>&1 || defslice_need+=(g++)
[ -e /usr/include/gtest/gtest.h ] || defslice_need+=(libgtest-dev libgmock-dev)
[ -e /usr/include/benchmark/benchmark.h ] || defslice_need+=(libbenchmark-dev)
[ -e /usr/include/CLI/CLI.hpp ] || defslice_need+=(libcli11-dev)
[ -e /usr/include/nlohmann/json.hpp ] || defslice_need+=(nlohmann-json3-dev)
# tools/defslice-map draws slices with GMT: its coastlines, and Ghostscript for PNG and PDF.
command -v gmt >/dev/null 2>&1 || defslice_need+=(gmt)
[ -e /usr/share/gmt-gshhg/binned_GSHHS_l.nc ] || defslice_need+=(gmt-gshhg-low)
command -v gs >/dev/null 2>&1 || defslice_need+=(ghostscript)
# defslice-export writes netCDF with the netCDF C library; its tests open the files with the
# field's own readers: ncdump, Debian's Python (/usr/bin/python3) with xarray and netCDF4, and
# CDO (GMT above); the README's recipe for large files uses dask.
[ -e /usr/include/netcdf.h ] || defslice_need+=(libnetcdf-dev)
command -v ncdump >/dev/null 2>&1 || defslice_need+=(netcdf-bin)
command -v cdo >/dev/null 2>&1 || defslice_need+=(cdo)
/usr/bin/python3 -c 'import xarray' >/dev/null 2>&1 || defslice_need+=(python3-xarray)
/usr/bin/python3 -c 'import netCDF4' >/dev/null 2>&1 || defslice_need+=(python3-netcdf4)
/usr/bin/python3 -c 'import dask' >/dev/null 2>&1 || defslice_need+=(python3-dask)
defslice_install setup "${defslice_need[@]}"
defslice_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
defslice_build=${DEFSLICE_BUILD_DIR:-$defslice_root/build}
defslice_configure() {
  cmake -S "$defslice_root" -B "$defslice_build" -G Ninja "$@" >/dev/null
}
