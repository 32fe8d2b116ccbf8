// The two codes of the level sums and of the word count give the same results.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "info/level_sums.h"
#include "support/xorshift.h"
#include "textio/run/floating_point_mode.h"

namespace defslice::info {
namespace {

// Values of every class but the subnormal ones (which the two codes may return as the
// value itself or as zero: the run's mode reads them as zero).
float some_value(testing::xorshift64& random) {
  switch (random() % 8) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return (random() & 1) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    case 2: return (random() & 1) ? 0.0f : -0.0f;
    case 3: return std::numeric_limits<float>::max() * ((random() & 1) ? 1.0f : -1.0f);
    default: {
      const float v = std::bit_cast<float>(static_cast<std::uint32_t>(random()) & 0xBFFFFFFFu);
      return std::fpclassify(v) == FP_SUBNORMAL ? 1.0f : v;
    }
  }
}

bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

TEST(level_sums, both_codes_give_the_same_sums) {
  if (!has_sse2_code()) GTEST_SKIP() << "the portable code only";
  const scoped_floating_point_mode mode(true);
  testing::xorshift64 random(7);
  for (std::size_t levels : {1u, 3u, 4u, 5u, 27u}) {
    level_sums portable(levels);
    level_sums sse2(levels);
    std::vector<float> point(levels + 4);
    for (int p = 0; p < 500; ++p) {
      for (float& v : point) v = some_value(random);
      portable.add_point_portable(point.data());
      sse2.add_point_sse2(point.data());
    }
    for (std::size_t k = 0; k < levels; ++k) {
      const level_totals a = portable.totals(k);
      const level_totals b = sse2.totals(k);
      EXPECT_TRUE(same(a.min, b.min) && same(a.max, b.max)) << levels << " levels, level " << k;
      EXPECT_TRUE(same(a.mean, b.mean)) << k;
      EXPECT_EQ(a.finite, b.finite) << k;
      EXPECT_EQ(a.nan, b.nan) << k;
      EXPECT_TRUE(same(a.change_min, b.change_min) && same(a.change_max, b.change_max)) << k;
      EXPECT_EQ(a.changes, b.changes) << k;
    }
  }
}

// The words of `record` (runs of bytes other than spaces and tabs), counted byte by byte.
std::size_t word_count(const std::string& record) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < record.size(); ++i) {
    const bool blank = record[i] == ' ' || record[i] == '\t';
    const bool blank_before = i == 0 || record[i - 1] == ' ' || record[i - 1] == '\t';
    if (!blank && blank_before) ++count;
  }
  return count;
}

TEST(more_words_than, both_codes_count_the_words) {
  testing::xorshift64 random(11);
  const char alphabet[] = {' ', '\t', '1', '.', ',', 'x', '\x80', '\xA0', '\x89', '\0'};
  for (int r = 0; r < 4000; ++r) {
    std::string record;
    const std::size_t length = random() % 70;
    for (std::size_t i = 0; i < length; ++i) record += alphabet[random() % sizeof alphabet];
    const std::string padded = record + "\n" + std::string(16, 'x');
    const std::size_t count = word_count(record);
    for (std::size_t words = 0; words < 24; ++words) {
      const char* first = padded.data();
      const char* end = padded.data() + record.size();
      ASSERT_EQ(more_words_than_portable(first, end, words), count > words) << '"' << record << "\" words " << words;
      ASSERT_EQ(more_words_than(first, end, words), count > words) << '"' << record << "\" words " << words;
    }
  }
}

}  // namespace
}  // namespace defslice::info
