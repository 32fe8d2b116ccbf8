// Fixed-length, blank-padded character buffers: the command-line arguments, the
// layout text of the time table and the unit names handed to open_unit.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace defslice {

inline constexpr std::size_t text_buffer_length = 180;

using text_buffer = std::array<char, text_buffer_length>;

// A buffer holding `text` (cut to the buffer length) followed by blanks.
text_buffer make_text_buffer(std::string_view text);

// True when every byte is a blank: such a buffer equals the empty text.
bool is_blank(const text_buffer& buffer);

}  // namespace defslice
