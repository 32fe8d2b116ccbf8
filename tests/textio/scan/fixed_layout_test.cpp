/*
 * Checks how a fixed-width layout text is compiled into items of repeat count, width and fraction
 * digits, and how one field is then cut from a record. Both halves are tables of inputs and
 * expected results; the compile tests expect status 0 for a valid text and 62 for a fault.
 */
#include "textio/scan/fixed_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace defslice {
namespace {

struct layout_case {
  std::string text;
  std::vector<layout_item> items;
};

TEST(layout_compile, reads_repeat_count_width_and_fraction_digits) {
  const std::string padded = " (10F6.2)" + std::string(171, ' ');
  const layout_case cases[] = {
      {padded, {{10, 6, 2}}},
      {"(10F6.2)", {{10, 6, 2}}},
      {"(10f6.2)", {{10, 6, 2}}},
      {"  ( 1 0 F 6 . 2 )", {{10, 6, 2}}},
      {"(F6.2)", {{1, 6, 2}}},
      {"(2F6.2,3F5.1)", {{2, 6, 2}, {3, 5, 1}}},
      {"(F12.0, f3.7)", {{1, 12, 0}, {1, 3, 7}}},
      {"(10F6.2)junk after", {{10, 6, 2}}},
  };
  for (const layout_case& c : cases) {
    SCOPED_TRACE(c.text);
    compiled_layout layout;
    // Fatal on failure, so that the items and their count are not read from a layout that was
    // refused.
    ASSERT_EQ(compile_layout(c.text.data(), c.text.size(), layout), 0);
    EXPECT_EQ(std::vector<layout_item>(layout.items, layout.items + layout.count), c.items);
  }
}

TEST(layout_compile, a_text_outside_the_grammar_is_62) {
  // Blanks are skipped even between digits, so "(10 6.2)" reads as 106.2 and fails for want of the
  // F. A repeat count or width of zero is refused, though zero fraction digits are accepted above.
  const std::string faults[] = {
      "",        "   ",       "10F6.2)",    "(10F6.2",  "(10F6.2",  "(0F6.2)", "(10X6.2)", "(10F6)",
      "(10F.2)", "(10F6.)",   "()",         "( )",      "(10F0.2)", "(,F6.2)", "(F6.2,)",  "(99999999999F6.2)",
      "(10F6.2", "x(10F6.2)", "(10F6.2.1)", "(10 6.2)",
  };
  for (const std::string& text : faults) {
    SCOPED_TRACE(text);
    compiled_layout layout;
    EXPECT_EQ(compile_layout(text.data(), text.size(), layout), 62);
  }
}

struct cut_case {
  std::string record;
  std::size_t column;
  std::size_t width;
  std::string field;
  std::size_t next_column;
};

TEST(field_cut, takes_width_bytes_stops_at_a_comma_and_reads_a_short_record_as_blanks) {
  // A comma that ends a field early is passed over: "0.0," cut at 0 gives next column 4. When the
  // width is used up first, as in "123456,", the next column is 6, still on the comma. A column
  // already past the end stays as it is, 40 and not 18.
  const cut_case cases[] = {
      {"  0.00  1.00 21.00", 0, 6, "  0.00", 6},
      {"  0.00  1.00 21.00", 12, 6, " 21.00", 18},
      {"  0.00  1.00 21.00", 18, 6, "", 18},
      {"  0.00  1.00 21.00", 40, 6, "", 40},
      {"  1.00  2", 6, 6, "  2", 9},
      {"0.0,1.0,21.0", 0, 6, "0.0", 4},
      {"0.0,1.0,21.0", 4, 6, "1.0", 8},
      {"0.0,1.0,21.0", 8, 6, "21.0", 12},
      {",,1", 0, 6, "", 1},
      {"123456,", 0, 6, "123456", 6},
      {"12345,", 0, 6, "12345", 6},
      {"", 0, 6, "", 0},
  };
  for (const cut_case& c : cases) {
    SCOPED_TRACE(c.record + " @" + std::to_string(c.column));
    field_cut cut = cut_field(c.record.data(), c.record.size(), c.column, c.width);
    EXPECT_EQ(std::string(cut.data, cut.length), c.field);
    EXPECT_EQ(cut.next_column, c.next_column);
  }
}

}  // namespace
}  // namespace defslice
