// The header and the time table of a model, read with the tool's readers, and the
// faults met on the way with their place in the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "info/model_file.h"

namespace defslice::info {

struct model_header {
  std::int32_t ntimes = 0;
  float lat_first = 0.0f;
  float lon_shift = 0.0f;
  float value_4 = 0.0f;
  float value_5 = 0.0f;
  float lat_step = 0.0f;
  float lon_step = 0.0f;
  std::int32_t nlat = 0;
  std::int32_t nlon = 0;
};

// A fault that ends the tool's run, where it was met.
struct read_fault {
  int message = 0;     // the tool's message number; 0: none
  bool placed = false;  // a place in the file is known
  file_place place;    // column 0 when only the line is known
  std::string text;    // the bytes of the offending text (empty at the end of the file)
  std::string item;    // what was being read
};

// The bytes of the text that starts at `at` in `record`: up to the next blank, comma
// or slash, at most `limit` bytes.
std::string text_at(const record_view& record, const char* at, std::size_t limit = 40);

// Reads the nine header values as the tool does. Returns 0 or the message number, with
// `fault` filled.
int read_header(model_file& file, model_header& header, read_fault& fault);

// Reads the time table (ntimes values; one record when ntimes is below 1) as the tool
// does. Returns 0 or the message number, with `fault` filled.
int read_time_table(model_file& file, std::int32_t ntimes, std::vector<float>& table, read_fault& fault);

// The place and item of a free-form read's fault: `stop` from the read, `describe`
// naming an element of its list.
template <typename Describe>
void place_fault(const model_file& file, int message, const value_stop& stop, Describe describe, read_fault& fault) {
  fault.message = message;
  fault.placed = true;
  if (message == 24) {
    fault.place = file.end_place();
  } else if (stop.at != nullptr) {
    fault.place = file.place_of(stop.at);
    fault.text = text_at(file.record(), stop.at);
  } else {
    fault.place = {file.line(), 0};
  }
  fault.item = describe(stop.element_known, stop.element);
}

}  // namespace defslice::info
