// The requested time and the time level that matches it.
#pragma once

#include <cstdint>
#include <span>

#include "model/model_header.h"
#include "textio/units/text_buffer.h"

namespace defslice {

// Time stage: the first value of the time text, read free-form from the whole buffer.
// A text that begins with a null or "/" stores nothing and gives 0.0.
float read_requested_time(const text_buffer& dummy);

// Selection stage: the matching time level (find_time_level, the last level whose
// thousandfold equals the time), or a stop with "could not find time in
// def_mod file:" and the time.
std::int32_t select_time_level(std::span<const float> time_array, float time);

}  // namespace defslice
