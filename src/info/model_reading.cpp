/*
 * Turns a fault held by the model reader into the strings that are printed, and fills the time
 * table part by part, so that memory follows what has been read. When read_time_table returns a
 * message, the reader holds the fault that describe_fault then takes. The printed names count from
 * 1 where the reader counts its elements from 0.
 */
#include "info/model_reading.h"

#include <algorithm>
#include <span>

namespace defslice::info {

std::string point_name(std::uint64_t point, std::int64_t row, std::int64_t column) {
  return "point " + std::to_string(point) + " (row " + std::to_string(row) + ", column " + std::to_string(column) + ")";
}

read_fault describe_fault(const model_fault& fault) {
  read_fault described;
  described.message = fault.message;
  described.placed = fault.placed;
  described.place = fault.place;
  described.text = std::string(fault.text());
  switch (fault.section) {
    case model_section::header:
      described.item = fault.element_known ? header_value_name(fault.element) : "header";
      break;
    case model_section::time_table: described.item = "time table, field " + std::to_string(fault.element + 1); break;
    case model_section::grid:
      described.item = point_name(fault.point, fault.row, fault.column);
      if (!fault.element_known) break;
      if (fault.element == 0) {
        described.item += ", longitude";
      } else if (fault.element == 1) {
        described.item += ", latitude";
      } else {
        // Elements 0 and 1 are the coordinates, so element 2 is level 1 and element 4 is level 3.
        described.item += ", level " + std::to_string(fault.element - 1);
      }
      break;
  }
  return described;
}

int read_time_table(info_reader& reader, std::int32_t ntimes, std::vector<float>& table) {
  const std::size_t count = ntimes > 0 ? static_cast<std::size_t>(ntimes) : 0;
  // Parts of whole records (ten values each) take the same records and values as the
  // tool's one read: it too goes on on a new record after every tenth.
  constexpr std::size_t values_per_read = std::size_t{10} << 16;
  table.clear();
  std::size_t done = 0;
  // The body runs once even for a count of 0, which still asks the reader for its one record.
  // 1,000,000 values take two turns, 655,360 and then 344,640.
  do {
    const std::size_t now = std::min(values_per_read, count - done);
    table.resize(done + now);
    if (int message = reader.read_time_table(std::span<float>(table).subspan(done), done); message != messages::none) {
      return message;
    }
    done += now;
  } while (done < count);
  return messages::none;
}

}  // namespace defslice::info
