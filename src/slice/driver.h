// The run driver: the tool's stages in their fixed order and its own messages on
// standard output (their texts are in slice/stop.h).
#pragma once

namespace defslice {

// Runs the whole job; returns after the success line, or ends the run on a stop or a
// diagnostic.
void run_driver();

}  // namespace defslice
