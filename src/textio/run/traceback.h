// The traceback block that follows error and severe diagnostics: one row per active
// call frame, innermost first, in a normal (table) or a verbose (one block per frame)
// form, always within the diagnostic buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace defslice {

// Appends the traceback block to the diagnostic in `buffer` (holding `used` bytes of
// `capacity`), in its verbose form when asked, and returns the new length. The block
// starts at the frame whose code address is `first_pc` (the operation that handed over
// the condition, or the instruction a signal interrupted); when no frame has that
// address, it starts `frames_to_skip` frames beyond the caller's.
std::size_t append_traceback_from(char* buffer, std::size_t used, std::size_t capacity, bool verbose,
                                  const void* first_pc, int frames_to_skip);

// Walks the stack and looks up an image once, so that the first walk made inside a
// signal handler loads nothing and allocates nothing. Called at the start of the run.
void warm_up_traceback();

// One frame as the block shows it.
struct traceback_frame {
  std::uintptr_t pc;
  const char* image;  // base name of the executable or library; nullptr when unknown
};

// Lays out the block for `frames` after the `used` bytes of the diagnostic: header and
// rows (or the verbose blocks), cut where the buffer would leave no room for the
// closing notice, then "Stack trace buffer overflow; further frames not shown." when
// something was cut, or "Stack trace terminated abnormally." when `walk_faulted`.
// Returns the new length. Pure: no system calls.
std::size_t lay_out_traceback(char* buffer, std::size_t used, std::size_t capacity, bool verbose,
                              const traceback_frame* frames, std::size_t count, bool walk_faulted);

}  // namespace defslice
