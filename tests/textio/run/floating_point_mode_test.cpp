// The run's floating-point mode: both of its effects on binary32 arithmetic, and the
// saving and putting back of the state around it.
#include "textio/run/floating_point_mode.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace defslice {
namespace {

// Read through volatiles, so that the compiler cannot fold the arithmetic at build time.
float product(float a, float b) {
  volatile float x = a;
  volatile float y = b;
  return x * y;
}

bool equals_zero(float a) {
  volatile float x = a;
  return x == 0.0f;
}

constexpr float smallest_normal = 0x1p-126f;
constexpr float subnormal = 0x1p-130f;

TEST(floating_point_mode, flushes_subnormal_results_and_operands_only_while_set) {
  {
    const scoped_floating_point_mode mode(true);
    EXPECT_TRUE(flushes_subnormals());
    // A result below the normal range becomes zero; one in it is kept.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(product(smallest_normal, 0.5f)), 0u);
    EXPECT_EQ(product(smallest_normal, 2.0f), 0x1p-125f);
    // A subnormal operand reads as zero, in a comparison too.
    EXPECT_TRUE(equals_zero(subnormal));
    EXPECT_EQ(product(subnormal, 0x1p100f), 0.0f);
  }
  const scoped_floating_point_mode mode(false);
  EXPECT_FALSE(flushes_subnormals());
  EXPECT_EQ(product(smallest_normal, 0.5f), 0x1p-127f);
  EXPECT_FALSE(equals_zero(subnormal));
  EXPECT_EQ(product(subnormal, 0x1p100f), 0x1p-30f);
}

TEST(floating_point_mode, scoped_mode_puts_back_the_state_it_found) {
  for (const bool outer : {false, true}) {
    const scoped_floating_point_mode before(outer);
    const floating_point_state saved = save_floating_point_state();
    for (const bool inner : {false, true}) {
      {
        const scoped_floating_point_mode mode(inner);
        EXPECT_EQ(flushes_subnormals(), inner);
      }
      EXPECT_EQ(flushes_subnormals(), outer);
      EXPECT_EQ(save_floating_point_state().control, saved.control);
    }
    set_run_floating_point_mode(!outer);
    EXPECT_EQ(flushes_subnormals(), !outer);
    restore_floating_point_state(saved);
    EXPECT_EQ(flushes_subnormals(), outer);
  }
}

}  // namespace
}  // namespace defslice
