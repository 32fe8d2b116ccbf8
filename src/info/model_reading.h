// The model read with the model reader over counted records, and its faults as the
// inspector prints them: the place in the file, the offending text and what was being
// read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/model_reader.h"
#include "model/records.h"

namespace defslice::info {

using info_reader = model_reader<counted_records>;

// A fault that ends the tool's run, where it was met.
struct read_fault {
  int message = messages::none;  // the tool's message number
  bool placed = false;           // a place in the file is known
  file_place place;              // column 0 when only the line is known
  std::string text;              // the bytes of the offending text (empty at the end of the file)
  std::string item;              // what was being read
};

// "point 7 (row 1, column 7)".
std::string point_name(std::uint64_t point, std::int64_t row, std::int64_t column);

// The reader's fault as printed: the item named ("header value 2 (lat_first)", "time
// table, field 12", "point 7 (row 1, column 7), level 3").
read_fault describe_fault(const model_fault& fault);

// Reads the time table (ntimes values; one record when ntimes is below 1) as the tool
// does, into `table`. A header may promise more levels than the file holds: the table
// grows as it is read, in parts of whole records. Returns 0 or the message number
// (the reader's fault then says where).
int read_time_table(info_reader& reader, std::int32_t ntimes, std::vector<float>& table);

}  // namespace defslice::info
