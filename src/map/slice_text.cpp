/*
 * Lays out one record per grid point and passes it to the connection. Longitude fields are made
 * once for the whole level and the latitude field once per row, so only the value is new at each
 * point. The first failed write leaves its number in `message`, which ends both loops and skips
 * the final write-out.
 */
#include "map/slice_text.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "model/geometry.h"
#include "textio/convert/number_format.h"
#include "textio/message_numbers.h"
#include "textio/units/unit_connection.h"
#include "textio/write/output_item.h"
#include "textio/write/record_layout.h"
#include "textio/write/record_writer.h"

namespace defslice::map {

int write_slice_text(unit_connection& connection, std::span<const float> lat, std::span<const float> lon,
                     std::span<const float> values) {
  // The columns a statement's records may take: the connection's wrap margin (which holds
  // the block size when it has none).
  const std::size_t limit = static_cast<std::size_t>(std::max(connection.wrap_margin, 0));
  // With no positive margin `limit` is 0, and the buffer is then sized from the smallest record
  // limit instead.
  std::vector<char> record(std::max(limit, smallest_record_limit) + widest_field + record_terminator_room);
  int message = 0;
  const auto finish = [&](std::size_t length) {
    // Once a write has failed, later records are dropped and the first message is kept.
    if (message == 0) message = write_record(connection, record.data(), length);
  };

  // The field text of every column's longitude, made once: the same for each row.
  std::vector<char> lon_fields(lon.size() * real_field_width);
  for (std::size_t j = 0; j < lon.size(); ++j) {
    format_real_item(lowered_longitude(lon[j]), lon_fields.data() + j * real_field_width);
  }
  // Advances once per point with no bounds check: `values` must hold at least lat.size() x
  // lon.size() floats, rows first.
  const float* value = values.data();
  for (std::size_t i = 0; i < lat.size() && message == 0; ++i) {
    char lat_field[real_field_width];
    format_real_item(lat[i], lat_field);
    for (std::size_t j = 0; j < lon.size() && message == 0; ++j) {
      const output_item items[] = {output_item::formatted(lon_fields.data() + j * real_field_width),
                                   output_item::formatted(lat_field), output_item::of(*value++)};
      lay_out_unit_statement(items, record.data(), limit, put_number_field, finish);
    }
  }
  if (message == 0) {
    // This call returns a system error number, not a message number, so both are set here.
    if (const int error = write_out_held_output(connection); error != 0) {
      connection.system_error = error;
      message = messages::write_error;
    }
  }
  return message;
}

}  // namespace defslice::map
