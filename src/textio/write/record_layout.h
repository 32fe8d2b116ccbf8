// Record layout of free-form output: which column each item of a statement takes and
// where one record ends and the next begins. Pure: the caller supplies the field text
// of numeric items and takes the finished records; nothing here reports or writes.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>

#include "textio/convert/number_format.h"
#include "textio/message_numbers.h"
#include "textio/write/output_item.h"

namespace defslice {

// Integers take 12 columns and reals 15; a text takes its own length.
constexpr std::size_t field_width(output_item::kind_type kind) {
  return kind == output_item::kind_type::integer ? std::size_t{integer_field_width} : std::size_t{real_field_width};
}

inline constexpr std::size_t widest_field = real_field_width;

// The smallest limit with room for the blank that begins a record and one character
// of text after it; a smaller limit is read as this one.
inline constexpr std::size_t smallest_record_limit = 2;

// The field text of a numeric item, exactly field_width(item.kind) characters.
inline void put_number_field(const output_item& item, char* destination) {
  if (item.kind == output_item::kind_type::integer) {
    format_integer_item(item.integer, destination);
  } else if (item.real_field != nullptr) {
    std::memcpy(destination, item.real_field, real_field_width);
  } else {
    format_real_item(item.real, destination);
  }
}

// Lays out one statement to a unit into records of at most `limit` columns.
// `record` must hold max(limit, widest_field) bytes: a numeric field always goes whole
// onto a fresh record, even when the limit is narrower than the field. Every column up
// to the end of a record is placed explicitly, so the buffer needs no filling.
// `put_field(item, destination)` writes a numeric item's field;
// `finish_record(length)` takes the record record[0, length), in order, and may
// reuse the bytes after it. The last record of the statement is finished before the
// call returns; an empty statement gives a record of one blank.
template <typename put_field_type, typename finish_record_type>
void lay_out_unit_statement(std::span<const output_item> items, char* record, std::size_t limit,
                            put_field_type&& put_field, finish_record_type&& finish_record) {
  if (limit < smallest_record_limit) limit = smallest_record_limit;
  enum class placed { none, text, numeric };
  std::size_t position = 0;
  bool at_record_start = true;
  placed previous = placed::none;
  auto remaining = [&] { return position < limit ? limit - position : 0; };
  auto begin_record = [&] {
    position = 0;
    at_record_start = true;
    previous = placed::none;
  };

  for (const output_item& item : items) {
    if (item.kind != output_item::kind_type::text) {
      const std::size_t width = field_width(item.kind);
      if (remaining() < width) {
        finish_record(position);
        begin_record();
      }
      put_field(item, record + position);
      position += width;
      at_record_start = false;
      previous = placed::numeric;
      continue;
    }

    const char* text = item.text.data();
    std::size_t left = item.text.size();
    const std::size_t room_at_item_start = remaining();
    if (previous == placed::numeric && room_at_item_start >= 1) record[position++] = ' ';
    if (position > 0 && left > room_at_item_start) {
      finish_record(position);
      begin_record();
    }
    if (at_record_start) record[position++] = ' ';
    while (left > remaining()) {
      const std::size_t part = remaining();
      std::memcpy(record + position, text, part);
      position += part;
      text += part;
      left -= part;
      finish_record(position);
      begin_record();
      record[position++] = ' ';
    }
    if (left > 0) std::memcpy(record + position, text, left);
    position += left;
    at_record_start = false;
    previous = placed::text;
  }

  if (position == 0 && at_record_start) record[position++] = ' ';
  finish_record(position);
}

// How many real items lay_out_unit_statement puts side by side on one record of
// `limit` columns, from its first column with nothing between them: a statement of
// at least one and at most this many reals is that one record, which
// lay_out_real_fields gives.
constexpr std::size_t reals_side_by_side(std::size_t limit) { return limit / real_field_width; }

// The record of a statement of real items that fit side by side, from their field
// texts (each real_field_width characters, as format_real_item makes
// them): field k at column k x real_field_width. Returns the record's length.
inline std::size_t lay_out_real_fields(std::span<const char* const> fields, char* record) {
  for (const char* field : fields) {
    std::memcpy(record, field, real_field_width);
    record += real_field_width;
  }
  return fields.size() * real_field_width;
}

// Lays out one statement into an internal record of `length` bytes, which is
// overwritten completely: blanks, then the items left to right with no wrapping (one
// blank before a text that comes first, none anywhere else). Returns 0, or
// messages::record_overflow when an item does not fit in what remains; the record then
// keeps the items placed before it, blank-filled to its length.
template <typename put_field_type>
int lay_out_internal_statement(std::span<const output_item> items, char* record, std::size_t length,
                               put_field_type&& put_field) {
  std::memset(record, ' ', length);
  std::size_t position = 0;
  bool first = true;
  for (const output_item& item : items) {
    const std::size_t left = length - position;
    if (item.kind != output_item::kind_type::text) {
      const std::size_t width = field_width(item.kind);
      if (left < width) return messages::record_overflow;
      put_field(item, record + position);
      position += width;
    } else {
      const std::size_t blank = first ? 1 : 0;
      if (left < blank || left - blank < item.text.size()) return messages::record_overflow;
      position += blank;
      if (!item.text.empty()) std::memcpy(record + position, item.text.data(), item.text.size());
      position += item.text.size();
    }
    first = false;
  }
  return 0;
}

}  // namespace defslice
