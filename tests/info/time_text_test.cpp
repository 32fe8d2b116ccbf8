// The TIME that defslice-info prints for each level: read back by the time stage it
// matches the level exactly, it is the shortest such text, and defslice run with it
// selects that level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "info/info_run.h"
#include "info/shortest_digits.h"
#include "info/time_text.h"
#include "textio/convert/number_parse.h"
#include "textio/run/floating_point_mode.h"

namespace defslice::info_test {
namespace {

using info::compared_time;
using info::read_time_text;
using info::shortest_time_text;
using info::time_matches;

// The tool's floating-point mode for the scope.
class scoped_run_mode : public scoped_floating_point_mode {
 public:
  scoped_run_mode() : scoped_floating_point_mode(true) {}
};

// A table field as the fixed-field read converts it (two implied decimals, blanks
// ignored).
float table_value(const std::string& field) {
  return text_to_real32(field.data(), field.size(), 2, 0, blank_mode::ignored).value;
}

TEST(time_text, every_two_decimal_table_value_below_1000_gets_a_shortest_text_that_matches) {
  const scoped_run_mode mode;
  int not_the_plain_text = 0;
  for (int hundredths = 0; hundredths < 100000; ++hundredths) {
    char field[16];
    std::snprintf(field, sizeof field, "%6.2f", hundredths / 100.0);
    const float compared = compared_time(table_value(field));
    const std::string text = shortest_time_text(compared);
    const std::optional<float> time = read_time_text(text);
    ASSERT_TRUE(time.has_value()) << field << " gave " << text;
    ASSERT_TRUE(time_matches(*time, compared)) << field << " gave " << text;
    if (compared != 0.0f) {
      ASSERT_EQ(significant_digits(text), shortest_digits_by_c_library(compared)) << field << " gave " << text;
    }
    // The text a user would try first: the table value times 1000 in whole units.
    const std::optional<float> plain = read_time_text(std::to_string(hundredths * 10));
    if (!time_matches(*plain, compared)) ++not_the_plain_text;
  }
  // The table values that the obvious TIME misses (8.10 needs 8100.0005).
  EXPECT_EQ(not_the_plain_text, 1178);
  EXPECT_EQ(shortest_time_text(compared_time(table_value("  8.10"))), "8100.0005");
}

TEST(time_text, special_values) {
  const scoped_run_mode mode;
  const float infinity = std::numeric_limits<float>::infinity();
  EXPECT_EQ(shortest_time_text(std::nanf("")), "");
  EXPECT_EQ(shortest_time_text(infinity), "INF");
  EXPECT_EQ(shortest_time_text(-infinity), "-INF");
  EXPECT_EQ(shortest_time_text(0.0f), "0");
  EXPECT_EQ(shortest_time_text(-0.0f), "0");
  EXPECT_EQ(shortest_time_text(1.5e38f), "1.5e38");
  EXPECT_EQ(shortest_time_text(-21000.0f), "-21000");
  EXPECT_EQ(shortest_time_text(0.001f), "0.001");
  // A subnormal product is flushed to zero, and a subnormal time reads as zero.
  EXPECT_TRUE(time_matches(1e-40f, 0.0f));
  EXPECT_EQ(compared_time(1e-40f), 0.0f);
}

TEST(time_text, a_level_shadowed_by_a_later_equal_one_or_nan_is_never_selected) {
  const scoped_run_mode mode;
  const std::vector<float> table = {0.0f, 8.1f, std::nanf(""), 8.1f, -0.0f, 1e-40f, 21.0f};
  const std::vector<info::level_choice> levels = info::choose_levels(table);
  ASSERT_EQ(levels.size(), table.size());
  const std::vector<std::int32_t> shadowed_by = {6, 4, 0, 0, 6, 0, 0};
  const std::vector<bool> selectable = {false, false, false, true, false, true, true};
  for (std::size_t i = 0; i < levels.size(); ++i) {
    EXPECT_EQ(levels[i].level, static_cast<std::int32_t>(i + 1));
    EXPECT_EQ(levels[i].selectable, selectable[i]) << "level " << i + 1;
    EXPECT_EQ(levels[i].shadowed_by, shadowed_by[i]) << "level " << i + 1;
  }
  EXPECT_EQ(levels[5].time, "0");
  EXPECT_EQ(levels[6].time, "21000");
}

// The slice value of the only point: level k holds k, so the slice for level k shows
// k - 1.
double slice_value(const std::string& slice) {
  if (slice.size() < 46) return std::nan("");
  return std::strtod(slice.substr(30, 15).c_str(), nullptr);
}

TEST(time_text, defslice_selects_each_level_with_the_printed_time) {
  const std::vector<std::string> fields = {"0.00",   "0.65",   "8.10",   "10.01",  "999.99", "8.10",  "   NAN", "-0.00",
                                           "1.5E35", "9.9E35", "   INF", "-12.34", "1.E-40", " 1234", "-999.9"};
  std::string grid = "0 0";
  for (std::size_t k = 1; k <= fields.size(); ++k) grid += " " + std::to_string(k);
  const std::string model = model_text(std::to_string(fields.size()) + " 10 0 0 0 1 1 1 1", fields, {grid});
  work_dir dir;
  dir.write("model.txt", model);
  int status = -1;
  const nlohmann::json report = info_json(dir, {}, &status);
  EXPECT_EQ(status, 0);
  const nlohmann::json& levels = report.at("levels");
  ASSERT_EQ(levels.size(), fields.size());
  // Levels 3 (8.10 again at 6), 7 (NaN), 1 and 8 (zero again at 13, a subnormal) and
  // 10 (infinity again at 11) are never selected.
  const std::vector<int> never = {1, 3, 7, 8, 10};
  for (const nlohmann::json& level : levels) {
    const int k = level.at("level").get<int>();
    const bool expected = std::find(never.begin(), never.end(), k) == never.end();
    ASSERT_EQ(level.at("selectable").get<bool>(), expected) << "level " << k;
    if (!expected) {
      EXPECT_TRUE(level.at("time").is_null());
      EXPECT_FALSE(level.at("reason").get<std::string>().empty());
      continue;
    }
    const std::string time = level.at("time").get<std::string>();
    const cli::tool_result run = cli::run_tool(dir, {"model.txt", time});
    EXPECT_EQ(run.exit_code(), 0) << "level " << k << " TIME " << time << ": " << run.output;
    EXPECT_EQ(slice_value(dir.read("deformation.txt")), k - 1) << "level " << k << " TIME " << time;
  }
  EXPECT_EQ(levels[2].at("time"), nullptr);
  EXPECT_EQ(levels[5].at("time"), "8100.0005");
  EXPECT_EQ(levels[10].at("time"), "INF");
  EXPECT_EQ(levels[12].at("time"), "0");
  EXPECT_EQ(levels[2].at("reason"), "level 6 has the same time and the last match wins");
  EXPECT_EQ(levels[6].at("reason"), "NaN matches no time");
}

}  // namespace
}  // namespace defslice::info_test
