# Reads a slice written by defslice for defslice-map: checks it, writes its points (one per
# node, non-finite values as NaN) to the file named by the variable `points`, and prints the
# grid it found as key=value lines, one per line, for the shell to read.
# Each failure is one line on standard error and exit status 1.
#
# Variables: name (the slice's name for messages; given in ENVIRON["DEFSLICE_MAP_NAME"] so that
# awk does not process backslashes in it), points (the output file).
# Run under LC_ALL=C. The record separator is set by the caller: "\n" (a final CR is dropped from
# each line, for CR LF slices) or "\r" (slices whose records end with CR).
#
# A slice is a stream of number triples (longitude, latitude, value). defslice writes one point
# per line, but under a record length shorter than a point's 45 characters a point is split over
# two or more lines. A line holds the whole of a point, or a part of one; never parts of two.
#
# The grid is worked out from the points: their distinct longitudes and latitudes, their steps
# and the region they span. Longitudes of 180 and above were lowered by 360 in the slice, so a
# grid from 0 to 359.5 arrives as 0 to 179.5 then -180 to -0.5; taken as a set of values that is
# again one regular grid, -180 to 179.5, with no seam and no repeated column. A regional grid
# that crosses the date line (170 to 190 arrives as 170 to 179, -180 to -170) is put back
# together by starting its columns after the widest gap between them. A grid that closes on
# itself (-180 to 180, or 0 to 360) repeats its first column as its last one; that column is
# dropped when every row repeats its first point with the same value, and is an error otherwise.

function fail(line, text) {
  if (line > 0) printf "%s: %s: line %d: %s\n", prog, name, line, text > "/dev/stderr"
  else printf "%s: %s: %s\n", prog, name, text > "/dev/stderr"
  failed = 1
  exit 1
}

# The same number always gives the same key, whatever its spelling (1.5, 1.5000000E+00, -0).
function key(x) {
  x += 0
  if (x == 0) x = 0
  return sprintf("%.9g", x)
}

function is_number(s) { return s ~ /^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?$/ }

function shell_sort(a, n,    gap, i, j, t) {
  for (gap = int(n / 2); gap > 0; gap = int(gap / 2))
    for (i = gap + 1; i <= n; i++) {
      t = a[i]
      for (j = i; j > gap && a[j - gap] > t; j -= gap) a[j] = a[j - gap]
      a[j] = t
    }
}

# The step of the sorted values v[1..n] when they are evenly spaced: each lies within a quarter
# of a step of first + k x step. A missing value shifts its neighbours by half a step or more.
function even_step(v, n, what,    step, k, off) {
  if (n < 2) return 0
  step = (v[n] - v[1]) / (n - 1)
  for (k = 1; k <= n; k++) {
    off = v[k] - (v[1] + (k - 1) * step)
    if (off < 0) off = -off
    if (off > step / 4)
      fail(0, sprintf("the %s are not evenly spaced: %d values from %.9g to %.9g, but %.9g is off the step of %.9g",
                      what, n, v[1], v[n], v[k], step))
  }
  return step
}

# x rounded to the nearest binary32 value (ties to even), as a grid of floats stores it. Values
# beyond the binary32 range stay as they are; defslice never writes them.
function binary32(x,    sign, p, ulp, q, r) {
  if (x == 0) return 0
  sign = 1
  if (x < 0) { sign = -1; x = -x }
  if (x >= 3.4028235677973366e38) return sign * x
  p = 1
  while (p > x) p /= 2
  while (p * 2 <= x) p *= 2
  # p = 2^e <= x < 2^(e+1); 24 bits of significand, and no finer than 2^-149 below 2^-126.
  ulp = p / 8388608
  if (ulp < 1.401298464324817e-45) ulp = 1.401298464324817e-45
  q = x / ulp
  r = int(q)
  if (q - r > 0.5 || (q - r == 0.5 && r % 2 == 1)) r++
  return sign * r * ulp
}

# One point, complete: its three texts and the line of each.
function take_point(lon_text, lat_text, value_text, lon_line, lat_line, value_line,    k, lat, point, value) {
  # Each spelling of a coordinate is checked and numbered once: the points are then told apart by
  # an integer made of the two numbers (arrays with integer keys stay fast).
  if (!(lon_text in lon_id)) {
    if (!is_number(lon_text)) fail(lon_line, "the longitude \"" lon_text "\" is not a finite number")
    k = key(lon_text)
    if (!(k in lon_of_key)) { lon_of_key[k] = ++nlon; lons[nlon] = k + 0 }
    lon_id[lon_text] = lon_of_key[k]
  }
  if (!(lat_text in lat_id)) {
    if (!is_number(lat_text)) fail(lat_line, "the latitude \"" lat_text "\" is not a finite number")
    k = key(lat_text)
    if (k + 0 < -90 || k + 0 > 90)
      fail(lat_line, "the latitude " lat_text " is beyond -90 to 90 (latitudes are north of the equator, " \
           "not colatitudes)")
    if (!(k in lat_of_key)) { lat_of_key[k] = ++nlat; lats[nlat] = k + 0 }
    lat_id[lat_text] = lat_of_key[k]
  }
  if (nlon >= 1000003) fail(lon_line, "more than a million longitudes")
  value = value_text
  if (value == "NaN" || value == "Infinity" || value == "-Infinity") {
    value = "NaN"
  } else if (!is_number(value)) {
    fail(value_line, "the value \"" value_text "\" is not a number")
  }
  lat = lat_id[lat_text]
  point = lat * 1000003 + lon_id[lon_text]
  # A row is a run of points with one latitude; a repeat of its first point may close it.
  if (points_read == 0 || lat != row_lat) {
    row_lat = lat; row_point = point; row_value = value_text; row_line = lon_line; pending = 0
  } else if (pending) {
    fail(pending, "the point (" pending_text ") repeats line " row_line)
  }
  points_read++
  if (point in seen) {
    if (point == row_point && value_text == row_value && lon_line > row_line) {
      pending = lon_line; pending_text = lon_text ", " lat_text; closing++
      if (closing == 1) closing_line = lon_line
      return
    }
    if (point == row_point && lon_line > row_line)
      fail(lon_line, "the point (" lon_text ", " lat_text ") repeats line " seen[point] " with another value")
    fail(lon_line, "the point (" lon_text ", " lat_text ") repeats line " seen[point])
  }
  seen[point] = lon_line
  if (value != "NaN") {
    if (points_n == nonfinite || value + 0 < vmin) vmin = value + 0
    if (points_n == nonfinite || value + 0 > vmax) vmax = value + 0
  } else {
    nonfinite++
  }
  points_n++
  print lon_text, lat_text, value > points
}

BEGIN {
  prog = "defslice-map"
  name = ENVIRON["DEFSLICE_MAP_NAME"]
  nlon = 0; nlat = 0; points_n = 0; points_read = 0; nonfinite = 0; closing = 0; pending = 0
  held = 0
}

{
  sub(/\r$/, "")
  if (NF == 0) next
  if (NF > 3) fail(NR, "expected three numbers (longitude, latitude, value), found " NF " fields")
  if (held + NF > 3)
    fail(NR, "the point begun on line " held_line[1] " has " held " of its three numbers, and this line " NF " more")
  for (f = 1; f <= NF; f++) {
    held++
    held_text[held] = $f
    held_line[held] = NR
  }
  if (held == 3) {
    take_point(held_text[1], held_text[2], held_text[3], held_line[1], held_line[2], held_line[3])
    held = 0
  }
}

END {
  if (failed) exit 1
  if (held > 0)
    fail(held_line[held], "the file ends inside a point: " held " of its three numbers (longitude, latitude, value)")
  if (points_read == 0) fail(0, "empty: no grid points")
  # A closing column repeats the first point of every row, or of none.
  if (closing > 0 && closing < nlat)
    fail(closing_line, "ragged closing column: " closing " of " nlat " rows repeat their first point at their end")
  if (points_n != nlon * nlat)
    fail(0, sprintf("not a full grid: %d points for %d latitudes x %d longitudes", points_n, nlat, nlon))
  shell_sort(lons, nlon)
  shell_sort(lats, nlat)
  # Longitudes go round: the grid starts after the widest gap between neighbours, counting the
  # gap from the last value round to the first. Those before the start move up by 360.
  if (nlon > 1) {
    widest = 0; at = 0
    for (k = 1; k < nlon; k++) if (lons[k + 1] - lons[k] > widest) { widest = lons[k + 1] - lons[k]; at = k }
    round_gap = lons[1] + 360 - lons[nlon]
    if (round_gap > 0 && widest > 1.5 * round_gap) {
      for (k = 1; k <= nlon; k++) turned[k] = k + at <= nlon ? lons[k + at] : lons[k + at - nlon] + 360
      for (k = 1; k <= nlon; k++) lons[k] = turned[k]
    }
  }
  dx = even_step(lons, nlon, "longitudes")
  dy = even_step(lats, nlat, "latitudes")
  # A single row or column spans nothing: its cells take the step of the other direction
  # (square cells), or one degree for a single point.
  if (nlon == 1) dx = nlat > 1 ? dy : 1
  if (nlat == 1) dy = nlon > 1 ? dx : 1
  global = nlon > 1 && (nlon * dx - 360 < dx / 4 && 360 - nlon * dx < dx / 4)
  printf "nlon=%d\nnlat=%d\n", nlon, nlat
  printf "west=%.10g\neast=%.10g\nsouth=%.10g\nnorth=%.10g\ndx=%.10g\ndy=%.10g\n", lons[1], lons[nlon], lats[1],
         lats[nlat], dx, dy
  printf "global=%d\nclosing=%d\nnonfinite=%d\n", global, closing, nonfinite
  if (nonfinite < points_n) {
    # The palette's limit: the largest magnitude as the grid's binary32 holds it, written with
    # enough digits (17) to be that very number, so that the extreme nodes are inside the palette.
    lo = binary32(vmin); hi = binary32(vmax)
    limit = -lo > hi ? -lo : hi
    if (limit == 0) limit = 1
    printf "vmin=%.9g\nvmax=%.9g\nlimit=%.17g\nlimit_shown=%.7g\n", vmin, vmax, limit, limit
  } else {
    printf "vmin=NaN\nvmax=NaN\nlimit=1\nlimit_shown=1\n"
  }
}
