// The fixed-field read without its reporting: the values, the records it takes, and
// where a fault stopped it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textio/read/fixed_field_reader.h"

namespace defslice {
namespace {

// Serves as the context of its own callback: next hands out the lines in order, and taken shows
// afterwards how many the reader asked for.
struct records {
  std::vector<std::string> lines;
  std::size_t taken = 0;
  static int next(void* context, record_view& record) {
    auto& list = *static_cast<records*>(context);
    // The end of the list answers 24 without raising taken, so the count covers only records
    // really delivered.
    if (list.taken == list.lines.size()) return 24;
    const std::string& line = list.lines[list.taken++];
    // The view points into the stored string, which must stay unchanged while a stop position is
    // compared with it.
    record = {line.data(), line.size()};
    return 0;
  }
};

// element, column and field are compared only when message is not 0.
struct fixed_case {
  std::vector<std::string> lines;
  std::size_t count;
  int message;
  std::size_t taken;      // records taken
  std::size_t element;    // the failing element
  std::ptrdiff_t column;  // the failing field's column, -1 for none
  std::string field;
};

TEST(fill_fixed_fields, reads_and_stops_as_the_unit_read_does) {
  const std::string layout = " (10F6.2)";
  // Ten fields of six columns fill a record, so 11 values need a second one. A count of 0 still
  // takes one, and a comma ends a field early: in 0.0,x,21.0 the x stands at column 4.
  const std::vector<fixed_case> cases = {
      {{"  0.00  1.00 21.00", "next"}, 3, 0, 1, 0, -1, ""},
      {{"not a table", "next"}, 0, 0, 1, 0, -1, ""},
      {{"  1.00  2.00  3.00  4.00  5.00  6.00  7.00  8.00  9.00 10.00", " 11.00"}, 11, 0, 2, 0, -1, ""},
      {{"  0.00   abc  2.00"}, 3, 64, 1, 1, 6, "   abc"},
      {{"0.0,x,21.0"}, 3, 64, 1, 1, 4, "x"},
      {{"  1.00  2.00  3.00  4.00  5.00  6.00  7.00  8.00  9.00 10.00"}, 11, 24, 1, 10, -1, ""},
      {{}, 1, 24, 0, 0, -1, ""},
  };
  for (const fixed_case& c : cases) {
    records list{c.lines};
    const record_source source{false, records::next, &list, false};
    std::vector<float> values(c.count, -1.0f);
    // The element starts at 99, which no case expects, so a stop left unwritten shows up.
    fixed_field_stop stop{99, nullptr, 0, 0};
    const int message = fill_fixed_fields(source, layout.data(), layout.size(), values, &stop);
    const std::string what = ::testing::PrintToString(c.lines);
    EXPECT_EQ(message, c.message) << what;
    EXPECT_EQ(list.taken, c.taken) << what;
    if (c.message == 0) {
      if (c.count == 3) {
        EXPECT_EQ(values[2], 21.0f) << what;
      }
      if (c.count == 11) {
        EXPECT_EQ(values[10], 11.0f) << what;
      }
      continue;
    }
    EXPECT_EQ(stop.element, c.element) << what;
    if (c.column < 0) {
      EXPECT_EQ(stop.field, nullptr) << what;
    } else {
      // A null pointer must end the test here, as the checks below read through it.
      ASSERT_NE(stop.field, nullptr) << what;
      // Compares addresses, not text: the field has to lie in the last record handed out.
      EXPECT_EQ(stop.field, list.lines[list.taken - 1].data() + c.column) << what;
      EXPECT_EQ(stop.column, static_cast<std::size_t>(c.column)) << what;
      EXPECT_EQ(std::string(stop.field, stop.field_length), c.field) << what;
    }
  }
  // A layout text that does not fit: 62, before any record is taken.
  records list{{"  1.00"}};
  std::vector<float> values(1);
  const std::string bad = "10F6.2";
  EXPECT_EQ(fill_fixed_fields({false, records::next, &list, false}, bad.data(), bad.size(), values), 62);
  EXPECT_EQ(list.taken, 0u);
}

}  // namespace
}  // namespace defslice
