// The floating-point mode of the run: how the processor treats results and operands too
// small for a normal number. The tool computes with both controls of the run's mode set:
// a result that would be subnormal becomes zero, and a subnormal operand, in comparisons
// too, is read as zero. The conversions between text and numbers give the same bits in
// either mode. Every read or change of the processor's mode goes through this module.
#pragma once

#include <cstdint>

namespace defslice {

// Sets (or, with false, clears) both controls of the run's mode for the calling thread,
// keeping the rest of its floating-point control state.
void set_run_floating_point_mode(bool on = true);

// Whether the calling thread flushes subnormal results to zero or reads subnormal
// operands as zero (either control set).
bool flushes_subnormals();

// The whole floating-point control state of the calling thread, to be put back later.
struct floating_point_state {
  std::uint64_t control;
};
floating_point_state save_floating_point_state();
void restore_floating_point_state(floating_point_state state);

// The run's mode set (or cleared) for the lifetime of the object, the earlier state put
// back at its end: for tests and checks that compare both modes.
class scoped_floating_point_mode {
 public:
  explicit scoped_floating_point_mode(bool on) : saved_(save_floating_point_state()) {
    set_run_floating_point_mode(on);
  }
  ~scoped_floating_point_mode() { restore_floating_point_state(saved_); }
  scoped_floating_point_mode(const scoped_floating_point_mode&) = delete;
  scoped_floating_point_mode& operator=(const scoped_floating_point_mode&) = delete;

 private:
  floating_point_state saved_;
};

}  // namespace defslice
