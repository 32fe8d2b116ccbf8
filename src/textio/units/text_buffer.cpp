/*
 * Builds blank-padded buffers by filling with blanks before copying, so shorter text keeps its
 * padding and longer text loses its tail.
 */
#include "textio/units/text_buffer.h"

#include <algorithm>

namespace defslice {

text_buffer make_text_buffer(std::string_view text) {
  text_buffer buffer;
  buffer.fill(' ');
  std::copy_n(text.data(), std::min(text.size(), buffer.size()), buffer.begin());
  return buffer;
}

bool is_blank(const text_buffer& buffer) {
  return std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == ' '; });
}

}  // namespace defslice
