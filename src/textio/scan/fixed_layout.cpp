/*
 * Turns a layout text into repeat, width and decimals items, and cuts fields out of records by
 * column. The parser looks at one nonblank byte at a time, and its end mark 0 matches no expected
 * character, so an unclosed text fails without a length test. A failed compile leaves the items
 * read so far in the layout.
 */
#include "textio/scan/fixed_layout.h"

#include "textio/message_numbers.h"

namespace defslice {
namespace {

class layout_parser {
 public:
  layout_parser(const char* text, std::size_t length) : text_(text), length_(length) {}

  // The next byte that is not a blank, or 0 at the end of the text.
  char peek() {
    while (at_ < length_ && text_[at_] == ' ') ++at_;
    return at_ < length_ ? text_[at_] : '\0';
  }
  void take() { ++at_; }

  // A decimal integer (blanks between its digits skipped); false when there is none or
  // it exceeds the 32-bit range.
  bool integer(std::int32_t& value) {
    if (!is_digit(peek())) return false;
    std::int64_t accumulated = 0;
    while (is_digit(peek())) {
      accumulated = accumulated * 10 + (text_[at_] - '0');
      // Tested after each digit, so the 64-bit accumulator stays far from overflow however long
      // the number is.
      if (accumulated > INT32_MAX) return false;
      take();
    }
    value = static_cast<std::int32_t>(accumulated);
    return true;
  }

 private:
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  const char* text_;
  std::size_t length_;
  std::size_t at_ = 0;
};

}  // namespace

int compile_layout(const char* text, std::size_t length, compiled_layout& layout) {
  layout.count = 0;
  layout_parser parser(text, length);
  if (parser.peek() != '(') return messages::format_syntax_error;
  parser.take();
  for (;;) {
    char c = parser.peek();
    if (c == ')') break;
    // The comma is optional, but an item must follow it: "(F6.2F4.1)" gives two items, while
    // "(F6.2,)" is an error.
    if (layout.count > 0 && c == ',') {
      parser.take();
      c = parser.peek();
    }
    layout_item item{1, 0, 0};
    if (c >= '0' && c <= '9') {
      if (!parser.integer(item.repeat) || item.repeat == 0) return messages::format_syntax_error;
      c = parser.peek();
    }
    if (c != 'F' && c != 'f') return messages::format_syntax_error;
    parser.take();
    if (!parser.integer(item.width) || item.width == 0) return messages::format_syntax_error;
    if (parser.peek() != '.') return messages::format_syntax_error;
    parser.take();
    if (!parser.integer(item.decimals)) return messages::format_syntax_error;
    if (layout.count == max_layout_items) return messages::format_syntax_error;
    layout.items[layout.count++] = item;
  }
  if (layout.count == 0) return messages::format_syntax_error;
  return 0;
}

field_cut cut_field(const char* record, std::size_t record_length, std::size_t column, std::size_t width) {
  if (column >= record_length) return {record + record_length, 0, column};
  const char* first = record + column;
  std::size_t available = record_length - column;
  std::size_t limit = width < available ? width : available;
  for (std::size_t i = 0; i < limit; ++i) {
    // With width 4, "12,345" gives "12" and next column 3. In "1234,5" the comma lies beyond the
    // width and is not consumed, so the next field starts on it and is empty.
    if (first[i] == ',') return {first, i, column + i + 1};
  }
  return {first, limit, column + limit};
}

}  // namespace defslice
