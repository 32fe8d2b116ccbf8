// The level that a map of an export shows: by its number, by a TIME as defslice reads
// and matches it (binary32, the run's flush-to-zero mode, the last match winning), and
// the refusal of a level or TIME that the file does not hold.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "map/level_pick.h"
#include "textio/run/floating_point_mode.h"

namespace defslice::map {
namespace {

// Levels as the exporter writes them: `texts` empty where no TIME selects the level.
held_levels levels_of(std::vector<std::int32_t> numbers, std::vector<float> times, std::vector<std::string> texts,
                      std::int32_t model_levels) {
  held_levels held;
  held.model_levels = model_levels;
  for (std::size_t k = 0; k < numbers.size(); ++k) held.levels.push_back({numbers[k], times[k], texts[k]});
  return held;
}

// The level number picked, or 0 for a refusal.
std::int32_t picked(const held_levels& held, const level_pick& pick) {
  return pick.index ? held.levels[*pick.index].level : 0;
}

TEST(pick_time, reads_the_time_as_defslice_and_takes_the_last_level_that_matches_in_binary32) {
  const scoped_floating_point_mode mode(true);
  // Table values as the time table reads them: 8.1 times 1000 is 8100.0005 in binary32
  // (the README's example); 1e-42 times 1000 is a subnormal, which the run's mode makes 0,
  // so that the last level matches TIME 0 as well as the first; levels 3 and 4 share 10.
  const float tiny = 1e-42f;
  const held_levels held = levels_of({1, 2, 3, 4, 5, 6}, {0.0f, 8.1f, 10.0f, 10.0f, 21.0f, tiny},
                                     {"", "8100.0005", "", "10000", "21000", "0"}, 6);
  const struct {
    const char* text;
    std::int32_t level;  // 0: refused
  } cases[] = {
      {"21000", 5},       {"2.1e4", 5},   {"21000.0001", 5},  // nearer to 21000 than to the next binary32 value
      {"21000.002", 0},                                       // the next binary32 value, 21000.001953125, is nearer
      {"21000 years", 5}, {"  21000", 5}, {"21000,5", 5},    {"21001", 0}, {"8100", 0}, {"8100.0005", 2},
      {"10000", 4},                                                         // levels 3 and 4 match: the last wins
      {"1e4", 4},         {"0", 6},       {"-0", 6},         {"1e-40", 6},  // a subnormal time reads as zero
      {"/", 6},                                                             // stores nothing: the time stays 0.0
      {",", 6},           {"abc", 0},     {"1.2.3", 0},      {"", 0},      {"   ", 0},  {"NaN", 0},
  };
  for (const auto& c : cases) {
    const level_pick pick = pick_time(held, c.text);
    EXPECT_EQ(picked(held, pick), c.level) << '"' << c.text << "\": " << pick.refusal;
    EXPECT_EQ(pick.refusal.empty(), c.level != 0) << c.text;
  }
}

TEST(pick_time, says_why_a_time_names_no_level_of_the_file) {
  const scoped_floating_point_mode mode(true);
  const held_levels whole = levels_of({1, 2}, {0.0f, 21.0f}, {"0", "21000"}, 2);
  EXPECT_EQ(pick_time(whole, "21001").refusal,
            "no level of the model has TIME \"21001\" (1000 x its time in binary32): defslice finds no time level for "
            "it");
  EXPECT_EQ(pick_time(whole, "abc").refusal,
            "TIME \"abc\" is not a number as defslice reads it (defslice stops with message 59)");
  EXPECT_EQ(pick_time(whole, " ").refusal, "the TIME is blank (defslice stops with its usage line)");

  // An export of levels 1, 2 and 5 of a model of 6, whose levels 2 and 3 share a time: TIME
  // 10000 selects level 3, which the file does not hold; 21000 selects level 4.
  const held_levels part = levels_of({1, 2, 5}, {0.0f, 10.0f, 25.0f}, {"0", "", "25000"}, 6);
  EXPECT_EQ(pick_time(part, "10000").refusal,
            "TIME \"10000\" selects a level that is not in this file: level 2 has that time, but so has a later level "
            "of the model, which defslice takes (the last match wins); this file holds levels 1, 2, 5");
  EXPECT_EQ(pick_time(part, "21000").refusal,
            "no level in this file has TIME \"21000\": it holds 3 of the model's 6 levels (1, 2, 5)");
  EXPECT_EQ(picked(part, pick_time(part, "25000")), 5);
}

TEST(pick_level, finds_a_held_level_by_its_number) {
  const held_levels held = levels_of({1, 5, 10, 11, 12}, {0, 5, 10, 11, 12}, {"0", "5000", "", "", ""}, 15);
  EXPECT_EQ(picked(held, pick_level(held, "5")), 5);
  EXPECT_EQ(picked(held, pick_level(held, " 12 ")), 12);
  // A level with no TIME of its own is still a level of the file.
  EXPECT_EQ(picked(held, pick_level(held, "10")), 10);
  EXPECT_EQ(pick_level(held, "2").refusal, "no level 2 in this file, which holds levels 1, 5, 10 to 12");
  EXPECT_EQ(pick_level(held, "16").refusal, "no level 16 in this file, which holds levels 1, 5, 10 to 12");
  for (const char* text : {"0", "-1", "1.5", "x", "", "1,5", "1-5", "2147483648"}) {
    EXPECT_EQ(pick_level(held, text).refusal,
              "the level \"" + std::string(text) + "\" is not a level number (1, 2, ...)");
  }
  const held_levels one = levels_of({3}, {3.0f}, {"3000"}, 4);
  EXPECT_EQ(pick_level(one, "1").refusal, "no level 1 in this file, which holds level 3");
}

TEST(pick_levels, keeps_the_order_of_the_list_and_refuses_at_the_first_level_not_held) {
  const scoped_floating_point_mode mode(true);
  const held_levels held = levels_of({1, 2, 3, 4}, {0.0f, 1.5f, 3.0f, 4.5f}, {"0", "1500", "3000", "4500"}, 4);
  const auto numbers = [&](const levels_pick& pick) {
    std::vector<std::int32_t> levels;
    for (std::size_t index : pick.indices) levels.push_back(held.levels[index].level);
    return levels;
  };
  EXPECT_EQ(numbers(pick_levels(held, "1,3", false)), (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(numbers(pick_levels(held, "4,2-3", false)), (std::vector<std::int32_t>{4, 2, 3}));
  EXPECT_EQ(numbers(pick_levels(held, "4500,0,1.5e3", true)), (std::vector<std::int32_t>{4, 1, 2}));

  const levels_pick beyond = pick_levels(held, "1,3-9", false);
  EXPECT_TRUE(beyond.indices.empty());
  EXPECT_EQ(beyond.refusal, "no level 5 in this file, which holds levels 1 to 4");
  EXPECT_EQ(pick_levels(held, "1,x", false).refusal,
            "\"x\" is not a level number (1, 2, ...) or a range of them (2-5)");
  const levels_pick late = pick_levels(held, "0,21000", true);
  EXPECT_TRUE(late.indices.empty());
  EXPECT_EQ(late.refusal,
            "no level of the model has TIME \"21000\" (1000 x its time in binary32): defslice finds no time level for "
            "it");
}

TEST(describe_held, shows_runs_of_three_or_more_as_ranges) {
  const auto shown = [](std::vector<std::int32_t> numbers) {
    held_levels held;
    for (std::int32_t n : numbers) held.levels.push_back({n, 0.0f, ""});
    return describe_held(held);
  };
  EXPECT_EQ(shown({1}), "1");
  EXPECT_EQ(shown({1, 2}), "1, 2");
  EXPECT_EQ(shown({1, 2, 3}), "1 to 3");
  EXPECT_EQ(shown({1, 3, 4, 5, 9, 10}), "1, 3 to 5, 9, 10");
  EXPECT_EQ(shown({}), "none");
  // The run's next number is counted past the largest level number without wrapping.
  EXPECT_EQ(shown({2147483647, -2147483647 - 1, -2147483647}), "2147483647, -2147483648, -2147483647");
}

}  // namespace
}  // namespace defslice::map
