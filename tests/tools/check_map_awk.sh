#!/usr/bin/env bash
# Table tests of the awk programs of defslice-map, without GMT:
#   slice  - defslice-map-slice.awk on tiny slices: the grid it finds (regular grids, the repeated
#            closing column of a global grid, a single row or column, two columns, the date line,
#            points split over lines) or the one line with which it refuses a slice;
#   limit  - the palette's limit, the largest magnitude rounded to binary32 as a grid of floats
#            stores it, against the C library's conversion to float (Debian's python3 struct);
#   text   - defslice-map-text.awk: what GMT is given to typeset a title or a unit.
# Usage: check_map_awk.sh CASE WORK_DIR TOOLS_DIR
set -euo pipefail

case_name=$1 work=$2 tools=$3
failures=0
fail() {
  echo "FAIL [$case_name]: $*" >&2
  failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
cd "$work"

# read_slice TEXT RS: runs the slice reader on the bytes of TEXT (printf %b) with record
# separator RS; leaves its standard output in out.txt, its standard error in err.txt, the status
# in $status.
read_slice() {
  printf '%b' "$1" >slice.txt
  set +e
  DEFSLICE_MAP_NAME='s\1.txt' LC_ALL=C awk -v RS="$2" -v points=points.txt -f "$tools/defslice-map-slice.awk" \
    slice.txt >out.txt 2>err.txt
  status=$?
  set -e
}

case $case_name in
  slice)
    # name | record separator | slice (printf %b) | expected: key=value pairs that must all be in
    # the output (blank-separated), or "error: " and the whole line on standard error.
    while IFS='|' read -r name rs text expected; do
      read_slice "$text" "$rs"
      case $expected in
        error:*)
          want="defslice-map: s\\1.txt: ${expected#error: }"
          [ "$status" = 1 ] || fail "$name: status $status, not 1"
          [ ! -s out.txt ] || fail "$name: printed $(tr '\n' ' ' <out.txt)"
          [ "$(cat err.txt)" = "$want" ] || fail "$name: said [$(cat err.txt)], not [$want]" ;;
        *)
          [ "$status" = 0 ] && [ ! -s err.txt ] || { fail "$name: status $status: $(cat err.txt)"; continue; }
          for pair in $expected; do
            grep -qxF -- "$pair" out.txt || fail "$name: no $pair in: $(tr '\n' ' ' <out.txt)"
          done ;;
      esac
    done <<'EOF'
regular 2x3|\n|0 10 1\n5 10 2\n10 10 3\n0 15 4\n5 15 5\n10 15 6\n|nlon=3 nlat=2 west=0 east=10 south=10 north=15 dx=5 dy=5 global=0 closing=0 vmin=1 vmax=6
spellings of one coordinate|\n|0.0000000 10.00000 1\n5.0 10 2\n0 1.5E+01 3\n5 15.0 4\n|nlon=2 nlat=2 west=0 east=5 south=10 north=15
lowered longitudes join up|\n|0 0 1\n90 0 2\n-180 0 3\n-90 0 4\n|nlon=4 west=-180 east=90 dx=90 global=1 closing=0
closing column dropped|\n|-180 0 1\n0 0 2\n-180 0 1\n-180 30 3\n0 30 4\n-180 30 3\n|nlon=2 nlat=2 west=-180 east=0 dx=180 global=1 closing=2
two columns, not global|\n|0 0 1\n10 0 2\n0 5 3\n10 5 4\n|nlon=2 dx=10 global=0
two columns, global|\n|0 0 1\n-180 0 1\n0 30 1\n-180 30 1\n|nlon=2 west=-180 east=0 dx=180 global=1
date line, 170 to 190|\n|170 0 1\n175 0 2\n-180 0 3\n-175 0 4\n-170 0 5\n|nlon=5 west=170 east=190 dx=5 global=0
single row|\n|0 45 1\n5 45 2\n10 45 -3\n|nlon=3 nlat=1 dx=5 dy=5 vmin=-3 vmax=2
single column|\n|7 -10 1\n7 0 2\n7 10 3\n7 20 4\n|nlon=1 nlat=4 dx=10 dy=10 south=-10 north=20
single point|\n|7 8 -2\n|nlon=1 nlat=1 dx=1 dy=1 vmin=-2 vmax=-2 limit=2
poles included|\n|0 -90 1\n180 -90 1\n0 90 2\n180 90 2\n|nlat=2 south=-90 north=90
non-finite values|\n|0 0 NaN\n5 0 Infinity\n0 5 -Infinity\n5 5 2.5\n|nonfinite=3 vmin=2.5 vmax=2.5
only non-finite values|\n|0 0 NaN\n|nonfinite=1 vmin=NaN vmax=NaN limit=1
zero everywhere|\n|0 0 0\n5 0 -0.0000000E+00\n|vmin=0 vmax=0 limit=1
two lines a point (record length 40)|\n|       0.000000       10.00000\n       1.000000\n       5.000000       10.00000\n       2.000000\n|nlon=2 nlat=1 vmin=1 vmax=2
a point over three lines|\n|0\n10\n1\n5 10\n2\n|nlon=2 nlat=1 vmin=1 vmax=2
blank lines between points|\n|0 10 1\n\n5 10 2\n\n|nlon=2 nlat=1
CR LF records|\n|0 10 1\r\n5 10 2\r\n|nlon=2 nlat=1 vmin=1 vmax=2
CR records|\r|0 10 1\r5 10 2\r0 15 3\r5 15 4\r|nlon=2 nlat=2 vmin=1 vmax=4
CR records, points over two|\r|0 10\r1\r5 10\r2\r|nlon=2 nlat=1 vmin=1 vmax=2
empty|\n||error: empty: no grid points
blank lines only|\n|\n\n  \n|error: empty: no grid points
four fields|\n|0 0 1 2\n|error: line 1: expected three numbers (longitude, latitude, value), found 4 fields
a model header|\n|2 60 -170 0 0 5 5 4 5\n  0.00 21.00\n|error: line 1: expected three numbers (longitude, latitude, value), found 9 fields
parts of two points on a line|\n|0 0\n1 5\n0 2\n|error: line 2: the point begun on line 1 has 2 of its three numbers, and this line 2 more
ends inside a point|\n|0 0 1\n5 0\n|error: line 2: the file ends inside a point: 2 of its three numbers (longitude, latitude, value)
a word for a value|\n|0 0 1\n5 0 x\n|error: line 2: the value "x" is not a number
value on the next line is a word|\n|0 0\nabc\n|error: line 2: the value "abc" is not a number
NaN latitude|\n|0 NaN 1\n|error: line 1: the latitude "NaN" is not a finite number
Infinity longitude|\n|Infinity 0 1\n|error: line 1: the longitude "Infinity" is not a finite number
colatitudes|\n|0 0 1\n0 90 2\n0 180 3\n|error: line 3: the latitude 180 is beyond -90 to 90 (latitudes are north of the equator, not colatitudes)
latitude first 200|\n|0 200 1\n|error: line 1: the latitude 200 is beyond -90 to 90 (latitudes are north of the equator, not colatitudes)
just below -90|\n|0 -90.00001 1\n|error: line 1: the latitude -90.00001 is beyond -90 to 90 (latitudes are north of the equator, not colatitudes)
a point twice|\n|0 0 1\n5 0 2\n0 0 1\n5 0 2\n|error: line 3: the point (0, 0) repeats line 1
missing point|\n|0 0 1\n5 0 2\n0 5 3\n|error: not a full grid: 3 points for 2 latitudes x 2 longitudes
missing column|\n|0 0 1\n5 0 2\n15 0 3\n0 5 1\n5 5 2\n15 5 3\n|error: the longitudes are not evenly spaced: 3 values from 0 to 15, but 5 is off the step of 7.5
uneven latitudes|\n|0 0 1\n0 1 2\n0 3 3\n|error: the latitudes are not evenly spaced: 3 values from 0 to 3, but 1 is off the step of 1.5
closing column with another value|\n|-180 0 1\n0 0 2\n-180 0 5\n|error: line 3: the point (-180, 0) repeats line 1 with another value
repeat inside a row|\n|-180 0 1\n-180 0 1\n0 0 2\n|error: line 2: the point (-180, 0) repeats line 1
ragged closing column|\n|-180 0 1\n0 0 2\n-180 0 1\n-180 30 3\n0 30 4\n|error: line 3: ragged closing column: 1 of 2 rows repeat their first point at their end
ragged closing column, last row|\n|-180 0 1\n0 0 2\n-180 30 3\n0 30 4\n-180 30 3\n-180 60 5\n0 60 6\n|error: line 5: ragged closing column: 1 of 3 rows repeat their first point at their end
EOF
    # The points file: one line per node, the closing column left out, non-finite values as NaN.
    read_slice '-180 0 1\n0 0 Infinity\n-180 0 1\n' '\n'
    [ "$(cat points.txt)" = $'-180 0 1\n0 0 NaN' ] || fail "points of a closed row: $(cat points.txt)" ;;
  limit)
    # The limit is the binary32 value of the largest magnitude, printed with 17 digits: read back,
    # it must be that float exactly, never the shorter decimal just inside it.
    reference=/usr/bin/python3
    [ -x "$reference" ] || { echo "no $reference: skipped"; exit 77; }
    while read -r lo hi; do
      read_slice "0 0 $lo\n5 0 $hi\n" '\n'
      [ "$status" = 0 ] || { fail "$lo $hi: status $status: $(cat err.txt)"; continue; }
      got=$(sed -n 's/^limit=//p' out.txt)
      want=$("$reference" -c '
import struct, sys
f = lambda s: struct.unpack("f", struct.pack("f", float(s)))[0]
m = max(abs(f(sys.argv[1])), abs(f(sys.argv[2])))
print(repr(m if m > 0 else 1.0))' "$lo" "$hi")
      "$reference" -c 'import sys; sys.exit(float(sys.argv[1]) != float(sys.argv[2]))' "$got" "$want" ||
        fail "$lo to $hi: limit $got, the binary32 extreme is $want"
    done <<'EOF'
-0.1 0.1
0.1 0.1
-0.1 -0.1
-509.2625 50.2752
0.3 -0.2
-0.7 0.5
1e30 -1e30
1e-30 -1e-30
3e38 -3e38
3.4028235E+38 0
1.17549435E-38 0
16777217 0
0.3333333 -0.3333333
123456.79 -2.5
EOF
    ;;
  text)
    # typed text | what GMT is given (octal codes under ISOLatin1+, Greek from the Symbol font).
    while IFS='|' read -r typed expected; do
      got=$(DEFSLICE_MAP_TEXT=$typed LC_ALL=C awk -f "$tools/defslice-map-text.awk")
      [ "$got" = "$expected" ] || fail "[$typed] gave [$got], not [$expected]"
    done <<'EOF'
deformation.txt|deformation.txt
21 ka ± 1°|21 ka \261 1\260
µm/yr|\265m/yr
Δh in mm|@~D@~h in mm
αβγ ω Ω|@~a@~@~b@~@~g@~ @~w@~ @~W@~
ςσ|@~V@~@~s@~
a@b.txt|a@@b.txt
C:\data\s.txt|C:\134data\134s.txt
\053 stays|\134053 stays
A+B|A\053B
m [WGS84]|m [WGS84]
Zürich é ÿ|Z\374rich \351 \377
€ and ✓|? and ?
EOF
    # A Latin-1 byte that starts no UTF-8 sequence stands for itself.
    got=$(DEFSLICE_MAP_TEXT=$(printf 'caf\351.txt') LC_ALL=C awk -f "$tools/defslice-map-text.awk")
    [ "$got" = 'caf\351.txt' ] || fail "Latin-1 name gave [$got]" ;;
  *)
    fail "no such case" ;;
esac
[ "$failures" = 0 ] || exit 1
echo ok
