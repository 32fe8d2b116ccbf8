/*
 * Turns the time text into a float, then into its matching time level, or ends the run.
 */
#include "slice/selection.h"

#include "slice/stop.h"
#include "textio/read/free_form_reader.h"
#include "textio/write/free_form_writer.h"

namespace defslice {

float read_requested_time(const text_buffer& dummy) {
  float time = 0.0f;
  read_free_form_internal(dummy.data(), dummy.size(), {input_item::of(time)});
  return time;
}

std::int32_t select_time_level(std::span<const float> time_array, float time) {
  const std::int32_t itime = find_time_level(time_array, time);
  // 0 stands for no match; the stop never returns, so callers get a nonzero level.
  if (itime == 0) {
    stop_with_message({output_item::of(time_not_found_text), output_item::of(time)}, failed_stop_status);
  }
  return itime;
}

}  // namespace defslice
