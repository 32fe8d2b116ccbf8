#include "textio/run/run_frame.h"

#include <signal.h>

#include <gtest/gtest.h>

namespace defslice {
namespace {

TEST(floating_point_signal, is_classified_by_its_cause_code) {
  const std::pair<int, int> rows[] = {
      {FPE_INTDIV, 71}, {FPE_INTOVF, 70},  {FPE_FLTDIV, 73}, {FPE_FLTOVF, 72},
      {FPE_FLTUND, 74}, {FPE_FLTRES, 140}, {FPE_FLTINV, 65}, {FPE_FLTSUB, 138},
  };
  for (const auto& [code, number] : rows) {
    // The code decides, whatever the trap number and the status words hold.
    EXPECT_EQ(classify_floating_point_signal(code, false, 19, 0x1F80 | 0x3F, 0x3F, 0), number) << code;
  }
}

constexpr unsigned all_masked = 0x1F80;  // MXCSR after reset: every exception masked

TEST(floating_point_signal, without_a_code_comes_from_the_trap_or_the_enabled_raised_flags) {
  struct row {
    int code;
    bool sent;
    long trap;
    unsigned mxcsr;
    unsigned x87_status;
    unsigned x87_control;
    int number;
  };
  const row rows[] = {
      // A trap of the processor with an undiagnosed code.
      {FPE_FLTUNK, false, 0, all_masked, 0, 0x3F, 71},
      {FPE_FLTUNK, false, 4, all_masked, 0, 0x3F, 70},
      {FPE_FLTUNK, false, 19, (all_masked & ~0x200u) | 0x04, 0, 0x3F, 73},  // divide by zero enabled and raised
      {FPE_FLTUNK, false, 19, (all_masked & ~0x400u) | 0x08 | 0x20, 0, 0x3F, 72},
      {FPE_FLTUNK, false, 19, 0x0000 | 0x01 | 0x04, 0, 0x3F, 65},    // invalid comes first
      {FPE_FLTUNK, false, 19, all_masked | 0x3F, 0, 0x3F, 75},       // raised but masked
      {FPE_FLTUNK, false, 16, all_masked, 0x10, 0x3F & ~0x10u, 74},  // x87 underflow
      {FPE_FLTUNK, false, 16, all_masked, 0x20, 0x3F & ~0x20u, 140},
      {FPE_FLTUNK, false, 14, 0x0000 | 0x04, 0, 0x3F, 75},  // not a floating-point trap
      // Sent by a process: the trap number is stale and names nothing.
      {SI_USER, true, 0, all_masked | 0x3F, 0x3F, 0x3F, 75},
      {SI_USER, true, 4, all_masked | 0x20, 0, 0x3F, 75},
      {SI_QUEUE, true, 19, (all_masked & ~0x1000u) | 0x20, 0, 0x3F, 140},
      {SI_TKILL, true, 16, all_masked, 0x04, 0x3F & ~0x04u, 73},
  };
  for (const row& r : rows) {
    EXPECT_EQ(classify_floating_point_signal(r.code, r.sent, r.trap, r.mxcsr, r.x87_status, r.x87_control), r.number)
        << "code " << r.code << " trap " << r.trap << " mxcsr " << std::hex << r.mxcsr;
  }
}

}  // namespace
}  // namespace defslice
