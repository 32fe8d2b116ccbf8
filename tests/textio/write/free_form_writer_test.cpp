/*
 * Checks how output items are laid out as records, both for units, where a statement may take
 * several records, and for internal records, which have one fixed length and report overflow. Most
 * tests are tables: a row holds a statement, a limit or length and the expected records, and a
 * loop feeds it to the layout and compares the result. Where only positions matter, dotted markers
 * stand in for numbers; where the digits matter, the real field writer is passed instead. Output
 * buffers in the table tests carry guard characters behind the usable part, so a write past the
 * end fails the test even when the records look right.
 */
#include "textio/write/free_form_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "textio/write/record_layout.h"

namespace defslice {
namespace {

using items = std::vector<output_item>;

// Makes a text item whose characters outlive the call. The copies stay until the program ends, so
// a table row may hold the item for as long as it likes.
output_item text(const std::string& value) {
  // Items only view their text: keep every string alive (a deque never moves them).
  static std::deque<std::string> kept;
  kept.push_back(value);
  // The view is taken of the stored copy and not of the parameter, which may be bound to a
  // temporary that is gone once the calling expression ends.
  return output_item::of(std::string_view(kept.back()));
}
// The parameter type picks the kind of field: real(1) turns the 1 into a float before the item is
// made.
output_item real(float value) { return output_item::of(value); }
output_item integer(std::int32_t value) { return output_item::of(value); }

// Stand-ins for the numeric fields, so that the layout shows where each field went:
// a real is 14 dots and "R", an integer 11 dots and "I".
const std::string R = std::string(14, '.') + "R";
// The marker widths, 15 for R and 12 for I, decide the expected splits below. At a limit of 80,
// five reals take 75 columns and a sixth would need 90; six integers take 72 and a seventh would
// need 84.
const std::string I = std::string(11, '.') + "I";

// Replaces the number formatter in the layout calls. It ignores the value, copies exactly 15 or 12
// characters and adds no terminating null, so the marker also shows how many columns a field
// claims.
void put_marked_field(const output_item& item, char* destination) {
  const std::string& field = item.kind == output_item::kind_type::integer ? I : R;
  std::copy(field.begin(), field.end(), destination);
}

std::string repeat(const std::string& part, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += part;
  return result;
}

// Runs through the alphabet and starts again at 'a' after 26 letters, so a continued text that
// loses, repeats or shifts a few characters no longer matches its expected piece.
std::string letters(std::size_t n) {
  std::string result;
  for (std::size_t i = 0; i < n; ++i) result += static_cast<char>('a' + i % 26);
  return result;
}

// The records of one statement to a unit. The buffer is exactly as large as the layout
// may use, with guard bytes after it that must stay untouched.
template <typename put_field_type>
std::vector<std::string> lay_out(const items& statement, std::size_t limit, put_field_type put_field) {
  // The limit alone would be too small a buffer for narrow cases: at limit 10 a real still gets a
  // record of its own, 15 columns wide.
  const std::size_t usable = std::max({limit, smallest_record_limit, widest_field});
  std::vector<char> buffer(usable + 8, '#');
  std::vector<std::string> records;
  // Each record is reported as a length counted from the start of the same buffer, so the callback
  // copies it at once, before the next record overwrites it.
  lay_out_unit_statement(statement, buffer.data(), limit, put_field, [&](std::size_t length) {
    EXPECT_LE(length, usable);
    records.emplace_back(buffer.data(), length);
  });
  EXPECT_EQ(std::string(buffer.end() - 8, buffer.end()), std::string(8, '#')) << "wrote past the record";
  return records;
}

// One case of the unit layout. The limit is what the caller passes, even when it is below the
// smallest usable one, and the expected records carry no line terminators.
struct layout_row {
  const char* what;
  items statement;
  std::size_t limit;
  std::vector<std::string> records;
};

// Covers where blanks go and when a new record starts. With limit 80, a text of 50 takes 51
// columns with its blank and leaves 29: a second text of 29 stays, one of 40 moves to a new record
// with a blank of its own. With limit 40, two reals leave 10 columns: a text of 10 is split after
// nine characters, while one of 11 moves as a whole and leaves just its blank behind.
TEST(unit_record_layout, places_items_as_the_rules_say) {
  // At limit 80 a record holds a blank and 79 characters, so the text of 200 is expected as pieces
  // of 79, 79 and 42.
  const std::string t79 = letters(79), t80 = letters(80), t200 = letters(200), t100 = letters(100);
  const layout_row rows[] = {
      {"an empty statement writes one blank", {}, 80, {" "}},
      {"an empty text alone", {text("")}, 80, {" "}},
      {"a text starting a record gets one blank", {text("abc")}, 80, {" abc"}},
      {"two texts join with no blank", {text("abc"), text("def")}, 80, {" abcdef"}},
      {"a text after a number gets a blank", {real(1), text("ab")}, 80, {R + " ab"}},
      {"a number after a text gets none", {text("ab"), real(1)}, 80, {" ab" + R}},
      {"integer after text", {text("ab"), integer(1)}, 80, {" ab" + I}},
      {"trailing blanks of a text are written", {text("ab  ")}, 80, {" ab  "}},
      {"five reals fit in 80", {real(1), real(2), real(3), real(4), real(5)}, 80, {repeat(R, 5)}},
      {"a sixth real starts a record", {real(1), real(2), real(3), real(4), real(5), real(6)}, 80, {repeat(R, 5), R}},
      {"six integers fit in 80",
       {integer(1), integer(2), integer(3), integer(4), integer(5), integer(6)},
       80,
       {repeat(I, 6)}},
      {"a seventh integer starts a record",
       {integer(1), integer(2), integer(3), integer(4), integer(5), integer(6), integer(7)},
       80,
       {repeat(I, 6), I}},
      {"a text of 79 fills the record", {text(t79)}, 80, {" " + t79}},
      {"a text of 80 continues on a second record", {text(t80)}, 80, {" " + t80.substr(0, 79), " " + t80.substr(79)}},
      {"a text of 200 takes three records",
       {text(t200)},
       80,
       {" " + t200.substr(0, 79), " " + t200.substr(79, 79), " " + t200.substr(158)}},
      {"a number after a continued text",
       {text(t100), real(1)},
       80,
       {" " + t100.substr(0, 79), " " + t100.substr(79) + R}},
      {"a text longer than what is left moves to a new record",
       {text(letters(50)), text(letters(40))},
       80,
       {" " + letters(50), " " + letters(40)}},
      {"a text that fits what is left stays",
       {text(letters(50)), text(letters(29))},
       80,
       {" " + letters(50) + letters(29)}},
      {"10 characters with 10 columns left: blank, 9, then the last on a continuation",
       {real(1), real(2), text("abcdefghij")},
       40,
       {R + R + " abcdefghi", " j"}},
      {"11 characters with 10 columns left: the record ends with the blank",
       {real(1), real(2), text("abcdefghijk")},
       40,
       {R + R + " ", " abcdefghijk"}},
      {"no room for the separating blank", {real(1), real(2), text("x")}, 30, {R + R, " x"}},
      {"an empty text after numbers at the limit", {real(1), real(2), text("")}, 30, {R + R}},
      {"limit 41: a slice statement gives two records", {real(1), real(2), real(3)}, 41, {R + R, R}},
      {"limit 41: the time-not-found statement", {text(letters(36)), real(1)}, 41, {" " + letters(36), R}},
      {"a limit below the field width gives an empty record first", {real(1)}, 10, {"", R}},
      {"each further field on such a limit gets a record of its own", {real(1), real(2)}, 10, {"", R, R}},
      {"a text then a field on a narrow limit", {text("abc"), real(1)}, 10, {" abc", R}},
      {"text on the smallest usable limit", {text("abc")}, 2, {" a", " b", " c"}},
      {"a limit below the smallest is read as it", {text("ab")}, 0, {" a", " b"}},
  };
  for (const layout_row& row : rows) {
    // A non-fatal check, so one failing row does not hide the rows after it; the label says which
    // row failed.
    EXPECT_EQ(lay_out(row.statement, row.limit, put_marked_field), row.records) << row.what;
  }
}

// The records that the system's own statements produce at the default margin, with
// the real field texts.
TEST(unit_record_layout, records_of_the_system_statements) {
  struct row {
    const char* what;
    items statement;
    std::string record;
  };
  const row rows[] = {
      {"success", {text("successfully extracted deformation")}, " successfully extracted deformation"},
      {"allocation status 41",
       {text("problem allocating time_array"), integer(41)},
       " problem allocating time_array" + std::string(10, ' ') + "41"},
      {"allocation status 179",
       {text("problem allocating deform_values"), integer(179)},
       " problem allocating deform_values" + std::string(9, ' ') + "179"},
      {"time not found",
       {text("could not find time in def_mod file:"), real(21000.0f)},
       " could not find time in def_mod file:" + std::string(3, ' ') + "21000.00" + std::string(4, ' ')},
      {"slice line with an exponent field",
       {real(-179.5f), real(10.25f), real(0.0012345f)},
       "  -179.5000" + std::string(7, ' ') + "10.25000" + std::string(6, ' ') + "1.2345000E-03"},
      {"slice line in fixed form",
       {real(120.0f), real(45.5f), real(123.456f)},
       "   120.0000" + std::string(7, ' ') + "45.50000" + std::string(7, ' ') + "123.4560" + std::string(4, ' ')},
  };
  // A second count of the expected texts, which guards against a miscounted run of blanks: 42 is a
  // blank, 29 characters and a 12-column integer. Entries pair with the rows by index, so a new
  // row needs a length here too, or the loop reads past this array.
  const std::size_t lengths[] = {35, 42, 45, 52, 45, 45};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::vector<std::string> records = lay_out(rows[i].statement, 80, put_number_field);
    // Must be fatal, because the next checks read records[0], which does not exist if nothing was
    // written.
    ASSERT_EQ(records.size(), 1u) << rows[i].what;
    EXPECT_EQ(records[0], rows[i].record) << rows[i].what;
    EXPECT_EQ(records[0].size(), lengths[i]) << rows[i].what;
  }
}

TEST(unit_record_layout, usage_text_up_to_79_characters_is_one_record) {
  // Goes up to the last length that fits, as 79 characters and the leading blank make exactly 80.
  // Length 0 still gives a record holding one blank.
  for (std::size_t n : {0u, 1u, 40u, 78u, 79u}) {
    const std::string usage = letters(n);
    EXPECT_EQ(lay_out({text(usage)}, 80, put_number_field), std::vector<std::string>{" " + usage}) << n;
  }
}

// One case of the internal layout. The expected record is always the full length, blanks included,
// also when the status is 66 for overflow.
struct internal_row {
  const char* what;
  items statement;
  std::size_t length;
  int status;
  std::string record;
};

// Holds the short path for reals against the general layout, for one to five fields.
TEST(unit_record_layout, reals_side_by_side_are_the_one_record_of_the_general_layout) {
  // Distinct field texts, so that a field out of place or order shows.
  std::vector<std::string> fields;
  // Fills a field with one letter and ends it with a bar. The list is complete before pointers
  // into its strings are taken, as growing it later could leave them dangling.
  for (char k = 'a'; k < 'f'; ++k) fields.push_back(std::string(real_field_width - 1, k) + "|");
  for (std::size_t count = 1; count <= fields.size(); ++count) {
    items statement;
    std::vector<const char*> texts;
    for (std::size_t k = 0; k < count; ++k) {
      statement.push_back(output_item::formatted(fields[k].c_str()));
      texts.push_back(fields[k].c_str());
    }
    // Most limits sit on or next to a multiple of the field width, where one more field starts to
    // fit: three reals need 45 columns, so 44 must refuse them and 45 must take them.
    for (std::size_t limit :
         {std::size_t{0}, std::size_t{14}, std::size_t{15}, std::size_t{29}, std::size_t{30}, std::size_t{44},
          std::size_t{45}, std::size_t{46}, std::size_t{74}, std::size_t{75}, std::size_t{80}, std::size_t{8192}}) {
      SCOPED_TRACE(std::to_string(count) + " reals, limit " + std::to_string(limit));
      const std::vector<std::string> general = lay_out(statement, limit, put_number_field);
      // Checks the promised count from both sides. Up to it, the short path must give the same
      // single record; above it, the general layout must need more than one, so a count that is
      // too low fails as well.
      if (count <= reals_side_by_side(limit)) {
        std::vector<char> record(count * real_field_width + 8, '#');
        const std::size_t length = lay_out_real_fields(texts, record.data());
        ASSERT_EQ(length, count * real_field_width);
        EXPECT_EQ(general, std::vector<std::string>{std::string(record.data(), length)});
        EXPECT_EQ(std::string(record.end() - 8, record.end()), std::string(8, '#')) << "wrote past the record";
      } else {
        EXPECT_GT(general.size(), 1u) << "the general layout does not keep them on one record";
      }
    }
  }
}

// An item that does not fit is left out whole, the columns after the last good item are blank and
// the status is 66. Two integers in 23 columns show it: the first takes 12, the second would end
// at 24, so 11 blanks follow the first.
TEST(internal_record_layout, fills_the_whole_record_and_reports_overflow) {
  const internal_row rows[] = {
      {"the layout text of the time table", {text("(10F6.2)")}, 180, 0, " (10F6.2)" + std::string(171, ' ')},
      {"an empty statement leaves only blanks", {}, 12, 0, std::string(12, ' ')},
      {"a text that just fits", {text("abcdefghi")}, 10, 0, " abcdefghi"},
      {"a text one too long", {text("abcdefghij")}, 10, 66, std::string(10, ' ')},
      {"no blank between texts", {text("ab"), text("cd")}, 8, 0, " abcd   "},
      {"no blank before a text after a number", {real(1), text("x")}, 16, 0, R + "x"},
      {"a real that just fits", {real(1)}, 15, 0, R},
      {"two integers that just fit", {integer(1), integer(2)}, 24, 0, I + I},
      {"the second integer overflows and the first stays", {integer(1), integer(2)}, 23, 66, I + std::string(11, ' ')},
      {"a real that overflows after a text", {text("ab"), real(1)}, 15, 66, " ab" + std::string(12, ' ')},
      {"no wrapping at any length", {text("ab"), real(1), real(2)}, 35, 0, " ab" + R + R + "  "},
  };
  for (const internal_row& row : rows) {
    // Prefilled with a character other than a blank, so the blanks expected at the end of a record
    // must have been written by the layout.
    std::vector<char> buffer(row.length + 4, 'x');
    const int status = lay_out_internal_statement(row.statement, buffer.data(), row.length, put_marked_field);
    EXPECT_EQ(status, row.status) << row.what;
    EXPECT_EQ(std::string(buffer.data(), row.length), row.record) << row.what;
    EXPECT_EQ(std::string(buffer.data() + row.length, 4), "xxxx") << row.what << ": wrote past the record";
  }
}

TEST(internal_record_layout, format_statement_is_rewritten_whatever_it_held) {
  char format_statement[180];
  // Old content that survived the call would show up as question marks among the 171 trailing
  // blanks.
  std::fill(std::begin(format_statement), std::end(format_statement), '?');
  write_free_form_internal(format_statement, sizeof format_statement, {output_item::of("(10F6.2)")});
  // Compared by explicit length, since the text and its blanks fill all 180 characters and leave
  // no terminating null.
  EXPECT_EQ(std::string(format_statement, 180), " (10F6.2)" + std::string(171, ' '));
}

}  // namespace
}  // namespace defslice
