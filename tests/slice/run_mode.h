// The run's floating-point mode for a test's duration, put back afterwards.
#pragma once

#include <xmmintrin.h>

#include "slice/driver.h"

namespace defslice {

class run_floating_point_mode {
 public:
  run_floating_point_mode() : saved_(_mm_getcsr()) { set_run_floating_point_mode(); }
  ~run_floating_point_mode() { _mm_setcsr(saved_); }
  run_floating_point_mode(const run_floating_point_mode&) = delete;
  run_floating_point_mode& operator=(const run_floating_point_mode&) = delete;

 private:
  unsigned int saved_;
};

}  // namespace defslice
