/*
 * Names header values for messages, checks that a file name fits its buffer, and finds the level
 * of a requested time. The time match multiplies and compares at run time through volatile
 * operands, so its result depends on the floating-point mode set by the caller.
 */
#include "model/model_header.h"

#include "textio/units/text_buffer.h"

namespace defslice {

std::string_view header_value_name(std::size_t element) {
  constexpr std::string_view names[] = {
      "header value 1 (ntimes)", "header value 2 (lat_first)", "header value 3 (lon_shift)", "header value 4",
      "header value 5",          "header value 6 (lat_step)",  "header value 7 (lon_step)",  "header value 8 (nlat)",
      "header value 9 (nlon)"};
  return element < std::size(names) ? names[element] : std::string_view("header");
}

int check_model_file_name(std::string_view name) {
  // The search starts at the 181st byte: a 200-byte name with only blanks from there on passes.
  if (name.size() > text_buffer_length && name.find_first_not_of(' ', text_buffer_length) != std::string_view::npos) {
    return messages::file_name_error;
  }
  return messages::none;
}

float compared_time(float table_value) {
  // Kept from being folded at compile time: the product's rounding and flushing are the
  // ones of the caller's mode.
  volatile float factor = 1000.0f;
  return factor * table_value;
}

bool time_matches(float time, float compared) {
  volatile float left = time;
  return left == compared;
}

std::int32_t find_time_level(std::span<const float> time_array, float time) {
  std::int32_t itime = 0;
  std::int32_t index = 0;
  for (float level : time_array) {
    ++index;
    // No early exit, so a later match replaces an earlier one: table values 1.5, 2, 1.5 with time
    // 1500 give level 3.
    if (time_matches(time, compared_time(level))) itime = index;
  }
  return itime;
}

}  // namespace defslice
