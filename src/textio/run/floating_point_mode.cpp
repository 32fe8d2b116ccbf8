// The processor's floating-point control register, for each processor the tool builds on.
#include "textio/run/floating_point_mode.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#else
#error "no floating-point mode for this processor: add its control register here"
#endif

namespace defslice {

#if defined(__x86_64__)

namespace {

// MXCSR, the control and status register of the vector unit that computes binary32 and
// binary64: flush-to-zero (bit 15) and denormals-are-zero (bit 6).
constexpr unsigned flush_to_zero_bit = 0x8000;
constexpr unsigned denormals_are_zero_bit = 0x0040;
constexpr unsigned run_mode_bits = flush_to_zero_bit | denormals_are_zero_bit;

}  // namespace

void set_run_floating_point_mode(bool on) {
  const unsigned control = _mm_getcsr();
  _mm_setcsr(on ? control | run_mode_bits : control & ~run_mode_bits);
}

bool flushes_subnormals() { return (_mm_getcsr() & run_mode_bits) != 0; }

floating_point_state save_floating_point_state() { return {_mm_getcsr()}; }

void restore_floating_point_state(floating_point_state state) { _mm_setcsr(static_cast<unsigned>(state.control)); }

#endif

}  // namespace defslice
