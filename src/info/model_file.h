// The model file read as the tool reads its unit 10, record by record, with the place
// of every record in the file: its line and where it starts, for pointing at a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "textio/read/fixed_field_reader.h"
#include "textio/read/free_form_reader.h"
#include "textio/read/record_reader.h"
#include "textio/units/units.h"

namespace defslice::info {

// A place in the file: 1-based line and column (bytes).
struct file_place {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
};

// Where a free-form read stopped: in the last record it was handed, at the first byte
// of the text that failed, or after the last value taken when it succeeded (nullptr
// when not known or at the end of the file); and the element (counted from 0 over the
// whole item list) that failed.
struct value_stop {
  const char* at = nullptr;
  std::size_t element = 0;
  bool element_known = false;
};

class model_file {
 public:
  model_file();
  ~model_file();
  model_file(const model_file&) = delete;
  model_file& operator=(const model_file&) = delete;

  // Opens the file named `name` as the tool opens its model file (unit 10, status old,
  // the name resolved as a command-line file name is, the record terminator from the
  // environment). Returns 0 or the message number the tool reports.
  int open(std::string_view name);

  const char* path() const { return connection_.path; }
  // Bytes of a regular file; 0 for anything else.
  std::uint64_t size() const { return size_; }
  bool is_regular() const { return regular_; }
  // The system error of a failed open or read (for its text), 0 when none.
  int system_error() const { return connection_.system_error; }

  // The next record, counted. 0, or the message number (24 at the end of the file or
  // at the end-of-file mark, 39 read error, 98 no memory).
  int next_record(record_view& record);

  // The free-form read of `skipped + count` reals when the next record holds them all
  // in the plainest form, as the tool's grid stage first tries it (read_plain_reals):
  // the values at `picks` stored in values[0], values[1] ..., the record taken.
  // Otherwise false, and nothing is taken.
  bool read_plain_reals(std::size_t skipped, std::size_t count, std::span<const std::size_t> picks, float* values);

  // A free-form read that starts on a new record, as the tool reads its header and
  // each grid point. Returns 0 or the message number; `stop` says where it stopped.
  int read_values(std::span<const input_item> items, value_stop& stop);

  // The fixed-field read of the time table under `layout`. Returns 0 or the message
  // number; `stop` says where it stopped.
  int read_fields(const char* layout, std::size_t layout_length, std::span<float> items, fixed_field_stop& stop);

  // The last record handed out and its line (0 before the first).
  const record_view& record() const { return record_; }
  std::uint64_t line() const { return line_; }
  // The place of a byte of the last record handed out.
  file_place place_of(const char* at) const;
  // The place of the end of the file (after the last record), or of the end-of-file
  // mark when a read met one.
  file_place end_place() const;
  // Bytes consumed so far.
  std::uint64_t offset() const { return offset_; }

 private:
  void count_record(const record_view& record, std::size_t consumed);
  static int next_for_reader(void* context, record_view& record);
  record_source source() { return {false, next_for_reader, this, true}; }

  unit_connection connection_;
  std::uint64_t size_ = 0;
  bool regular_ = false;
  record_view record_{nullptr, 0};
  std::uint64_t line_ = 0;
  std::uint64_t offset_ = 0;
  std::size_t last_line_bytes_ = 0;  // bytes of the last line before its terminator
  bool last_terminated_ = true;
  bool mark_met_ = false;
};

}  // namespace defslice::info
