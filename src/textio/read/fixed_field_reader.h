// Fixed-field reading under a layout text such as "(10F6.2)".
#pragma once

#include <cstddef>
#include <span>

#include "textio/read/record_reader.h"

namespace defslice {

// One read from a file unit of `items` in order under the layout text; starts on a new
// record and restarts the layout on a new record after its closing parenthesis.
// Faults are reported for the unit and end the run.
void read_fixed_fields(int unit, const char* layout, std::size_t layout_length, std::span<float> items);

// Where a fixed-field read stopped at its fault: the element being read (counted from
// 0) and, for a field that is not a number (64), the field's bytes in the last record
// taken and their column (counted from 0); `field` is nullptr for the other faults.
struct fixed_field_stop {
  std::size_t element;
  const char* field;
  std::size_t field_length;
  std::size_t column;
};

// The reading itself, without the reporting: compiles the layout, then takes the first
// record and every further one from `source` (a file source) and fills `items`.
// Returns 0, or the message number of the fault (62 for a layout text that does not
// fit the grammar); `stop`, when given, says where the read stopped.
int fill_fixed_fields(const record_source& source, const char* layout, std::size_t layout_length,
                      std::span<float> items, fixed_field_stop* stop = nullptr);

}  // namespace defslice
