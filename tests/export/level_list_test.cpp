// The --levels list: what it accepts, what it refuses, and the levels it names.
#include <gtest/gtest.h>

#include "export/level_list.h"

namespace defslice::exporter {
namespace {

struct list_case {
  const char* text;
  std::int32_t ntimes;
  std::vector<std::int32_t> levels;  // empty: refused (by the parse or for the model)
};

TEST(level_list, names_each_level_once_in_increasing_order) {
  const list_case cases[] = {
      {"1", 27, {1}},
      {"1,5,10-15", 27, {1, 5, 10, 11, 12, 13, 14, 15}},
      {"15-10", 27, {}},                   // a range that runs backwards
      {"5,1,3", 27, {1, 3, 5}},            // any order
      {"2-4,3,4-6", 27, {2, 3, 4, 5, 6}},  // overlaps once
      {" 2 , 7 - 8 ", 27, {2, 7, 8}},      // blanks around items
      {"27", 27, {27}},                    // the last level
      {"28", 27, {}},                      // beyond the model
      {"20-28", 27, {}},                   // a range that runs beyond it
      {"0", 27, {}},                       // levels count from 1
      {"-3", 27, {}},
      {"3-", 27, {}},
      {"1,,2", 27, {}},
      {"1,", 27, {}},
      {"", 27, {}},
      {"x", 27, {}},
      {"1.5", 27, {}},
      {"+2", 27, {}},
      {"2147483647", 2147483647, {2147483647}},
      {"2147483648", 2147483647, {}},  // beyond a 32-bit level number
      {"1-2147483647", 3, {}},         // refused before it is counted out
  };
  for (const list_case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const auto ranges = parse_level_list(c.text, error);
    std::optional<std::vector<std::int32_t>> levels;
    if (ranges) levels = resolve_levels(*ranges, c.ntimes, error);
    if (c.levels.empty()) {
      EXPECT_FALSE(levels.has_value());
      EXPECT_FALSE(error.empty());
    } else {
      ASSERT_TRUE(levels.has_value()) << error;
      EXPECT_EQ(*levels, c.levels);
    }
  }
}

TEST(level_list, says_what_is_wrong) {
  std::string error;
  EXPECT_FALSE(parse_level_list("1,x,3", error));
  EXPECT_NE(error.find("\"x\""), std::string::npos) << error;
  EXPECT_FALSE(parse_level_list("9-3", error));
  EXPECT_NE(error.find("backwards"), std::string::npos) << error;
  const auto ranges = parse_level_list("3-30", error);
  ASSERT_TRUE(ranges);
  EXPECT_FALSE(resolve_levels(*ranges, 27, error));
  EXPECT_EQ(error, "level 30 is beyond the model's 27 levels");
}

}  // namespace
}  // namespace defslice::exporter
