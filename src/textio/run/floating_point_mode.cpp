// The processor's floating-point control register, for each processor the tool builds on.
#include "textio/run/floating_point_mode.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#elif !defined(__aarch64__)
#include <cfenv>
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

#elif defined(__aarch64__)

namespace {

// FPCR, the floating-point control register: flush-to-zero (bit 24). With it set, a
// subnormal binary32 or binary64 result becomes zero and a subnormal operand is read as
// zero, which is what both controls of the x86 form do together.
constexpr std::uint64_t flush_to_zero_bit = std::uint64_t{1} << 24;

std::uint64_t read_control() {
  std::uint64_t control;
  asm volatile("mrs %0, fpcr" : "=r"(control));
  return control;
}

void write_control(std::uint64_t control) { asm volatile("msr fpcr, %0" : : "r"(control)); }

}  // namespace

void set_run_floating_point_mode(bool on) {
  const std::uint64_t control = read_control();
  write_control(on ? control | flush_to_zero_bit : control & ~flush_to_zero_bit);
}

bool flushes_subnormals() { return (read_control() & flush_to_zero_bit) != 0; }

floating_point_state save_floating_point_state() { return {read_control()}; }

void restore_floating_point_state(floating_point_state state) { write_control(state.control); }

#else

// Any other processor: the mode cannot be set from portable code, so the run keeps the
// processor's default (gradual underflow, subnormals kept). The conversions between text
// and numbers do not depend on it; arithmetic whose results fall below the smallest normal
// number may then give a subnormal where the processors above give zero. The saved state
// is the rounding direction, the one control standard C reaches.

void set_run_floating_point_mode(bool) {}

bool flushes_subnormals() { return false; }

floating_point_state save_floating_point_state() { return {static_cast<std::uint64_t>(std::fegetround())}; }

void restore_floating_point_state(floating_point_state state) { std::fesetround(static_cast<int>(state.control)); }

#endif

}  // namespace defslice
