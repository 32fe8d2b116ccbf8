// Layout texts of fixed-field reads, such as "(10F6.2)": compiling the text into a list
// of items, and cutting one field from a record. Pure functions over bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace defslice {

// "rFw.d": r fields, each w columns wide, read as reals with d implied fraction digits.
struct layout_item {
  std::int32_t repeat;
  std::int32_t width;
  std::int32_t decimals;
  bool operator==(const layout_item&) const = default;
};

inline constexpr std::size_t max_layout_items = 64;

// The items in order; the end of the list stands for the closing parenthesis, and the
// layout restarts at its first item.
struct compiled_layout {
  layout_item items[max_layout_items];
  std::size_t count = 0;
};

// Compiles a layout text: optional blanks, "(", items separated by optional commas,
// ")"; blanks between the characters are skipped and letters read in either case;
// whatever follows the ")" is ignored. Returns 0, or 62 when the text does not fit
// (no "(", no closing ")", an item that is not [r]Fw.d, a repeat count or width of 0,
// no item at all, more than max_layout_items items).
int compile_layout(const char* text, std::size_t length, compiled_layout& layout);

// One field cut from a record at `column`.
struct field_cut {
  const char* data;    // the field's bytes inside the record
  std::size_t length;  // at most the width; fewer when a comma or the record's end came first
  std::size_t next_column;
};

// Takes at most `width` bytes from `column`. A comma ends the field early and is
// consumed; a record that ends before `width` bytes gives the bytes that are there (the
// rest of the field counts as blanks, which the field conversion ignores, so they are
// not materialised); a field at or past the end of the record is empty.
field_cut cut_field(const char* record, std::size_t record_length, std::size_t column, std::size_t width);

}  // namespace defslice
