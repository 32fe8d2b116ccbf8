// The texts and statuses of the tool's own stops, in one place: the driver stops with
// them, and the companions quote them.
#pragma once

namespace defslice {

// The texts of the stops and of the success line, each written as one record (the
// record's leading blank is the free-form write's own).
inline constexpr const char* usage_text = "usage: defslice MODEL_FILE TIME";
inline constexpr const char* success_text = "successfully extracted deformation";
inline constexpr const char* allocating_time_array_text = "problem allocating time_array";
inline constexpr const char* allocating_deform_values_text = "problem allocating deform_values";
inline constexpr const char* time_not_found_text = "could not find time in def_mod file:";

// Exit status of the usage stop: the tool was called wrongly and did nothing.
inline constexpr int usage_stop_status = 2;
// Exit status of the other stops (no memory for the arrays, no matching time level):
// the job was not done.
inline constexpr int failed_stop_status = 1;

}  // namespace defslice
