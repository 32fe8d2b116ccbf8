// The run driver: the tool's stages in their fixed order and its own messages on
// standard output.
#pragma once

namespace defslice {

inline constexpr const char* usage_text = "usage: defslice MODEL_FILE TIME";
inline constexpr const char* success_text = "successfully extracted deformation";

// Runs the whole job; returns after the success line, or ends the run on a stop or a
// diagnostic.
void run_driver();

}  // namespace defslice
