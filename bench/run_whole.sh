#!/usr/bin/env bash
# Whole-process benchmark of defslice.
#
# Generates models of three sizes once (1, 0.5 and 0.25 degree global grids, 27 time levels),
# keeps them in a cache directory, then times `defslice MODEL 21000` on each, in the default
# mode and with TXU_BUFFERED=1 TXU_BUFFERING_THRESHOLD=1, against two floors measured in the same run:
#   read floor   cat MODEL > /dev/null (the model text from the page cache)
#   write floor  write_floor: one write(2) call of 46 bytes per slice line, nlat x nlon lines
# and prints a table of median wall times, MB/s of model text (1 MB = 10^6 bytes), the ratio of
# the default mode to the sum of the floors, and the peak resident memory of defslice next to
# its bound (4 x ntimes x nlat x nlon bytes for the values, plus 16 MiB).
# When defslice-info is built, `defslice-info --check MODEL` and `--stats MODEL` are timed in
# the same rounds, with their speed next to that of the held (buffered) run and the peak
# memory of --stats.
# When defslice-export is built, `defslice-export --deflate 0` and `defslice-export` (default
# deflate) are timed in the same rounds too, with their time next to that of the held run, the
# size of the netCDF file next to the model text, and their peak memory. Like defslice, each
# replaces its output of the round before; `--deflate 0` and the held run are also timed
# writing a new file (the older one removed before, untimed): replacing a file on ext4 waits
# for the new one to be on its way to the disk, which costs the export, with five times the
# bytes of a slice, about 0.1 s more on the 0.25 degree model.
#
# Usage: bench/run_whole.sh [-h]
# Settings (environment):
#   BUILD_DIR    build tree with the executables (default: build/ in the source tree)
#   DEFSLICE     the tool to time (default: $BUILD_DIR/defslice)
#   INFO         the companion to time (default: $BUILD_DIR/src/info/defslice-info; not timed
#                when missing)
#   EXPORT       the exporter to time (default: $BUILD_DIR/src/export/defslice-export; not timed
#                when missing)
#   MAKE_MODEL   the model generator (default: $BUILD_DIR/tools/defslice-make-model)
#   WRITE_FLOOR  the write floor program (default: $BUILD_DIR/bench/write_floor; compiled into
#                the cache directory from bench/write_floor.cpp when the build has none)
#   PEAK_RSS     the memory wrapper (default: $BUILD_DIR/bench/peak_rss, else /usr/bin/time -v)
#   MODEL_CACHE  where the models are kept (default: $BUILD_DIR/bench-models); delete a model
#                there to have it generated again
#   SIZES        grid spacings to run, in degrees (default: "1 0.5 0.25"); 0.25x4 is the
#                0.25 degree grid with four times the rows (2884 x 1440, about 1 GB)
#   RUNS         timed rounds (default: 5): each round times every command once, in turn, so
#                that a drift of the host's speed falls on the floors and the tool alike;
#                WARMUP untimed runs of each command before them (default: 1)
#   TIME         the time argument of defslice (default: 21000)
# Timing uses hyperfine when it is on the PATH (Debian: apt-get install hyperfine), otherwise a
# loop around `date +%s.%N`. The script installs nothing.
set -euo pipefail

if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
  sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'
  exit 0
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$root/build}
BUILD_DIR=$(cd "$BUILD_DIR" 2>/dev/null && pwd || echo "$BUILD_DIR")
DEFSLICE=${DEFSLICE:-$BUILD_DIR/defslice}
INFO=${INFO:-$BUILD_DIR/src/info/defslice-info}
EXPORT=${EXPORT:-$BUILD_DIR/src/export/defslice-export}
MAKE_MODEL=${MAKE_MODEL:-$BUILD_DIR/tools/defslice-make-model}
WRITE_FLOOR=${WRITE_FLOOR:-$BUILD_DIR/bench/write_floor}
PEAK_RSS=${PEAK_RSS:-$BUILD_DIR/bench/peak_rss}
MODEL_CACHE=${MODEL_CACHE:-$BUILD_DIR/bench-models}
SIZES=${SIZES:-"1 0.5 0.25"}
RUNS=${RUNS:-5}
WARMUP=${WARMUP:-1}
TIME=${TIME:-21000}
NTIMES=27
SEED=1

say() { echo "run_whole: $*" >&2; }
die() { say "$*"; exit 1; }

need_exe() {  # need_exe PATH TARGET
  [ -x "$1" ] && return 0
  die "$1 not found: build it with 'cmake --build $BUILD_DIR --target $2' (or set BUILD_DIR)"
}
resolve_exe() {  # absolute path of a command name or path
  if [[ $1 == */* ]]; then echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; else type -P "$1"; fi
}

need_exe "$MAKE_MODEL" defslice-make-model
DEFSLICE=$(resolve_exe "$DEFSLICE") || die "defslice not found"
need_exe "$DEFSLICE" defslice
if [ -x "$INFO" ]; then
  INFO=$(resolve_exe "$INFO")
else
  say "$INFO not found: defslice-info is not timed"
  INFO=
fi
if [ -x "$EXPORT" ]; then
  EXPORT=$(resolve_exe "$EXPORT")
else
  say "$EXPORT not found: defslice-export is not timed"
  EXPORT=
fi
mkdir -p "$MODEL_CACHE"
MODEL_CACHE=$(cd "$MODEL_CACHE" && pwd)

if [ ! -x "$WRITE_FLOOR" ]; then
  WRITE_FLOOR=$MODEL_CACHE/write_floor
  if [ ! -x "$WRITE_FLOOR" ] || [ "$root/bench/write_floor.cpp" -nt "$WRITE_FLOOR" ]; then
    say "the build has no write_floor (bench/ is built only with Google Benchmark): compiling it"
    "${CXX:-c++}" -std=c++20 -O2 -o "$WRITE_FLOOR" "$root/bench/write_floor.cpp" ||
      die "cannot compile bench/write_floor.cpp"
  fi
fi

if command -v hyperfine >/dev/null 2>&1; then
  timer=hyperfine
  hyperfine_shell=(-N)
  hyperfine -N --runs 1 true >/dev/null 2>&1 || hyperfine_shell=()
else
  timer=loop
  say "hyperfine not found (Debian: apt-get install hyperfine): timing with a date +%s.%N loop"
fi

rss_tool=none
if [ -x "$PEAK_RSS" ]; then rss_tool=wrapper
elif [ -x /usr/bin/time ]; then rss_tool=gnu_time
else say "no peak_rss in the build and no /usr/bin/time (Debian: time): peak memory not measured"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/defslice-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/hyperfine.log

# quoted COMMAND...: the command as one string that eval runs as given.
quoted() {
  local cmd="" word
  for word in "$@"; do cmd+=" $(printf '%q' "$word")"; done
  echo "${cmd# }"
}

# seconds_of_one_run COMMAND_STRING [PREPARE_STRING]: wall time of one run, stdout
# discarded; PREPARE_STRING (a command too) runs before it, untimed.
seconds_of_one_run() {
  local prepare=${2:-}
  if [ $timer = hyperfine ]; then
    local prepare_option=()
    [ -z "$prepare" ] || prepare_option=(--prepare "$prepare")
    hyperfine "${hyperfine_shell[@]}" --style basic --runs 1 ${prepare_option[@]+"${prepare_option[@]}"} \
      --export-csv "$work/run.csv" "$1" >>"$log" 2>&1 || { cat "$log" >&2; die "hyperfine failed on: $1"; }
    # command,mean,stddev,median,user,system,min,max: the median counted from the end.
    tail -n 1 "$work/run.csv" | awk -F, '{ printf "%.6f\n", $(NF-4) }'
  else
    local t0 t1
    [ -z "$prepare" ] || eval "$prepare" || die "failed: $prepare"
    t0=$(date +%s.%N)
    eval "$1" >/dev/null || die "failed: $1"
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", b - a }'
  fi
}

# interleaved_medians: WARMUP untimed runs of each command of the array `commands`, then RUNS
# rounds that time every command once, in turn; prints each command's median, one per line.
# prepares[i], when set, runs before each run of commands[i], untimed. The host's speed
# drifts over seconds and minutes: timing the floors and the tool in alternation, rather than
# one after the other, keeps that drift out of their ratio.
interleaved_medians() {
  local k i n=${#commands[@]}
  for ((k = 0; k < WARMUP; k++)); do
    for ((i = 0; i < n; i++)); do
      [ -z "${prepares[$i]:-}" ] || eval "${prepares[$i]}" || die "failed: ${prepares[$i]}"
      eval "${commands[$i]}" >/dev/null || die "failed: ${commands[$i]}"
    done
  done
  : >"$work/times"
  for ((k = 0; k < RUNS; k++)); do
    for ((i = 0; i < n; i++)); do
      echo "$i $(seconds_of_one_run "${commands[$i]}" "${prepares[$i]:-}")" >>"$work/times"
    done
  done
  for ((i = 0; i < n; i++)); do
    awk -v i=$i '$1 == i { print $2 }' "$work/times" | sort -g |
      awk '{ v[NR] = $1 } END { printf "%.6f\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
  done
}

# peak_kib COMMAND...: peak resident memory of one run, in KiB, or "-".
peak_kib() {
  case $rss_tool in
    wrapper)
      "$PEAK_RSS" "$work/rss" "$@" >/dev/null || die "failed: $*"
      cat "$work/rss" ;;
    gnu_time)
      /usr/bin/time -v -o "$work/rss" "$@" >/dev/null || die "failed: $*"
      awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/rss" ;;
    *) echo - ;;
  esac
}

rows=()
for size in $SIZES; do
  case $size in
    1) nlat=181 nlon=360 ;;
    0.5) nlat=361 nlon=720 ;;
    0.25) nlat=721 nlon=1440 ;;
    0.25x4) nlat=2884 nlon=1440 ;;
    *) die "unknown size $size (use 1, 0.5 or 0.25)" ;;
  esac
  model=$MODEL_CACHE/model-${nlat}x${nlon}x${NTIMES}-seed${SEED}.txt
  if [ ! -s "$model" ]; then
    say "generating $model"
    "$MAKE_MODEL" --nlat $nlat --nlon $nlon --ntimes $NTIMES --seed $SEED -o "$model.part"
    mv "$model.part" "$model"
  fi
  bytes=$(stat -c %s "$model")
  lines=$((nlat * nlon))

  # One checked run first: the tool must succeed and write one line per grid point.
  cd "$work"
  rm -f deformation.txt
  "$DEFSLICE" "$model" "$TIME" >"$work/stdout" || die "$DEFSLICE $model $TIME failed ($?)"
  got=0
  [ -f deformation.txt ] && got=$(wc -l <deformation.txt)
  valid=yes
  if [ "$got" != "$lines" ]; then
    valid=no
    say "warning: deformation.txt has $got lines, expected $lines ($DEFSLICE a stand-in?)"
  fi

  say "timing ${size} degree model ($nlat x $nlon, $((bytes / 1000000)) MB)"
  commands=("$(quoted cat "$model")" "$(quoted "$WRITE_FLOOR" "$work/floor.txt" "$lines")"
    "$(quoted "$DEFSLICE" "$model" "$TIME")"
    "$(quoted env TXU_BUFFERED=1 TXU_BUFFERING_THRESHOLD=1 "$DEFSLICE" "$model" "$TIME")")
  if [ -n "$INFO" ]; then
    "$INFO" --check "$model" >/dev/null || die "$INFO --check $model failed ($?)"
    commands+=("$(quoted "$INFO" --check "$model")" "$(quoted "$INFO" --stats "$model")")
  fi
  export_first=${#commands[@]}
  prepares=()
  if [ -n "$EXPORT" ]; then
    "$EXPORT" --deflate 0 -o "$work/export0.nc" "$model" >/dev/null || die "$EXPORT $model failed ($?)"
    "$EXPORT" -o "$work/export1.nc" "$model" >/dev/null || die "$EXPORT $model failed ($?)"
    commands+=("$(quoted "$EXPORT" --deflate 0 -o "$work/export0.nc" "$model")"
      "$(quoted "$EXPORT" -o "$work/export1.nc" "$model")")
    # The held run and --deflate 0, each writing a new file.
    mkdir -p "$work/new"
    prepares[${#commands[@]}]=$(quoted rm -f "$work/new/deformation.txt")
    commands+=("$(quoted env -C "$work/new" TXU_BUFFERED=1 TXU_BUFFERING_THRESHOLD=1 "$DEFSLICE" "$model" "$TIME")")
    prepares[${#commands[@]}]=$(quoted rm -f "$work/new/export0.nc")
    commands+=("$(quoted "$EXPORT" --deflate 0 -o "$work/new/export0.nc" "$model")")
  fi
  mapfile -t medians < <(interleaved_medians)
  [ ${#medians[@]} -eq ${#commands[@]} ] || die "timing failed"
  t_read=${medians[0]} t_write=${medians[1]} t_default=${medians[2]} t_buffered=${medians[3]}
  t_check=- t_stats=-
  [ -n "$INFO" ] && t_check=${medians[4]} t_stats=${medians[5]}
  t_export0=- t_export1=- size0=- size1=- rss_export0=- rss_export1=- t_held_new=- t_export0_new=-
  if [ -n "$EXPORT" ]; then
    t_export0=${medians[$export_first]} t_export1=${medians[$((export_first + 1))]}
    t_held_new=${medians[$((export_first + 2))]} t_export0_new=${medians[$((export_first + 3))]}
    size0=$(stat -c %s "$work/export0.nc") size1=$(stat -c %s "$work/export1.nc")
    rss_export0=$(peak_kib "$EXPORT" --deflate 0 -o "$work/export0.nc" "$model")
    rss_export1=$(peak_kib "$EXPORT" -o "$work/export1.nc" "$model")
    rm -rf "$work/export0.nc" "$work/export1.nc" "$work/new"
  fi
  rss=$(peak_kib "$DEFSLICE" "$model" "$TIME")
  rss_stats=-
  [ -n "$INFO" ] && rss_stats=$(peak_kib "$INFO" --stats "$model")
  rm -f "$work/floor.txt" "$work/deformation.txt"
  cd "$root"
  rows+=("$size $nlat $nlon $bytes $t_read $t_write $t_default $t_buffered $rss $valid $t_check $t_stats $rss_stats $t_export0 $t_export1 $size0 $size1 $rss_export0 $rss_export1 $t_held_new $t_export0_new")
done

echo "defslice whole-process benchmark: median of $RUNS interleaved rounds ($timer), time argument $TIME"
echo "tool: $DEFSLICE"
echo "machine: $(uname -srm), $(nproc) cores; $(date -u '+%Y-%m-%d %H:%M UTC')"
[ $timer = hyperfine ] && echo "timer: $(hyperfine --version)"
printf '%s\n' "${rows[@]}" | awk -v ntimes=$NTIMES '
  function mb(b) { return b / 1e6 }
  BEGIN {
    printf "\n%-7s %9s %7s | %7s %7s | %7s %7s %6s | %7s %7s | %8s %8s\n", "model", "grid", "MB",
      "read s", "write s", "dflt s", "MB/s", "ratio", "buff s", "MB/s", "RSS MiB", "lim MiB"
    printf "%-7s %9s %7s | %7s %7s | %7s %7s %6s | %7s %7s | %8s %8s\n", "", "", "",
      "floor", "floor", "", "", "/floor", "", "", "peak", ""
  }
  {
    size = $1; nlat = $2; nlon = $3; bytes = $4; tr = $5; tw = $6; td = $7; tb = $8; rss = $9
    if ($10 != "yes") invalid = invalid " " size
    ratio = td / (tr + tw)
    limit = (4 * ntimes * nlat * nlon) / 1048576 + 16
    rss_mib = rss == "-" ? "-" : sprintf("%.1f", rss / 1024)
    printf "%-7s %9s %7.1f | %7.3f %7.3f | %7.3f %7.0f %6.2f | %7.3f %7.0f | %8s %8.1f\n",
      size "deg", nlat "x" nlon, mb(bytes), tr, tw, td, mb(bytes) / td, ratio, tb, mb(bytes) / tb,
      rss_mib, limit
    verdict[NR] = sprintf("%s deg: default/floors %.2f (target <= 1.20: %s), buffered %.0f MB/s (target >= 500: %s), peak RSS %s MiB (bound %.1f: %s)",
      size, ratio, ratio <= 1.20 ? "met" : "missed", mb(bytes) / tb, mb(bytes) / tb >= 500 ? "met" : "missed",
      rss_mib, limit, rss == "-" ? "not measured" : (rss / 1024 <= limit ? "met" : "missed"))
    if ($11 != "-") {
      infos++
      info[NR] = sprintf("%-7s %9s %7.1f | %7.3f %7.0f %6.2f | %7.3f %7.0f %6.2f | %8.1f",
        size "deg", nlat "x" nlon, mb(bytes), $11, mb(bytes) / $11, tb / $11, $12, mb(bytes) / $12, tb / $12,
        $13 == "-" ? 0 : $13 / 1024)
      info_verdict[NR] = sprintf("%s deg: --check %.2f and --stats %.2f x the speed of the held run (target >= 0.80: %s, %s)",
        size, tb / $11, tb / $12, tb / $11 >= 0.8 ? "met" : "missed", tb / $12 >= 0.8 ? "met" : "missed")
    }
    if ($14 != "-") {
      exports++
      export_row[NR] = sprintf("%-7s %9s %7.1f | %7.3f %6.2f %7.1f %8.1f | %7.3f %6.2f %7.1f %6.3f %8.1f",
        size "deg", nlat "x" nlon, mb(bytes), $14, $14 / tb, mb($16), $18 / 1024, $15, $15 / tb, mb($17),
        $17 / bytes, $19 / 1024)
      export_new[NR] = sprintf("%-7s %9s %7.1f | %7.3f %7.3f %6.2f", size "deg", nlat "x" nlon, mb(bytes), $20, $21,
        $21 / $20)
      export_verdict[NR] = sprintf("%s deg: --deflate 0 takes %.2f x the held slice, each replacing its output, %.2f x writing a new one (target <= 1.50: %s, %s); peak RSS %.1f and %.1f MiB (target <= 96: %s)",
        size, $14 / tb, $21 / $20, $14 / tb <= 1.5 ? "met" : "missed", $21 / $20 <= 1.5 ? "met" : "missed",
        $18 / 1024, $19 / 1024, ($18 / 1024 <= 96 && $19 / 1024 <= 96) ? "met" : "missed")
    }
    if (size == "0.25") target_row = NR
  }
  END {
    if (infos > 0) {
      printf "\ndefslice-info\n%-7s %9s %7s | %7s %7s %6s | %7s %7s %6s | %8s\n", "model", "grid", "MB",
        "check s", "MB/s", "x held", "stats s", "MB/s", "x held", "RSS MiB"
      for (k = 1; k <= NR; k++) if (k in info) print info[k]
    }
    if (exports > 0) {
      printf "\ndefslice-export (deflate 0, then the default deflate 1)\n"
      printf "%-7s %9s %7s | %7s %6s %7s %8s | %7s %6s %7s %6s %8s\n", "model", "grid", "MB",
        "d0 s", "x held", "MB", "RSS MiB", "d1 s", "x held", "MB", "x text", "RSS MiB"
      for (k = 1; k <= NR; k++) if (k in export_row) print export_row[k]
      printf "\nwriting a new file (the older one removed before each run, untimed)\n"
      printf "%-7s %9s %7s | %7s %7s %6s\n", "model", "grid", "MB", "buff s", "d0 s", "x held"
      for (k = 1; k <= NR; k++) if (k in export_new) print export_new[k]
    }
    print ""
    for (k = 1; k <= NR; k++) if (k in info_verdict) print info_verdict[k]
    for (k = 1; k <= NR; k++) if (k in export_verdict) print export_verdict[k]
    if (target_row) print "targets (0.25 degree model): " verdict[target_row]
    else for (k = 1; k <= NR; k++) print "targets apply to the 0.25 degree model; here: " verdict[k]
    if (invalid != "") print "NOT VALID: the tool did not write one line per grid point for:" invalid
  }'
