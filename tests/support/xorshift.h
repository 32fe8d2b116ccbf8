// A small, fast and repeatable source of pseudo-random 64-bit words for generated test
// inputs (Marsaglia's xorshift64): the same seed gives the same inputs on every run.
#pragma once

#include <cstdint>

namespace defslice::testing {

class xorshift64 {
 public:
  explicit xorshift64(std::uint64_t seed) : state_(seed) {}

  std::uint64_t operator()() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }

 private:
  std::uint64_t state_;  // never 0
};

}  // namespace defslice::testing
