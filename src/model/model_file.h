// The model file opened by a companion as defslice opens its unit 10, without the
// reports: the same name rules, the same file, the same record terminator. defslice
// itself opens the unit through the unit table (open_unit), which reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "textio/units/unit_connection.h"

namespace defslice {

class model_file {
 public:
  model_file();
  ~model_file();
  model_file(const model_file&) = delete;
  model_file& operator=(const model_file&) = delete;

  // Opens the file named `name` as typed: a name that does not fit the 180-byte name
  // buffer is refused (43, check_model_file_name), the name is resolved as defslice
  // resolves its argument, the file opened with status old, and the records end where
  // TXR_FMT_TERMINATOR makes unit 10's end (a value that cannot be read leaves the
  // default, as defslice does after its warning). Returns 0 or the message number that
  // defslice reports for the same name; path() then names the file for the diagnostic.
  int open(std::string_view name);

  // The path that open() opens for `name`, resolved by the same rules; empty when open()
  // refuses the name itself (too long, blank, no working directory).
  static std::string resolved_path(std::string_view name);

  // Opens the regular file that `first` has open a second time, for a reader of its
  // own, with the same record terminator. False when it cannot be opened again as the
  // same file.
  bool open_again(const model_file& first);
  // Moves a connection that has read nothing yet to byte `offset` of its file.
  bool start_at(std::uint64_t offset);

  // The connection to read through (plain_records or counted_records).
  unit_connection& connection() { return connection_; }
  const char* path() const { return connection_.path; }
  // Bytes of a regular file; 0 for anything else.
  std::uint64_t size() const { return size_; }
  bool is_regular() const { return regular_; }
  // The system error of a failed open or read (for its text), 0 when none.
  int system_error() const { return connection_.system_error; }

 private:
  unit_connection connection_;
  std::uint64_t size_ = 0;
  bool regular_ = false;
};

}  // namespace defslice
