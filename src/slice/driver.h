// The run driver: the tool's stages in their fixed order, its own messages on
// standard output and the stop that follows them.
#pragma once

#include <initializer_list>

#include "textio/free_form_writer.h"

namespace defslice {

// Exit status of the usage stop: the tool was called wrongly and did nothing.
inline constexpr int usage_stop_status = 2;
// Exit status of the other stops (no memory for the arrays, no matching time level):
// the job was not done.
inline constexpr int failed_stop_status = 1;

inline constexpr const char* usage_text = "usage: defslice MODEL_FILE TIME";
inline constexpr const char* success_text = "successfully extracted deformation";

// Runs the whole job; returns after the success line, or ends the run on a stop or a
// diagnostic.
void run_driver();

// Writes one record of the items on standard output, then ends the run with `status`
// after closing every unit. Nothing else is written.
[[noreturn]] void stop_with_message(std::initializer_list<output_item> items, int status);

}  // namespace defslice
