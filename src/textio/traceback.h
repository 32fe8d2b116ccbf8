// The traceback block that follows error and severe diagnostics.
#pragma once

#include <cstddef>

namespace defslice {

// Appends the traceback block to the diagnostic in `buffer` (holding `used` bytes of
// `capacity`), in its verbose form when asked; `frames_to_skip` leaves out the frames
// of the reporting machinery. Returns the new length.
std::size_t append_traceback(char* buffer, std::size_t used, std::size_t capacity, bool verbose,
                             int frames_to_skip);

}  // namespace defslice
