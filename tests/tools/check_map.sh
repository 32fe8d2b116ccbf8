#!/usr/bin/env bash
# Runs tools/defslice-map on slices of several grid geometries and checks what it writes
# against the slice itself (read here with awk, not with the script's own reading):
#   - the netCDF grid has one node per distinct longitude and latitude of the slice, no empty
#     node, each node the value of its line (up to binary32 storage), and the minimum and
#     maximum that gmt grdinfo reports are the slice's;
#   - the PNG has the size of a map whose longer side is 16 cm at 150 dpi plus its frame,
#     title and colour bar, and shows colour above the colour bar;
#   - a file that is not a slice stops with one line naming the fault and status 1;
#   - a level of an export of defslice-export is drawn from the very grid of defslice's slice
#     of that level; panels and the frames of an animation share one palette; each wrong input
#     stops with one line, replacing no output.
# Usage: check_map.sh CASE WORK_DIR DEFSLICE MAKE_MODEL MAP_SCRIPT EXAMPLES_DIR [EMULATOR [HELPER EXPORTER]]
# EMULATOR: the command that runs the built executables in a cross build (words joined by blanks).
# HELPER, EXPORTER: defslice-map-level and defslice-export, for the cases of exports.
# Exit status 77 (skipped) when GMT is not installed, except for the case without_gmt; likewise
# without GraphicsMagick (gm) or ffmpeg for the animations, except in CI (CI=true), where the
# set-up installs them and a missing one fails the case.
set -euo pipefail

case_name=$1 work=$2 defslice=$3 make_model=$4 map_script=$5 examples=$6
read -r -a emulator <<<"${7-}"
helper=${8-} exporter=${9-}

fail() {
  echo "FAIL [$case_name]: $*" >&2
  exit 1
}

if [ "$case_name" != without_gmt ] && ! command -v gmt >/dev/null 2>&1; then
  echo "gmt is not installed: skipped"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work"
cd "$work"
export GMT_TMPDIR="$work"
# The script's scratch folders go here too, so that a case can see none is left behind.
mkdir -p scratch
export TMPDIR="$work/scratch"

# need_tool NAME PACKAGE: the case is skipped without NAME, except in CI, where it fails.
need_tool() {
  command -v "$1" >/dev/null 2>&1 && return 0
  [ "${CI-}" != true ] || fail "$1 is missing: scripts/setup.sh installs the Debian package $2"
  echo "$1 is not installed: skipped"
  exit 77
}

# The helper, through the emulator in a cross build; the script finds it by DEFSLICE_MAP_LEVEL.
if [ -n "$helper" ]; then
  if [ ${#emulator[@]} -gt 0 ]; then
    printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${emulator[*]}" "$helper" >helper.sh
    chmod +x helper.sh
    export DEFSLICE_MAP_LEVEL=$work/helper.sh
  else
    export DEFSLICE_MAP_LEVEL=$helper
  fi
fi
# export_of MODEL OUT [OPTIONS...]: defslice-export's file of MODEL.
export_of() {
  local model=$1 out=$2
  shift 2
  "${emulator[@]}" "$exporter" "$@" -o "$out" "$model" >export.out 2>&1 || fail "defslice-export $model: $(cat export.out)"
}

# model_of_levels NLAT NLON LAT_FIRST LON_SHIFT LAT_STEP LON_STEP TIMES VALUE_COMMAND: a model
# whose time table is the line TIMES and whose values at row i, column j (from 0) are the words
# that VALUE_COMMAND prints for them, a word a level.
model_of_levels() {
  local nlat=$1 nlon=$2 i j
  echo "$(wc -w <<<"$7") $3 $4 0 0 $5 $6 $nlat $nlon"
  echo "$7" | awk '{ for (k = 1; k <= NF; k++) printf "%6.2f", $k; print "" }'
  for ((i = 0; i < nlat; i++)); do
    for ((j = 0; j < nlon; j++)); do
      echo "0 0 $($8 "$i" "$j")"
    done
  done
}

# pacific_levels N STEP TIMES SCALE...: N x N points over the Pacific from 170 west and from
# (N - 1) x STEP / 2 north, by STEP degrees, whose change at level k + 1 is the k-th SCALE times a
# ramp from 1 to -1, point by point in the order of the grid, on a first level of 5 everywhere.
# With N = 3 and STEP = 20 (-170 to -130 east, 20 north to 20 south) the ramp is 1, 0.75, ... -1
# (0 at the middle point) and every change is exact in binary32.
pacific_levels() {
  local n=$1 step=$2 times=$3
  shift 3
  ramp_scales="$*" ramp_points=$n
  ramp_values() {
    awk -v i="$1" -v j="$2" -v n="$ramp_points" -v scales="$ramp_scales" 'BEGIN {
      m = split(scales, f, " "); r = 1 - 2 * (n * i + j) / (n * n - 1); line = "5"
      for (k = 1; k <= m; k++) line = line " " (5 + f[k] * r)
      print line }'
  }
  model_of_levels "$n" "$n" $(((n - 1) * step / 2)) 170 "$step" "$step" "$times" ramp_values
}

# slice_from MODEL: runs defslice on MODEL for time 21000 into ./deformation.txt.
slice_from() {
  "${emulator[@]}" "$defslice" "$1" 21000 >defslice.out || fail "defslice $1: status $?"
  grep -qx ' successfully extracted deformation' defslice.out || fail "defslice $1: $(cat defslice.out)"
}

# model_by_hand NLAT NLON LAT_FIRST LON_SHIFT LAT_STEP LON_STEP VALUE_COMMAND: a model of two
# time levels whose change at row i, column j (from 0) is what VALUE_COMMAND prints for them.
model_by_hand() {
  local nlat=$1 nlon=$2 i j
  echo "2 $3 $4 0 0 $5 $6 $nlat $nlon"
  echo "  0.00 21.00"
  for ((i = 0; i < nlat; i++)); do
    for ((j = 0; j < nlon; j++)); do
      echo "0 0 0 $($7 "$i" "$j")"
    done
  done
}

# check_drawn SLICE [OPTIONS...]: draws SLICE to map.png and grid.nc and checks both; leaves
# gmt grdinfo -C -M of the grid in $info.
check_drawn() {
  local slice=$1
  shift
  "$map_script" "$slice" -o map.png --grid grid.nc "$@" >map.out 2>map.err ||
    fail "defslice-map: status $?: $(cat map.err)"
  [ ! -s map.err ] || fail "defslice-map wrote on standard error: $(cat map.err)"
  grep -q '^defslice-map: map.png and grid.nc: ' map.out || fail "defslice-map said: $(cat map.out)"

  # What the slice holds: distinct coordinates, the finite extremes and where they are.
  read -r nlon nlat vmin vmin_at vmax vmax_at nonfinite <<<"$(awk '
    { lon[$1 + 0]; lat[$2 + 0] }
    $3 == "NaN" || $3 ~ /Infinity/ { bad++; next }
    !n++ || $3 + 0 < lo { lo = $3 + 0; lo_text = $3; lo_at = ($1 + 0) "," ($2 + 0) }
    n == 1 || $3 + 0 > hi { hi = $3 + 0; hi_text = $3; hi_at = ($1 + 0) "," ($2 + 0) }
    END { for (x in lon) nx++; for (y in lat) ny++; print nx, ny, lo_text, lo_at, hi_text, hi_at, bad + 0 }' "$slice")"

  # gmt grdinfo -C -M: name w e s n z_min z_max dx dy n_columns n_rows x_min y_min x_max y_max
  # n_nan registration type.
  info=$(gmt grdinfo -C -M grid.nc) || fail "gmt grdinfo grid.nc"
  read -r _ g_w g_e g_s g_n g_min g_max g_dx g_dy g_nx g_ny g_min_x g_min_y g_max_x g_max_y g_nan _ g_geo <<<"$info"
  [ "$g_nx" = "$nlon" ] && [ "$g_ny" = "$nlat" ] ||
    fail "grid of $g_ny x $g_nx nodes, the slice has $nlat latitudes x $nlon longitudes"
  [ "$g_nan" = "$nonfinite" ] || fail "grid has $g_nan NaN nodes, the slice $nonfinite non-finite values"
  [ "$g_geo" = 1 ] || fail "grid is not geographic: $info"
  awk -v a="$g_min" -v b="$vmin" -v c="$g_max" -v d="$vmax" 'function off(x, y) {
      return (x > y ? x - y : y - x) > 1.2e-7 * (y < 0 ? -y : y) }
    BEGIN { exit off(a, b) || off(c, d) }' ||
    fail "grid values $g_min to $g_max, slice values $vmin to $vmax"
  same_place "$g_min_x,$g_min_y" "$vmin_at" || fail "grid minimum at $g_min_x,$g_min_y, slice minimum at $vmin_at"
  same_place "$g_max_x,$g_max_y" "$vmax_at" || fail "grid maximum at $g_max_x,$g_max_y, slice maximum at $vmax_at"

  # Every node against its line of the slice, longitudes compared modulo 360.
  gmt grd2xyz grid.nc >grid.xyz || fail "gmt grd2xyz grid.nc"
  awk 'function place(x, y) { x = (x % 360 + 360) % 360; return sprintf("%.4f,%.4f", x == 360 ? 0 : x, y) }
    FNR == NR { if (place($1, $2) in node) { print "node " $1 "," $2 " twice"; exit 1 }
                node[place($1, $2)] = $3; nodes++; next }
    { v = ($3 == "NaN" || $3 ~ /Infinity/) ? "NaN" : $3 + 0; p = place($1, $2)
      if (!(p in node)) { print "no node for line " FNR ": " $0; exit 1 }
      g = node[p]
      if (v == "NaN") { if (g != "NaN" && g != "nan") { print "node " p " holds " g ", line " FNR " " $3; exit 1 } }
      else if (g == "NaN" || g == "nan" || (g - v > 1.2e-7 * (v < 0 ? -v : v) || v - g > 1.2e-7 * (v < 0 ? -v : v))) {
        print "node " p " holds " g ", line " FNR " " $3; exit 1 }
      used[p] }
    END { n = 0; for (p in used) n++; if (n != nodes) { print n " of " nodes " nodes have a line"; exit 1 } }' \
    grid.xyz "$slice" >compare.out || fail "grid against the slice: $(cat compare.out)"

  # The map covers every cell whole (half a step beyond the outer nodes, cut at the poles),
  # and its palette reaches the largest change either way.
  local drawn
  drawn=$(sed -n 's/^defslice-map: drew a map over longitude \(.*\) to \(.*\), latitude \(.*\) to \(.*\), palette -\(.*\) to \(.*\) .*$/\1 \2 \3 \4 \5 \6/p' map.out)
  if [ -z "$drawn" ] && grep -q '^defslice-map: drew a profile ' map.out; then
    return 0
  fi
  awk -v drawn="$drawn" -v w="$g_w" -v s="$g_s" -v n="$g_n" -v dx="$g_dx" -v dy="$g_dy" -v nx="$nlon" \
    -v pixel="$(cut -f17 <<<"$info")" -v lo="$vmin" -v hi="$vmax" 'function near(a, b) {
      return (a > b ? a - b : b - a) <= 1e-6 * (1 + (b < 0 ? -b : b)) }
    BEGIN {
      if (split(drawn, d, " ") != 6 || d[5] != d[6]) exit 1
      if (!pixel) { w -= dx / 2; s -= dy / 2; n += dy / 2 }
      if (s < -90) s = -90; if (n > 90) n = 90
      m = -lo > hi ? -lo : hi; if (lo > m) m = lo; if (-hi > m) m = -hi
      global = near(nx * dx, 360)
      exit !(near(d[2] - d[1], nx * dx) && (global || near(d[1], w)) && near(d[3], s) && near(d[4], n) &&
             near(d[5], m)) }' || fail "expected the cells and a palette of +-max|change|: $(cat map.out)"

  # The PNG: the longer side 16 cm at 150 dpi; frame, title and colour bar add a margin.
  # Pixels of the palette's blue or red, |blue - red| > 40, above the colour bar (the bottom
  # 2 cm, Y counted from the bottom); the grid of their count has the PNG's size.
  gmt grdmath "map.png=gd+b2" "map.png=gd+b0" SUB ABS 40 GT Y 118 GE MUL SUM = colour.nc ||
    fail "map.png is not an image GMT reads"
  local coloured png_w png_h
  read -r coloured png_w png_h <<<"$(gmt grdinfo -C colour.nc | cut -f6,10,11)"
  read -r want_w want_h <<<"$(awk -v dx="$g_dx" -v dy="$g_dy" -v nx="$nlon" -v ny="$nlat" -v s="$g_s" -v n="$g_n" \
    -v pixel="$(cut -f17 <<<"$info")" 'BEGIN {
      if (!pixel) { s -= dy / 2; n += dy / 2 }
      if (s < -90) s = -90; if (n > 90) n = 90
      lon = nx * dx; lat = n - s; px = 16 / 2.54 * 150
      if (lon >= lat) print px, px * lat / lon; else print px * lon / lat, px }')"
  awk -v w="$png_w" -v h="$png_h" -v mw="$want_w" -v mh="$want_h" \
    'BEGIN { exit !(w >= mw + 10 && w <= mw + 150 && h >= mh + 150 && h <= mh + 300) }' ||
    fail "map.png is $png_w x $png_h pixels for a map of $want_w x $want_h"
  # The map shows colour in at least a twentieth of its area.
  awk -v c="$coloured" -v mw="$want_w" -v mh="$want_h" 'BEGIN { exit !(c >= 0.05 * mw * mh) }' ||
    fail "map.png has $coloured coloured pixels above its colour bar, for a map of $want_w x $want_h"
}

# check_colours PNG WEST EAST SOUTH NORTH LIMIT SLICE...: the colour of the map at each node of
# SLICE is the colour its value has in GMT's polar palette (blue, white, red in a straight line of
# RGB, /usr/share/gmt/cpt/matlab/polar.cpt) from -LIMIT to +LIMIT (LIMIT empty: the largest
# |value| of the slices), within 3 of 255 in each channel; the nodes holding the extremes
# therefore in pure blue and red. With several slices, the PNG holds a row of maps (panels) of
# one region, the first slice's on the left: there must be as many. A map's frame in the PNG is
# the box of its coloured pixels above the colour bar (panels: the runs of columns that hold
# coloured pixels); each node is read as the commonest colour of the 7 x 7 pixels around it that
# could be palette colours (a coastline may cross it), moved inside the frame for nodes on it. A
# coloured pixel is any that is not grey: the palette's white is only at 0, and the frame, the
# texts and the coastlines are grey.
check_colours() {
  local png=$1 w=$2 e=$3 s=$4 n=$5 given_limit=$6 width panels k
  shift 6
  panels=$#
  : >nodes.txt
  for ((k = 1; k <= panels; k++)); do
    awk -v p="$k" '{ print p, $1, $2, $3 }' "${!k}" >>nodes.txt
  done
  gmt grdmath "$png=gd+b0" 65536 MUL "$png=gd+b1" 256 MUL ADD "$png=gd+b2" ADD = rgb.nc ||
    fail "$png is not an image GMT reads"
  gmt grd2xyz rgb.nc -ZTLa >rgb.txt || fail "gmt grd2xyz rgb.nc"
  width=$(gmt grdinfo -C rgb.nc | cut -f10)
  awk -v W="$width" -v w="$w" -v e="$e" -v s="$s" -v n="$n" -v given_limit="$given_limit" -v panels="$panels" '
    function rgb(x) { return int(x / 65536) "/" int(x / 256) % 256 "/" x % 256 }
    function coloured(x,    r, g, b, hi, lo) {
      r = int(x / 65536); g = int(x / 256) % 256; b = x % 256
      hi = r > g ? r : g; hi = b > hi ? b : hi; lo = r < g ? r : g; lo = b < lo ? b : lo
      return hi > lo }
    function abs(x) { return x < 0 ? -x : x }
    FNR == 1 { file++ }
    file == 1 { panel[++nodes] = $1; lon[nodes] = $2; lat[nodes] = $3; value[nodes] = $4
      if (abs($4) > limit) limit = abs($4); next }
    file == 2 { row = int((FNR - 1) / W); col = (FNR - 1) % W
      if (coloured($1)) {
        if (top == "") top = row
        if (!ended) { if (row > bottom) bottom = row; if (left == "" || col < left) left = col; if (col > right) right = col
                      hit[col] = 1 }
        seen_row = row
      } else if (top != "" && !ended && row > seen_row + 1 && col == 0) ended = 1
      next }
    FNR == 1 {
      if (top == "") { print "no coloured pixels"; exit 1 }
      if (given_limit != "") limit = given_limit + 0
      # The frames: one box, or the runs of columns with coloured pixels (gaps of 3 or more
      # columns between them; runs under 20 columns are not maps).
      if (panels == 1) { runs = 1; from[1] = left; to[1] = right }
      else {
        runs = 0
        for (c = left; c <= right + 4; c++) {
          if (c in hit) { if (start == "") start = c; last = c }
          else if (start != "" && c > last + 3) {
            if (last - start >= 20) { from[++runs] = start; to[runs] = last }
            start = "" } } }
      if (runs != panels) { print runs " maps side by side in the picture, not " panels; exit 1 }
      # The 7 x 7 pixels around each node, told apart by their place; the cells of these maps
      # are wider than 7 pixels, so no pixel serves two nodes.
      for (k = 1; k <= nodes; k++) {
        l = from[panel[k]]; r = to[panel[k]]
        x = int(l + (lon[k] - w) / (e - w) * (r - l + 1))
        y = int(top + (n - lat[k]) / (n - s) * (bottom - top + 1))
        # Nodes on the frame (a pole, the first and last column) are read inside it.
        if (x < l + 3) x = l + 3; if (x > r - 3) x = r - 3
        if (y < top + 3) y = top + 3; if (y > bottom - 3) y = bottom - 3
        for (i = -3; i <= 3; i++) for (j = -3; j <= 3; j++) node_at[(y + i) * W + x + j] = k } }
    { at = FNR - 1
      if (at in node_at) {
        # Every colour of the palette has a channel at 255; the coastlines and their edges have
        # none, and count only where the node has nothing else.
        k = node_at[at]; weight = (int($1 / 65536) == 255 || $1 % 256 == 255) ? 1000 : 1
        c = count[k, $1] += weight; if (c > best[k]) { best[k] = c; colour[k] = $1 } } }
    END {
      if (top == "" || runs != panels) exit 1
      bad = 0
      for (k = 1; k <= nodes; k++) {
        c = colour[k]
        t = value[k] / limit
        if (t < 0) { R = 255 * (1 + t); G = R; B = 255 } else { R = 255; G = 255 * (1 - t); B = G }
        r = int(c / 65536); g = int(c / 256) % 256; b = c % 256
        if (abs(r - R) > 3 || abs(g - G) > 3 || abs(b - B) > 3) {
          printf "map %d: node %s, %s holds %s: drawn in %s, the palette gives %d/%d/%d\n", panel[k], lon[k], lat[k],
                 value[k], rgb(c), R, G, B
          bad = 1 } }
      exit bad }' nodes.txt rgb.txt rgb.txt >colours.out || fail "colours of $png: $(cat colours.out)"
}

# same_place "X,Y" "LON,LAT": the same point, longitudes modulo 360.
same_place() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    split(a, p, ","); split(b, q, ",")
    dx = ((p[1] - q[1]) % 360 + 360) % 360
    exit !((dx < 1e-4 || dx > 360 - 1e-4) && p[2] - q[2] < 1e-4 && q[2] - p[2] < 1e-4) }'
}

case $case_name in
  example)
    slice_from "$examples/model.txt"
    check_drawn deformation.txt ;;
  global_0_to_359.5)
    # Columns 180 to 359.5 come out lowered to -180 to -0.5.
    "${emulator[@]}" "$make_model" --nlat 19 --nlon 720 --ntimes 3 -o model.txt
    slice_from model.txt
    grep -q '^  -180.0000 ' deformation.txt || fail "the slice holds no lowered longitude"
    check_drawn deformation.txt
    awk -F'\t' '{ exit !($2 == -180 && $3 == 179.5) }' <<<"$info" || fail "not the grid -180 to 179.5: $info" ;;
  global_minus_180)
    "${emulator[@]}" "$make_model" --nlat 19 --nlon 72 --ntimes 3 --lon-shift 180 -o model.txt
    slice_from model.txt
    check_drawn deformation.txt ;;
  regional_date_line)
    # 170 to 190 east in 5-degree steps, 60 to 45 north: the slice holds 170, 175, then -180,
    # -175, -170. Values of both signs, the extremes unique. Also the title, the unit and a
    # PDF, whose plus signs GMT would otherwise read as modifiers.
    value() { echo "$(((($1 * 5 + $2) * 7) % 23 - 11)).25"; }
    model_by_hand 4 5 60 -170 5 5 value >model.txt
    slice_from model.txt
    check_drawn deformation.txt --title "A+B" --unit "mm+1"
    local_info=$(gmt grdinfo grid.nc)
    grep -q 'x_min: 170 x_max: 190 ' <<<"$local_info" || fail "not one piece from 170 to 190: $local_info"
    grep -q 'Title: A+B$' <<<"$local_info" || fail "grid title: $local_info"
    grep -q 'name: change \[mm+1\]' <<<"$local_info" || fail "grid unit: $local_info"
    "$map_script" deformation.txt -o map.pdf >map.out 2>map.err || fail "PDF: status $?: $(cat map.err)"
    [ "$(head -c 5 map.pdf)" = "%PDF-" ] || fail "map.pdf is not a PDF" ;;
  single_row | single_column)
    # One row at 45 north, 5-degree columns from 0, drawn from -180 (or one column at 10 east,
    # 5-degree rows from 60 to -60): pixel registration, square cells, drawn as a profile of the change; its
    # extremes are points in the palette's end colours.
    if [ "$case_name" = single_row ]; then
      value() { echo "$(((($2 * 37) % 73) - 36)).5"; }
      model_by_hand 1 72 45 0 5 5 value >model.txt
      profile='against longitude at latitude 45, longitude -182.5 to 177.5, palette -36.5 to 36.5 m'
    else
      value() { echo "$(((($1 * 37) % 25) - 12)).25"; }
      model_by_hand 25 1 60 -10 5 5 value >model.txt
      profile='against latitude at longitude 10, latitude -62.5 to 62.5, palette -12.25 to 12.25 m'
    fi
    slice_from model.txt
    check_drawn deformation.txt
    if [ "$case_name" = single_row ]; then
      awk -F'\t' '{ exit !($4 == 42.5 && $5 == 47.5 && $17 == 1) }' <<<"$info" ||
        fail "the row is not a 5-degree cell (pixel registration): $info"
    else
      awk -F'\t' '{ exit !($2 == 7.5 && $3 == 12.5 && $17 == 1) }' <<<"$info" ||
        fail "the column is not a 5-degree cell (pixel registration): $info"
    fi
    grep -qxF "defslice-map: drew a profile of change $profile" map.out || fail "not the profile: $(cat map.out)"
    for colour in "255 0 0" "0 0 255"; do
      read -r r g b <<<"$colour"
      gmt grdmath "map.png=gd+b0" "$r" EQ "map.png=gd+b1" "$g" EQ MUL "map.png=gd+b2" "$b" EQ MUL SUM = count.nc
      count=$(gmt grdinfo -C count.nc | cut -f6)
      # A point of 0.25 cm at 150 dpi covers about 150 pixels; the colour bar's ends add a few.
      awk -v c="$count" 'BEGIN { exit !(c >= 100) }' || fail "the profile has $count pixels of $colour"
    done ;;
  closing_column)
    # -180 to 180 in 90-degree steps: the last column, 180, comes out as -180 again and
    # repeats the first one's values; it is drawn once.
    value() { [ "$2" = 4 ] && set -- "$1" 0; echo "$(($1 * 4 + $2 - 7)).5"; }
    model_by_hand 5 5 60 180 30 90 value >model.txt
    slice_from model.txt
    check_drawn deformation.txt
    [ "$(cut -f10 <<<"$info")" = 4 ] || fail "not 4 columns: $info" ;;
  extremes)
    # 3 x 3 slices over the Pacific, -170 to -130 east, 20 north to 20 south, by 20: a ramp from
    # +S to -S (S, 0.75 S, ... -S) or S everywhere. Every node in its palette colour, the extremes
    # in the end colours, whatever the digits of S.
    while read -r pattern scale; do
      awk -v s="$scale" -v pattern="$pattern" 'BEGIN {
        for (i = 0; i < 3; i++) for (j = 0; j < 3; j++) {
          v = pattern == "ramp" ? s * (1 - (3 * i + j) / 4) : s
          printf "%15.4f%15.5f%15.7G\n", -170 + 20 * j, 20 - 20 * i, v } }' >slice.txt
      "$map_script" slice.txt -o map.png >map.out 2>map.err || fail "$pattern $scale: status $?: $(cat map.err)"
      check_colours map.png -180 -120 -30 30 "" slice.txt
    done <<'EOF'
ramp 0.1
const 0.1
const -0.1
ramp 509.2625
ramp 0.3
ramp 1E+30
ramp 1E-30
ramp 3E+38
EOF
    ;;
  example_colours)
    # The example model: its deepest cell (near 150 E, 70 N) and every other node in its colour.
    slice_from "$examples/model.txt"
    "$map_script" deformation.txt -o map.png >map.out 2>map.err || fail "status $?: $(cat map.err)"
    check_colours map.png -180 180 -90 90 "" deformation.txt ;;
  two_column_global)
    # -180 and 0, step 180: a global grid of two columns, +1 everywhere: red everywhere.
    awk 'BEGIN { for (y = -60; y <= 60; y += 30) for (x = -180; x <= 0; x += 180) printf "%15.4f%15.5f%15.7f\n", x, y, 1 }' \
      >slice.txt
    "$map_script" slice.txt -o map.png >map.out 2>map.err || fail "status $?: $(cat map.err)"
    check_colours map.png -180 180 -75 75 "" slice.txt
    # And between the nodes too: no white pixel inside the frame (coastlines are black).
    awk -v W="$(gmt grdinfo -C rgb.nc | cut -f10)" '{ row = int((NR - 1) / W); col = (NR - 1) % W }
      $1 == 16711680 { if (top == "") top = row; bottom = row; if (left == "" || col < left) left = col
                       if (col > right) right = col }
      END { print top, bottom, left, right }' rgb.txt >frame.txt
    read -r top bottom left right <frame.txt
    awk -v W="$(gmt grdinfo -C rgb.nc | cut -f10)" -v t="$top" -v b="$bottom" -v l="$left" -v r="$right" '
      { row = int((NR - 1) / W); col = (NR - 1) % W }
      row > t + 3 && row < b - 3 && col > l + 3 && col < r - 3 && $1 == 16777215 { white++ }
      END { print white + 0; exit white > 0 }' rgb.txt >white.txt || fail "$(cat white.txt) white pixels inside the map"
    grep -qxF 'defslice-map: drew a map over longitude -180 to 180, latitude -75 to 75, palette -1 to 1 m' map.out ||
      fail "$(cat map.out)" ;;
  record_layouts)
    # Slices that defslice writes under its record settings: each point over two lines
    # (TXU_FMT_RECL=40), records ending in CR, and in CR LF: each gives the grid of the plain slice.
    value() { echo "$(((($1 * 5 + $2) * 7) % 23 - 11)).25"; }
    model_by_hand 4 5 60 -170 5 5 value >model.txt
    slice_from model.txt
    mv deformation.txt plain.txt
    "$map_script" plain.txt -o plain.png --grid plain.nc >map.out 2>map.err || fail "plain: $(cat map.err)"
    gmt grd2xyz plain.nc >plain.xyz
    for setting in TXU_FMT_RECL=40 'TXR_FMT_TERMINATOR=LF;CR:30' 'TXR_FMT_TERMINATOR=LF;CRLF:30'; do
      env "$setting" "${emulator[@]}" "$defslice" model.txt 21000 >defslice.out || fail "defslice under $setting"
      case $setting in
        TXU_FMT_RECL=*) [ "$(wc -l <deformation.txt)" = 40 ] || fail "$setting: not two lines a point" ;;
        *CR:30) [ "$(tr -dc '\r' <deformation.txt | wc -c)" = 20 ] && [ "$(tr -dc '\n' <deformation.txt | wc -c)" = 0 ] ||
          fail "$setting: not CR records" ;;
        *CRLF:30) [ "$(grep -c $'\r$' deformation.txt)" = 20 ] || fail "$setting: not CR LF records" ;;
      esac
      "$map_script" deformation.txt -o layout.png --grid layout.nc >map.out 2>map.err ||
        fail "$setting: status $?: $(cat map.err)"
      gmt grd2xyz layout.nc >layout.xyz
      cmp -s plain.xyz layout.xyz || fail "$setting: another grid than the plain slice's"
      grep -q '^defslice-map: layout.png and layout.nc: 4 x 5 grid, longitude 170 to 190 by 5' map.out ||
        fail "$setting: $(cat map.out)"
    done ;;
  colatitudes)
    # A model in colatitudes (lat_first 0, lat_step -30, 7 rows: 0 to 180), and lat_first 200:
    # refused with one line that says why, and no map.
    value() { echo "$(($1 - $2)).5"; }
    for first in "0 -30 7" "200 5 2"; do
      read -r lat_first lat_step rows <<<"$first"
      model_by_hand "$rows" 4 "$lat_first" 0 "$lat_step" 90 value >model.txt
      slice_from model.txt
      set +e
      "$map_script" deformation.txt -o map.png >out.txt 2>err.txt
      status=$?
      set -e
      [ "$status" = 1 ] && [ ! -s out.txt ] && [ "$(wc -l <err.txt)" = 1 ] && [ ! -e map.png ] ||
        fail "lat_first $lat_first: status $status: $(cat out.txt err.txt)"
      grep -q '^defslice-map: deformation.txt: line [0-9]*: the latitude [0-9.]* is beyond -90 to 90 (latitudes are north of the equator, not colatitudes)$' err.txt ||
        fail "lat_first $lat_first: said $(cat err.txt)"
    done ;;
  outputs)
    # Outputs are checked before drawing: one line, status 1, nothing written or replaced, no
    # temporary file left behind.
    printf '%s\n' '0 0 1' '5 0 2' '0 5 3' '5 5 -4' >s.txt
    cp s.txt s.keep
    ln -s s.txt link.txt
    mkdir dir
    mkfifo pipe.png
    while IFS='|' read -r args message; do
      read -r -a words <<<"$args"
      set +e
      "$map_script" "${words[@]}" >out.txt 2>err.txt
      status=$?
      set -e
      [ "$status" = 1 ] && [ ! -s out.txt ] || fail "$args: status $status: $(cat out.txt err.txt)"
      [ "$(cat err.txt)" = "defslice-map: $message" ] || fail "$args: said [$(cat err.txt)], not [defslice-map: $message]"
      cmp -s s.txt s.keep || fail "$args: the slice was changed"
      [ -z "$(ls -A dir)" ] || fail "$args: wrote into dir"
      [ ! -e same.nc ] && [ ! -e s.png ] || fail "$args: an output was written"
      [ -z "$(find . -name '.defslice-map*')" ] || fail "$args: a temporary file is left"
      [ -p pipe.png ] || fail "$args: the FIFO was replaced"
    done <<'EOF'
s.txt -o s.txt|s.txt: the slice being drawn; give another name to write
s.txt -o ./s.txt|./s.txt: the slice being drawn; give another name to write
s.txt -o link.txt|link.txt: the slice being drawn; give another name to write
s.txt --grid s.txt|s.txt: the slice being drawn; give another name to write
s.txt -o same.nc --grid same.nc|same.nc: both the map and the grid; give them two names
s.txt -o dir|dir: a directory, not a file to write
s.txt -o dir/|dir/: a directory, not a file to write
s.txt --grid dir|dir: a directory, not a file to write
s.txt -o pipe.png|pipe.png: not a regular file; give another name to write
s.txt --grid pipe.png|pipe.png: not a regular file; give another name to write
s.txt -o /nonexistent/x.png|/nonexistent/x.png: no such directory /nonexistent
EOF
    # A drawing that fails (GMT failing at its last step) leaves the old outputs as they were and
    # no temporary file; a complete one replaces them.
    printf 'old\n' >old.png
    mkdir fake
    printf '#!/bin/sh\n[ "$1" = end ] && exit 1\nexec "%s" "$@"\n' "$(command -v gmt)" >fake/gmt
    chmod +x fake/gmt
    set +e
    PATH="$PWD/fake:$PATH" "$map_script" s.txt -o old.png --grid old.nc >out.txt 2>err.txt
    status=$?
    set -e
    [ "$status" = 1 ] && [ "$(wc -l <err.txt)" = 1 ] || fail "a failing gmt end: status $status: $(cat err.txt)"
    [ "$(cat old.png)" = old ] && [ ! -e old.nc ] || fail "a failed drawing replaced or wrote an output"
    [ -z "$(find . -name '.defslice-map*')" ] || fail "a failed drawing left a temporary file"
    "$map_script" s.txt -o old.png --grid old.nc >out.txt 2>err.txt || fail "replacing: $(cat err.txt)"
    [ "$(head -c 4 old.png | tail -c 3)" = PNG ] && [ -s old.nc ] || fail "old.png and old.nc not replaced"
    [ -z "$(find . -name '.defslice-map*')" ] || fail "a temporary file is left" ;;
  texts)
    # Titles and units as typed, in the grid and on the map: UTF-8 (±, °, µ, Greek), @, backslashes,
    # plus signs, brackets, and the default title, the file name. The map's texts are read back
    # from a PDF of it with Ghostscript's text extraction (Symbol's Delta reads back as U+2206).
    printf '%s\n' '0 0 1' '5 0 2' '0 5 3' '5 5 -4' >'a@b\c+d.txt'
    while IFS='|' read -r title unit; do
      args=(--unit "$unit")
      [ -z "$title" ] || args+=(--title "$title")
      "$map_script" 'a@b\c+d.txt' -o map.pdf --grid grid.nc "${args[@]}" >out.txt 2>err.txt ||
        fail "[$title] [$unit]: status $?: $(cat err.txt)"
      [ -n "$title" ] || title='a@b\c+d.txt'
      grid_info=$(gmt grdinfo grid.nc)
      grep -qxF "grid.nc: Title: $title" <<<"$grid_info" || fail "grid title, not [$title]: $grid_info"
      grep -qF "name: change [$unit]" <<<"$grid_info" || fail "grid unit, not [$unit]: $grid_info"
      gs -q -sDEVICE=txtwrite -o text.txt map.pdf || fail "gs cannot read map.pdf"
      sed 's/∆/Δ/g; s/\r$//; s/^ *//; s/ *$//' text.txt >lines.txt
      grep -qxF "$title" lines.txt || fail "map title, not [$title]: $(cat lines.txt)"
      grep -qxF "change [$unit]" lines.txt || fail "colour bar label, not [change [$unit]]: $(cat lines.txt)"
    done <<'EOF'
21 ka ± 1°|µm/yr
Δh, α to ω|m
a@b \x \053 A+B|m [WGS84]
|mm+1
EOF
    # Whatever encoding the user's GMT defaults name.
    mkdir -p home/.gmt
    printf 'PS_CHAR_ENCODING = Standard+\n' >home/.gmt/gmt.conf
    HOME=$PWD/home "$map_script" 'a@b\c+d.txt' -o map.pdf --title '± 1°' >out.txt 2>err.txt || fail "$(cat err.txt)"
    gs -q -sDEVICE=txtwrite -o text.txt map.pdf || fail "gs cannot read map.pdf"
    sed 's/\r$//; s/^ *//; s/ *$//' text.txt | grep -qxF '± 1°' || fail "under Standard+: $(cat text.txt)" ;;
  export_level)
    # Level 15 of the example's export is drawn from the very grid of defslice's slice for its
    # TIME, node by node (binary doubles compared byte for byte), on the same region and palette.
    export_of "$examples/model.txt" ex.nc
    "$map_script" --level 15 ex.nc -o level.png --grid level.nc >level.out 2>map.err ||
      fail "--level 15: status $?: $(cat map.err)"
    [ ! -s map.err ] || fail "--level 15 wrote on standard error: $(cat map.err)"
    grep -qxF 'defslice-map: level.png and level.nc: level 15 of ex.nc (time 21, TIME 21000), 46 x 72 grid, longitude -180 to 175 by 5, latitude -90 to 90 by 4, change -509.2625 to 50.2752 m' level.out ||
      fail "--level 15 said: $(cat level.out)"
    slice_from "$examples/model.txt"
    "$map_script" deformation.txt -o slice.png --grid slice.nc >slice.out 2>map.err || fail "the slice: $(cat map.err)"
    gmt grd2xyz level.nc -bo3d >level.xyz && gmt grd2xyz slice.nc -bo3d >slice.xyz || fail "gmt grd2xyz"
    [ "$(wc -c <level.xyz)" = $((46 * 72 * 24)) ] || fail "level.nc has not 46 x 72 nodes"
    cmp -s level.xyz slice.xyz || fail "the grid of level 15 is not the grid of its slice"
    [ "$(sed -n 2p level.out)" = "$(sed -n 2p slice.out)" ] ||
      fail "another region or palette: $(sed -n 2p level.out), the slice's: $(sed -n 2p slice.out)"
    # The value: every node of the map's grid is the value of the export at that place, as GMT
    # reads the file's layer itself (its longitudes 0 to 355).
    "$map_script" --time 2.1e4 --variable value ex.nc -o value.png --grid value.nc >value.out 2>map.err ||
      fail "--variable value: status $?: $(cat map.err)"
    gmt grdinfo value.nc | grep -q 'name: value \[m\]' || fail "value.nc: $(gmt grdinfo value.nc)"
    gmt grd2xyz value.nc >value.xyz && gmt grd2xyz 'ex.nc?value[14]' >direct.xyz || fail "gmt grd2xyz"
    awk 'function place(x, y) { x = (x % 360 + 360) % 360; return sprintf("%.4f,%.4f", x, y) }
      FNR == NR { node[place($1, $2)] = $3; n++; next }
      { if (node[place($1, $2)] != $3) { print "at " $1 "," $2 ": " node[place($1, $2)] ", the file " $3; exit 1 }; m++ }
      END { if (n != 3312 || m != n) { print n " nodes, " m " in the file"; exit 1 } }' value.xyz direct.xyz >compare.out ||
      fail "value.nc against the file's own layer: $(cat compare.out)"
    grep -q ', value -530.4834 to 52.3682 m$' value.out || fail "--variable value said: $(cat value.out)" ;;
  panels)
    # Levels 2 to 4 of a 3 x 3 model, whose largest changes are 1.25, 2.5 and 3.75 either way: three
    # panels side by side on one palette, -3.75 to 3.75, each node in its colour there (so 1.25 is
    # a third of the way to red, and only the last panel reaches pure red and blue), against
    # defslice's slices of those levels.
    pacific_levels 3 20 "0 1.5 10.5 21" 1.25 2.5 -3.75 >model.txt
    export_of model.txt model.nc --time-unit ka
    for time in 1500 10500 21000; do
      "${emulator[@]}" "$defslice" model.txt "$time" >defslice.out || fail "defslice model.txt $time"
      mv deformation.txt "slice$time.txt"
    done
    "$map_script" --panels 2-4 model.nc -o panels.png >out.txt 2>err.txt || fail "--panels: status $?: $(cat err.txt)"
    grep -qxF 'defslice-map: panels.png: 3 panels, levels 2 to 4 of model.nc, 3 x 3 grid, longitude -170 to -130 by 20, latitude -20 to 20 by 20, change -3.75 to 3.75 m' out.txt &&
      grep -qxF 'defslice-map: drew 1 x 3 panels of 8 x 8 cm, one palette -3.75 to 3.75 m' out.txt ||
      fail "--panels said: $(cat out.txt)"
    check_colours panels.png -180 -120 -30 30 "" slice1500.txt slice10500.txt slice21000.txt
    # Named by their TIMEs, in a PDF: each panel titled with its time and unit, the file's name
    # above them, the colour bar's label below.
    "$map_script" --panels-time 1500,1.05e4,21000.0001 model.nc -o panels.pdf >out.txt 2>err.txt ||
      fail "--panels-time: status $?: $(cat err.txt)"
    gs -q -sDEVICE=txtwrite -o text.txt panels.pdf || fail "gs cannot read panels.pdf"
    sed 's/\r$//; s/^ *//; s/ *$//; s/   */\n/g' text.txt >lines.txt
    for line in model.nc 'time 1.5 ka (level 2)' 'time 10.5 ka (level 3)' 'time 21 ka (level 4)' 'change [m]'; do
      grep -qxF "$line" lines.txt || fail "panels.pdf has no text [$line]: $(cat lines.txt)"
    done ;;
  animate | animate_mp4)
    # Three levels of 16 x 16 points, largest changes 0, 1.25 and 2.5 either way: three frames of
    # one size on one palette, -2.5 to 2.5, every node in its colour there as read back from the
    # GIF, whose 256 colours are fewer than the frames hold (the ramp's 256 values, the texts and
    # the coastlines over them); or an MP4 of three frames.
    need_tool gm graphicsmagick
    [ "$case_name" = animate ] || need_tool ffmpeg ffmpeg
    pacific_levels 16 4 "0 1.5 10.5" 1.25 -2.5 >model.txt
    export_of model.txt model.nc --time-unit ka
    for time in 1500 10500; do
      "${emulator[@]}" "$defslice" model.txt "$time" >defslice.out || fail "defslice model.txt $time"
      mv deformation.txt "slice$time.txt"
    done
    movie=anim.gif
    [ "$case_name" = animate ] || movie=anim.mp4
    if [ "$case_name" = animate ] && command -v script >/dev/null 2>&1; then
      # Standard error on a terminal (script's): a progress line, rewritten in place and cleared
      # at the end.
      script -qfec "$(printf '%q ' "$map_script" --animate model.nc -o "$movie") >out.txt" typescript.txt \
        >/dev/null </dev/null || fail "--animate on a terminal: status $?: $(cat typescript.txt)"
      sed '1d; $d' typescript.txt >terminal.txt
      grep -q $'\033\\[Kdefslice-map: drawing frame 3 of 3\r' terminal.txt &&
        [ "$(tail -c 5 terminal.txt | od -An -c | tr -d ' ')" = '\r033[K\n' ] ||
        fail "the progress line on the terminal: $(od -c terminal.txt | tail -n 5)"
    else
      "$map_script" --animate model.nc -o "$movie" >out.txt 2>err.txt || fail "--animate: status $?: $(cat err.txt)"
      [ ! -s err.txt ] || fail "--animate wrote on standard error (not a terminal): $(cat err.txt)"
    fi
    if [ "$case_name" = animate ]; then
      gm identify -format '%w %h\n' anim.gif >identified.txt || fail "gm cannot read anim.gif"
      grep . identified.txt >sizes.txt
      [ "$(wc -l <sizes.txt)" = 3 ] && [ "$(sort -u sizes.txt | wc -l)" = 1 ] || fail "frames of anim.gif: $(cat sizes.txt)"
      read -r width height <sizes.txt
      for frame in 2 3; do
        gm convert "anim.gif[$((frame - 1))]" -type TrueColor "frame$frame.png" || fail "gm cannot take frame $frame"
      done
      check_colours frame2.png -172 -108 -32 32 2.5 slice1500.txt
      check_colours frame3.png -172 -108 -32 32 2.5 slice10500.txt
    else
      ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=width,height,nb_read_frames -of csv=p=0 \
        anim.mp4 >probe.txt || fail "ffprobe cannot read anim.mp4"
      IFS=, read -r width height frames <probe.txt
      [ "$frames" = 3 ] || fail "anim.mp4 has $frames frames: $(cat probe.txt)"
    fi
    grep -q "^defslice-map: $movie: 3 frames of $width x $height pixels, [0-9.]* [KM]iB: levels 1 to 3 of model.nc, 16 x 16 grid, longitude -170 to -110 by 4, latitude -30 to 30 by 4$" out.txt &&
      grep -qxF 'defslice-map: one palette -2.5 to 2.5 m, change -2.5 to 2.5 m' out.txt || fail "--animate said: $(cat out.txt)"
    [ -z "$(ls -A scratch)" ] || fail "a scratch folder is left: $(ls scratch)" ;;
  export_errors)
    # Wrong levels, times, files and outputs: one line (two with the usage line) and the status,
    # nothing on standard output, the old outputs as they were, no temporary file or scratch
    # folder left behind.
    export_of "$examples/model.txt" ex.nc
    export_of "$examples/model.txt" one.nc --levels 1
    export_of "$examples/model.txt" changes.nc --variables change
    "${emulator[@]}" "$make_model" --nlat 2 --nlon 3 --times 0,1.5,1.5,2 -o shared.txt
    export_of shared.txt shared.nc --levels 1,2
    gmt grdmath -R0/10/0/10 -I5 X = grid.nc
    printf '%s\n' '0 0 1' '5 0 2' '0 5 3' '5 5 -4' >s.txt
    printf 'old\n' >old.png
    printf 'old\n' >old.gif
    while IFS='|' read -r args status message; do
      read -r -a words <<<"$args"
      set +e
      "$map_script" "${words[@]}" >out.txt 2>err.txt
      got=$?
      set -e
      [ "$got" = "$status" ] && [ ! -s out.txt ] || fail "$args: status $got: $(cat out.txt err.txt)"
      [ "$(head -n 1 err.txt)" = "defslice-map: $message" ] || fail "$args: said [$(cat err.txt)], not [defslice-map: $message]"
      if [ "$(wc -l <err.txt)" = 2 ]; then
        [ "$status" = 2 ] && tail -n 1 err.txt | grep -q '^usage: defslice-map ' || fail "$args: $(cat err.txt)"
      else
        [ "$(wc -l <err.txt)" = 1 ] || fail "$args: not one line: $(cat err.txt)"
      fi
      [ "$(cat old.png)" = old ] && [ "$(cat old.gif)" = old ] || fail "$args: an old output was replaced"
      [ -z "$(find . -name '.defslice-map*')" ] && [ -z "$(ls -A scratch)" ] || fail "$args: a temporary file is left"
    done <<'EOF'
--level 16 ex.nc -o old.png|1|ex.nc: no level 16 in this file, which holds levels 1 to 15
--level 1.5 ex.nc -o old.png|1|ex.nc: the level "1.5" is not a level number (1, 2, ...)
--time 21001 ex.nc -o old.png|1|ex.nc: no level of the model has TIME "21001" (1000 x its time in binary32): defslice finds no time level for it
--time 1500 shared.nc -o old.png|1|shared.nc: TIME "1500" selects a level that is not in this file: level 2 has that time, but so has a later level of the model, which defslice takes (the last match wins); this file holds levels 1, 2
--time 2000 shared.nc -o old.png|1|shared.nc: no level in this file has TIME "2000": it holds 2 of the model's 4 levels (1, 2)
--panels 1,16 ex.nc -o old.png|1|ex.nc: no level 16 in this file, which holds levels 1 to 15
--panels 1-13 ex.nc -o old.png|1|ex.nc: at most 12 panels, not 13
--panels-time 0,x ex.nc -o old.png|1|ex.nc: TIME "x" is not a number as defslice reads it (defslice stops with message 59)
--animate one.nc -o old.gif|1|one.nc: holds one level (1): an animation needs two or more (export more levels)
--level 1 grid.nc -o old.png|1|grid.nc: a netCDF file, but not an export of defslice-export: it has no global attribute defslice_export_version
--level 2 --variable value changes.nc -o old.png|1|changes.nc: this export has no variable value (it was exported without it)
--level 1 ex.nc -o map.jpg|1|map.jpg: a map is written as PNG (.png) or PDF (.pdf), not as map.jpg
--panels 1,2 ex.nc -o old|1|old: a map is written as PNG (.png) or PDF (.pdf), not as old
--animate ex.nc -o old.png|1|old.png: an animation is written as GIF (.gif) or MP4 (.mp4), not as old.png
--level 1 ex.nc -o ex.nc|1|ex.nc: the export being drawn; give another name to write
--level 1 s.txt -o old.png|2|s.txt: --level is for an export of defslice-export (a netCDF file); a slice file is drawn as it is
--animate s.txt -o old.gif|2|s.txt: --animate is for an export of defslice-export (a netCDF file); a slice file is drawn as it is
--variable value s.txt -o old.png|2|s.txt: --variable is for an export of defslice-export (a netCDF file); a slice file is drawn as it is
ex.nc -o old.png|2|ex.nc: an export of defslice-export: name a level with --level K or --time TIME, or draw --panels LEVELS or --animate
grid.nc -o old.png|1|grid.nc: a netCDF file, but not an export of defslice-export: it has no global attribute defslice_export_version
--level 1 --time 0 ex.nc -o old.png|2|one of --level, --time, --panels, --panels-time and --animate at a time
--panels 1,2 --grid g.nc ex.nc -o old.png|2|--grid keeps the grid of a single map, not of --panels or --animate
--variable height --level 1 ex.nc -o old.png|2|--variable is change or value, not height
EOF
    # A drawing that fails in a frame (GMT failing at the end of a drawing) or when the frames are
    # joined leaves the old animation as it was, and nothing else behind.
    pacific_levels 3 20 "0 1.5 10.5" 1.25 -2.5 >small.txt
    export_of small.txt small.nc
    mkdir fake
    for failing in "gmt end" "gm convert"; do
      read -r tool step <<<"$failing"
      command -v "$tool" >/dev/null 2>&1 || continue
      printf '#!/bin/sh\n[ "$1" = %s ] && exit 1\nexec "%s" "$@"\n' "$step" "$(command -v "$tool")" >"fake/$tool"
      chmod +x "fake/$tool"
      set +e
      PATH="$PWD/fake:$PATH" "$map_script" --animate small.nc -o old.gif >out.txt 2>err.txt
      got=$?
      set -e
      rm "fake/$tool"
      [ "$got" = 1 ] && [ "$(wc -l <err.txt)" = 1 ] && [ ! -s out.txt ] || fail "a failing $failing: status $got: $(cat out.txt err.txt)"
      grep -q "^defslice-map: $tool $step failed on small.nc" err.txt || fail "a failing $failing: said $(cat err.txt)"
      [ "$(cat old.gif)" = old ] || fail "a failing $failing replaced old.gif"
      [ -z "$(find . -name '.defslice-map*')" ] && [ -z "$(ls -A scratch)" ] || fail "a failing $failing left a temporary file"
    done ;;
  installed)
    # Installed as CMake installs it: the script in bin, its awk programs in share/defslice. Both
    # there and through a symbolic link to the script, it finds them; without them it says so.
    mkdir -p prefix/bin prefix/share/defslice elsewhere
    cp "$map_script" prefix/bin/defslice-map
    cp "$(dirname "$map_script")"/defslice-map-*.awk prefix/share/defslice/
    ln -s "$PWD/prefix/bin/defslice-map" elsewhere/m
    printf '%s\n' '0 0 1' '5 0 2' '0 5 3' '5 5 -4' >s.txt
    for script in prefix/bin/defslice-map elsewhere/m; do
      "$script" s.txt -o s.png >out.txt 2>err.txt || fail "$script: status $?: $(cat err.txt)"
      [ -s s.png ] && rm s.png || fail "$script: no map"
    done
    if [ -n "$helper" ]; then
      # An export needs the helper, which CMake installs in libexec/defslice; without it, one
      # line that says where it was looked for.
      export_of "$examples/model.txt" ex.nc --levels 1,2
      set +e
      env -u DEFSLICE_MAP_LEVEL prefix/bin/defslice-map --level 2 ex.nc -o e.png >out.txt 2>err.txt
      status=$?
      set -e
      [ "$status" = 1 ] && [ "$(wc -l <err.txt)" = 1 ] && [ ! -e e.png ] &&
        grep -q '^defslice-map: ex.nc: reading an export needs defslice-map-level, which is not in .*/prefix/libexec/defslice nor in .*/prefix/build/src/map ' err.txt ||
        fail "without the helper: status $status: $(cat err.txt)"
      mkdir -p prefix/libexec/defslice
      cp "$DEFSLICE_MAP_LEVEL" prefix/libexec/defslice/defslice-map-level
      env -u DEFSLICE_MAP_LEVEL prefix/bin/defslice-map --level 2 ex.nc -o e.png >out.txt 2>err.txt ||
        fail "with the helper installed: status $?: $(cat err.txt)"
      [ -s e.png ] || fail "with the helper installed: no map"
    fi
    rm prefix/share/defslice/defslice-map-text.awk
    set +e
    prefix/bin/defslice-map s.txt -o s.png >out.txt 2>err.txt
    status=$?
    set -e
    [ "$status" = 1 ] && [ "$(wc -l <err.txt)" = 1 ] && grep -q 'cannot find its awk programs, .* in .*/prefix/bin or .*/prefix/share/defslice$' err.txt ||
      fail "without its awk programs: status $status: $(cat err.txt)" ;;
  not_a_slice)
    # Each file is not the slice of a regular grid: status 1, one line on standard error
    # that names the file and the fault, nothing on standard output, no map.
    while IFS='|' read -r name text message; do
      printf '%b' "$text" >"$name.txt"
      set +e
      "$map_script" "$name.txt" -o "$name.png" >out.txt 2>err.txt
      status=$?
      set -e
      [ "$status" = 1 ] || fail "$name: status $status, not 1"
      [ ! -s out.txt ] || fail "$name: standard output: $(cat out.txt)"
      [ "$(wc -l <err.txt)" = 1 ] || fail "$name: not one line: $(cat err.txt)"
      [ "$(cat err.txt)" = "defslice-map: $name.txt: $message" ] ||
        fail "$name: said [$(cat err.txt)], not [defslice-map: $name.txt: $message]"
      [ ! -e "$name.png" ] || fail "$name: a map was written"
    done <<'EOF'
empty||empty: no grid points
two_fields|0 0 1\n5 0\n|line 2: the file ends inside a point: 2 of its three numbers (longitude, latitude, value)
four_fields|0 0 1 2\n|line 1: expected three numbers (longitude, latitude, value), found 4 fields
a_word|0 0 1\n5 0 x\n|line 2: the value "x" is not a number
a_nan_latitude|0 NaN 1\n|line 1: the latitude "NaN" is not a finite number
a_model_header|2 60 -170 0 0 5 5 4 5\n  0.00 21.00\n|line 1: expected three numbers (longitude, latitude, value), found 9 fields
a_point_twice|0 0 1\n5 0 2\n0 0 1\n5 0 2\n|line 3: the point (0, 0) repeats line 1
a_missing_point|0 0 1\n5 0 2\n0 5 3\n|not a full grid: 3 points for 2 latitudes x 2 longitudes
a_missing_column|0 0 1\n5 0 2\n15 0 3\n0 5 1\n5 5 2\n15 5 3\n|the longitudes are not evenly spaced: 3 values from 0 to 15, but 5 is off the step of 7.5
uneven_latitudes|0 0 1\n0 1 2\n0 3 3\n|the latitudes are not evenly spaced: 3 values from 0 to 3, but 1 is off the step of 1.5
closing_column_differs|-180 0 1\n0 0 2\n-180 0 5\n|line 3: the point (-180, 0) repeats line 1 with another value
repeat_inside_a_row|-180 0 1\n-180 0 1\n0 0 2\n|line 2: the point (-180, 0) repeats line 1
ragged_closing_column|-180 0 1\n0 0 2\n-180 0 1\n-180 30 3\n0 30 4\n|line 3: ragged closing column: 1 of 2 rows repeat their first point at their end
back\test@name|0 0 1 2\n|line 1: expected three numbers (longitude, latitude, value), found 4 fields
EOF
    # A missing file, and command lines that are wrong (status 2, the usage line).
    set +e
    "$map_script" no-such-file.txt >out.txt 2>err.txt
    status=$?
    set -e
    [ "$status" = 1 ] && [ "$(cat err.txt)" = "defslice-map: no-such-file.txt: no such readable file" ] ||
      fail "missing file: status $status, $(cat err.txt)"
    for args in "--frobnicate" "a.txt b.txt" "-o"; do
      set +e
      # shellcheck disable=SC2086
      "$map_script" $args >out.txt 2>err.txt
      status=$?
      set -e
      [ "$status" = 2 ] && tail -n 1 err.txt | grep -q '^usage: defslice-map ' ||
        fail "arguments '$args': status $status, $(cat err.txt)"
    done ;;
  without_gmt)
    # No gmt on the PATH: one line that names the Debian packages, status 1. (Only shell
    # built-ins run before the check, so an empty PATH is enough.)
    printf '0 0 1\n' >slice.txt
    set +e
    PATH=/nonexistent "$BASH" "$map_script" slice.txt >out.txt 2>err.txt
    status=$?
    set -e
    [ "$status" = 1 ] || fail "status $status, not 1"
    [ ! -s out.txt ] || fail "standard output: $(cat out.txt)"
    [ "$(wc -l <err.txt)" = 1 ] && grep -q 'gmt, gmt-gshhg-low and ghostscript' err.txt ||
      fail "said: $(cat err.txt)" ;;
  *)
    fail "no such case" ;;
esac
echo "ok"
