// The records of an open model file as the model reader takes them, in two kinds: plain
// (what defslice reads through: nothing but the connection's own reads) and counted
// (the companions': the line of every record, the place of a byte, the bytes consumed).
//
// A records type offers what model_reader uses:
//   static constexpr bool counts_lines;
//   int next(record_view& record);      // the next record, or the message (fetch_record)
//   bool take_plain(std::size_t skipped, std::size_t count, std::span<const std::size_t> picks, float* values);
//                                       // read_plain_reals: the plain-record path
//   record_source source();             // the further records of a read
//   file_place place_of(const char* at) const;  // a byte of the last record handed out
//   file_place end_place() const;       // the end of the file (or its end-of-file mark)
//   std::uint64_t line() const;         // the line of the last record handed out
//   const record_view& record() const;  // the last record handed out
// The plain kind answers the place queries with unplaced values and keeps no record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "model/model_header.h"
#include "textio/read/free_form_reader.h"
#include "textio/read/record_reader.h"
#include "textio/units/unit_connection.h"

namespace defslice {

// The records of a connection, uncounted: each call is the connection's own read, so
// reading through them costs what reading the unit costs.
class plain_records {
 public:
  static constexpr bool counts_lines = false;

  explicit plain_records(unit_connection& connection) : connection_(connection) {}

  int next(record_view& record) { return fetch_record(connection_, record); }
  bool take_plain(std::size_t skipped, std::size_t count, std::span<const std::size_t> picks, float* values) {
    record_view record;
    std::size_t size;
    return read_plain_reals(connection_, skipped, count, picks, values, record, size);
  }
  record_source source() { return connection_records(connection_); }
  file_place place_of(const char*) const { return {}; }
  file_place end_place() const { return {}; }
  std::uint64_t line() const { return 0; }
  const record_view& record() const { return no_record_; }
  unit_connection& connection() { return connection_; }

 private:
  unit_connection& connection_;
  record_view no_record_{nullptr, 0};
};

// The records of a connection with their lines counted: every record handed out, by
// next, by the plain-record path or to a read as a further record, is counted, and the
// end-of-file mark (a cut record that is refused) counts as a line of its own.
class counted_records {
 public:
  static constexpr bool counts_lines = true;

  explicit counted_records(unit_connection& connection) : connection_(connection) {}
  counted_records(const counted_records&) = delete;
  counted_records& operator=(const counted_records&) = delete;

  int next(record_view& record);
  bool take_plain(std::size_t skipped, std::size_t count, std::span<const std::size_t> picks, float* values);
  record_source source() { return {false, next_of, this, true}; }
  file_place place_of(const char* at) const { return {line_, static_cast<std::uint64_t>(at - record_.data) + 1}; }
  file_place end_place() const;
  std::uint64_t line() const { return line_; }
  const record_view& record() const { return record_; }
  // Bytes of the file consumed so far (records with their terminators).
  std::uint64_t offset() const { return offset_; }
  // For a connection positioned at byte `offset` of its file, where line `line` + 1
  // starts: the records are counted from there.
  void continue_from(std::uint64_t line, std::uint64_t offset) {
    line_ = line;
    offset_ = offset;
  }
  // The byte that ends a record (the rest of the terminator, if any, stays in the
  // record as read).
  char split() const;
  unit_connection& connection() { return connection_; }

 private:
  void count(const record_view& record, std::size_t consumed);
  static int next_of(void* context, record_view& record);

  unit_connection& connection_;
  record_view record_{nullptr, 0};
  std::uint64_t line_ = 0;
  std::uint64_t offset_ = 0;
  std::size_t last_line_bytes_ = 0;  // bytes of the last line before its terminator
  bool last_terminated_ = true;
  bool mark_met_ = false;
};

}  // namespace defslice
