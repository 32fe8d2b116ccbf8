// The slice text of one level of an export: the records that defslice writes for that
// level, byte for byte, from the export's coordinates and values.
#pragma once

#include <span>

namespace defslice {
struct unit_connection;
}

namespace defslice::map {

// Writes one record per point, rows outermost, through `connection` (its descriptor,
// terminator and wrap margin, as for defslice's slice file): the longitude lowered by
// the slice's rule from the export's unlowered `lon`, the latitude `lat` as stored, and
// the point's value of `values` (nlat x nlon, rows first), each a 15-column field laid
// out as defslice's statement lays them out. Binary32 arithmetic, under the caller's
// floating-point mode. Returns 0, or the message number of a failed write (its error
// number in the connection's system_error); held output is written out before the
// return.
int write_slice_text(unit_connection& connection, std::span<const float> lat, std::span<const float> lon,
                     std::span<const float> values);

}  // namespace defslice::map
