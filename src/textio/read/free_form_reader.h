// Free-form reading: values separated by blanks, commas or ends of records, with
// nulls, "/", repeat counts and parenthesised pairs, into integer and real items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "textio/read/record_reader.h"

namespace defslice {

enum class item_type { integer4, real4 };

// `count` consecutive elements of one type starting at `first` (an array section), or a
// single variable (count 1). Items are filled strictly in order.
struct input_item {
  item_type type;
  void* first;
  std::size_t count;
  static input_item of(std::int32_t& v) { return {item_type::integer4, &v, 1}; }
  static input_item of(float& v) { return {item_type::real4, &v, 1}; }
  static input_item section(float* first, std::size_t count) { return {item_type::real4, first, count}; }
};

// One read from a file unit; starts on a new record. Faults are reported for the unit
// and end the run.
void read_free_form(int unit, std::span<const input_item> items);
inline void read_free_form(int unit, std::initializer_list<input_item> items) {
  read_free_form(unit, std::span<const input_item>(items.begin(), items.size()));
}

// One read from an internal record (unit -5, "Internal List-Directed Read").
void read_free_form_internal(const char* record, std::size_t length, std::span<const input_item> items);
inline void read_free_form_internal(const char* record, std::size_t length, std::initializer_list<input_item> items) {
  read_free_form_internal(record, length, std::span<const input_item>(items.begin(), items.size()));
}

inline constexpr const char* internal_read_name = "Internal List-Directed Read";

// The read_free_form of `skipped + count` reals from a file unit, for a next record that
// holds them all in the plainest form (take_real_record) and is already buffered whole
// or comes whole with the next read of the file: the values at `picks` among the
// `count` are stored in values[0], values[1] ..., the record is consumed, and the
// result is true. Otherwise false, with nothing consumed and nothing reported: the
// caller reads the record with read_free_form. `values` may then hold some of the
// values.
bool read_plain_reals(int unit, std::size_t skipped, std::size_t count, std::span<const std::size_t> picks,
                      float* values);

// Where one free-form read takes the records after its first. A file source reads on
// (its blanks include the carriage return; a value starting with T or F is a logical
// text); an internal source is a single record, whose end is the end of the file.
struct record_source {
  bool internal;
  // The next record, or the message number of the failure (24 at the end of the file).
  // Records handed out earlier may be invalid afterwards. Unused for an internal source.
  int (*next)(void* context, record_view& record);
  void* context;
  // Every record, the first included, is padded as the records of a connection are
  // (see record_view), so that the common numbers are scanned a word at a time.
  bool padded;
};

// The reading itself, without the reporting: fills `items` from `first` on, taking more
// records from `source` as needed. Returns 0 when every item has been dealt with, or
// the message number of the fault (items filled before it keep their new values).
int fill_free_form(record_view first, const record_source& source, std::span<const input_item> items);

}  // namespace defslice
