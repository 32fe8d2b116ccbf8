// Bounded text composition for reports: appends bytes, decimal and hexadecimal numbers
// and padded fields to a fixed buffer, cutting whatever does not fit. Allocates
// nothing and calls nothing that locks, so a report can use it inside a signal handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace defslice {

struct bounded_text {
  char* buffer;
  std::size_t capacity;
  std::size_t used = 0;

  // True once something had to be cut.
  bool overflowed = false;

  void append(const char* text, std::size_t length) {
    const std::size_t room = capacity > used ? capacity - used : 0;
    std::size_t n = length;
    if (n > room) {
      n = room;
      overflowed = true;
    }
    std::memcpy(buffer + used, text, n);
    used += n;
  }
  void append(const char* text) { append(text, std::strlen(text)); }
  void append_repeated(char c, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) append(&c, 1);
  }
  void append_decimal(long long value) {
    char digits[24];
    int count = 0;
    unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) append("-", 1);
    while (count > 0) append(&digits[--count], 1);
  }
  // Exactly 16 hexadecimal digits with leading zeros.
  void append_hex16(std::uint64_t value, bool upper_case) {
    const char* digits = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
    char text[16];
    for (int i = 15; i >= 0; --i) {
      text[i] = digits[value & 0xF];
      value >>= 4;
    }
    append(text, sizeof text);
  }
  // The text left-justified in `width` columns: padded with blanks, or cut.
  void append_left(const char* text, std::size_t width) {
    std::size_t length = std::strlen(text);
    if (length > width) length = width;
    append(text, length);
    append_repeated(' ', width - length);
  }
  // The text right-justified in `width` columns: blanks before it, or cut.
  void append_right(const char* text, std::size_t width) {
    std::size_t length = std::strlen(text);
    if (length > width) length = width;
    append_repeated(' ', width - length);
    append(text, length);
  }
};

}  // namespace defslice
