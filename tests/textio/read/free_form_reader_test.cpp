#include "textio/read/free_form_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "support/guarded_bytes.h"
#include "support/xorshift.h"
#include "textio/units/text_buffer.h"

namespace defslice {
namespace {

// The value an item keeps when the read leaves it unchanged.
constexpr double unchanged = 777.0;
constexpr double inf = std::numeric_limits<double>::infinity();

// Records handed out one by one; the end of the list is the end of the file. Padded as
// a connection pads them: a line feed after each record, then bytes that a number
// scanner must not take for its own (digits, as the next record could hold).
struct record_list {
  std::vector<std::string> records;
  bool padded = false;
  std::size_t next = 1;
  std::vector<std::string> stored = store(records, padded);

  static std::vector<std::string> store(const std::vector<std::string>& records, bool padded) {
    std::vector<std::string> stored;
    for (const std::string& r : records) stored.push_back(padded ? r + "\n1234567890123456" : r);
    return stored;
  }
  record_view at(std::size_t i) const { return {stored[i].data(), records[i].size()}; }
  static int next_record(void* context, record_view& record) {
    auto& list = *static_cast<record_list*>(context);
    if (list.next >= list.records.size()) return 24;
    record = list.at(list.next++);
    return 0;
  }
};

// The outcome of one read: the message number and every item as a bit pattern
// (binary32 bits for a real item, the two's complement for an integer item).
struct outcome {
  int message = 0;
  std::vector<std::uint32_t> bits;
  bool operator==(const outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const outcome& o) {
  out << "message " << o.message << ", items";
  for (std::uint32_t b : o.bits) out << " 0x" << std::hex << b << std::dec;
  return out;
}

// `types` holds one letter per item: 'i' a 4-byte integer, 'r' a single-precision real.
outcome expect(std::string_view types, std::vector<double> values, int message = 0) {
  outcome o{message, {}};
  for (std::size_t i = 0; i < types.size(); ++i) {
    double v = i < values.size() ? values[i] : unchanged;
    o.bits.push_back(types[i] == 'i' ? static_cast<std::uint32_t>(static_cast<std::int32_t>(v))
                                     : std::bit_cast<std::uint32_t>(static_cast<float>(v)));
  }
  return o;
}

outcome read_from(const std::vector<std::string>& records, std::string_view types, bool internal, bool padded = false) {
  std::vector<float> reals(types.size(), static_cast<float>(unchanged));
  std::vector<std::int32_t> integers(types.size(), static_cast<std::int32_t>(unchanged));
  std::vector<input_item> items;
  for (std::size_t i = 0; i < types.size(); ++i) {
    items.push_back(types[i] == 'i' ? input_item::of(integers[i]) : input_item::of(reals[i]));
  }
  record_list list{records, padded};
  const record_source source{internal, internal ? nullptr : record_list::next_record, &list, padded};
  outcome o;
  o.message = fill_free_form(list.at(0), source, items);
  for (std::size_t i = 0; i < types.size(); ++i) {
    o.bits.push_back(types[i] == 'i' ? static_cast<std::uint32_t>(integers[i])
                                     : std::bit_cast<std::uint32_t>(reals[i]));
  }
  return o;
}

// A file read, with records padded as a connection's are and without padding: both
// ways of scanning must give the same outcome.
outcome read_file(const std::vector<std::string>& records, std::string_view types) {
  const outcome padded = read_from(records, types, false, true);
  EXPECT_EQ(padded, read_from(records, types, false, false));
  return padded;
}

// The internal record: the text in a 180-byte blank-padded buffer.
outcome read_internal(std::string_view text, std::string_view types = "r") {
  text_buffer buffer = make_text_buffer(text);
  return read_from({std::string(buffer.data(), buffer.size())}, types, true);
}

struct file_case {
  std::vector<std::string> records;
  std::string types;
  std::vector<double> values;
};

void check_file_cases(const std::vector<file_case>& cases, int message = 0) {
  for (const file_case& c : cases) {
    std::string shown;
    for (const std::string& r : c.records) shown += "[" + r.substr(0, 60) + "]";
    SCOPED_TRACE(shown + " " + c.types);
    EXPECT_EQ(read_file(c.records, c.types), expect(c.types, c.values, message));
  }
}

// An exponent of a hundred digits, whose value is 2^31 modulo 2^32.
const std::string hundred_digit_exponent = std::string(90, '3') + "4049161216";

const std::string header_types = "irrrrrrii";
const std::vector<double> header_values = {10, 1, 2, 3, 4, 5, 6, 7, 8};

TEST(free_form_values, header_on_one_line_over_several_or_with_commas_reads_the_same) {
  check_file_cases({
      {{"10 1.0 2.0 3.0 4.0 5.0 6.0 7 8"}, header_types, header_values},
      {{"10", "1.0", "2.0", "3.0", "4.0", "5.0", "6.0", "7", "8"}, header_types, header_values},
      {{"10,1.0,2.0,3.0,4.0,5.0,6.0,7,8"}, header_types, header_values},
      {{"10 , 1.0 ,2.0, 3.0\t4.0 5.0 6.0 7 8"}, header_types, header_values},
      {{"10 1.0 2.0", "3.0 4.0 5.0 6.0", "7 8"}, header_types, header_values},
      {{"10 1.0 2.0 3.0 4.0 5.0 6.0 7 8 99 junk ; 'x"}, header_types, header_values},
      {{"", "  \t ", "10 1.0 2.0", "", "3.0 4.0 5.0 6.0 7 8"}, header_types, header_values},
  });
}

TEST(free_form_values, integer_items_from_real_texts_are_truncated_toward_zero) {
  check_file_cases({
      {{"10.0"}, "i", {10}},
      {{"1e1"}, "i", {10}},
      {{"10.9"}, "i", {10}},
      {{"-12.7"}, "i", {-12}},
      {{"-0.5"}, "i", {0}},
      {{"1.5D3"}, "i", {1500}},
      {{"2147483647.9"}, "i", {2147483647}},
      {{"-2147483648.5"}, "i", {-2147483648.0}},
      {{"-2147483648"}, "i", {-2147483648.0}},
      {{"+0012"}, "i", {12}},
  });
}

TEST(free_form_values, real_items) {
  check_file_cases({
      {{"12"}, "r", {12}},
      {{"2.1e4"}, "r", {21000}},
      {{"-0.25 .5 5. 1e"}, "rrrr", {-0.25, 0.5, 5, 1}},
      {{"-0.0"}, "r", {-0.0}},
      {{"INF -inf +Infinity"}, "rrr", {inf, -inf, inf}},
      // Exponents of any length below the range, and hundreds of digits placed back by
      // the exponent.
      {{"333333333334.88Q-" + hundred_digit_exponent + " -1.25e-2147483647"}, "rr", {0.0, -0.0}},
      {{"0." + std::string(298, '0') + "12d-2147483400,-7.5D-4294967298"}, "rr", {0.0, -0.0}},
      {{"0." + std::string(400, '0') + "21e+405 21" + std::string(400, '0') + "q-400"}, "rr", {21000, 21}},
  });
}

TEST(free_form_values, repeat_counts) {
  check_file_cases({
      {{"2*5.0"}, "rr", {5, 5}},
      {{"2*5.0 7"}, "rrr", {5, 5, 7}},
      {{"3*"}, "rrr", {}},
      {{"3* 7"}, "rrrr", {unchanged, unchanged, unchanged, 7}},
      {{"3*,7"}, "rrrr", {unchanged, unchanged, unchanged, 7}},
      {{"3*\t7"}, "rrrr", {unchanged, unchanged, unchanged, 7}},
      {{"2*", "7"}, "rrr", {unchanged, unchanged, 7}},
      {{"0*5 6"}, "rr", {5, 6}},
      {{"-2*5 6"}, "rr", {5, 6}},
      {{"1*4 5"}, "rr", {4, 5}},
      {{"3*2"}, "rr", {2, 2}},
      {{"2*7"}, "ir", {7, 7}},
      {{"2*1.5"}, "ir", {1, 1.5}},
      {{"2*INF"}, "rr", {inf, inf}},
      {{"2*(1.5,0)"}, "rr", {1.5, 1.5}},
      {{"2*/ 5"}, "rrr", {}},
      {{"1 2*3", "4"}, "rrr", {1, 3, 3}},
  });
}

TEST(free_form_values, commas_nulls_and_ends_of_records) {
  const double u = unchanged;
  check_file_cases({
      {{"1,,3"}, "rrr", {1, u, 3}},
      {{",5"}, "rr", {u, 5}},
      {{" , 5"}, "rr", {u, 5}},
      {{"1,,,4"}, "rrrr", {1, u, u, 4}},
      {{"1, , ,4"}, "rrrr", {1, u, u, 4}},
      {{"1 , 2"}, "rr", {1, 2}},
      {{"1,2,", "3"}, "rrr", {1, 2, 3}},
      {{"1.0,", ",2.0"}, "rrr", {1, u, 2}},
      {{"1.0 , ", " , 2.0"}, "rrr", {1, u, 2}},
      {{"1.0,", "2.0"}, "rr", {1, 2}},
      {{"1.0", ",2.0"}, "rr", {1, 2}},
      {{"1.0", ",", "2.0"}, "rr", {1, 2}},
      {{"1.0,", "", ",2.0"}, "rrr", {1, u, 2}},
      {{"", "  ", ",5"}, "rr", {u, 5}},
      {{",", "5"}, "rr", {u, 5}},
      {{"1,,", ",3"}, "rrrr", {1, u, u, 3}},
      {{"1.0", "", " \t ", "2.0"}, "rr", {1, 2}},
      {{"(1.5,2.5),3"}, "rr", {1.5, 3}},
  });
}

TEST(free_form_values, a_slash_ends_the_read_and_leaves_the_rest_unchanged) {
  check_file_cases({
      {{"1 / 2"}, "rrr", {1}},
      {{"/"}, "rr", {}},
      {{"1,/"}, "rr", {1}},
      {{"1", "/", "2"}, "rrr", {1}},
      {{"1 2/3"}, "rrr", {1, 2}},
  });
}

TEST(free_form_values, blanks_of_a_file_record) {
  check_file_cases({
      {{"\t1.0\t2.0 "}, "rr", {1, 2}},
      {{"\r1.0 \r 2.0"}, "rr", {1, 2}},
      {{" 1.0 \n2.0"}, "rr", {1, 2}},
  });
}

TEST(free_form_values, parenthesised_pairs_give_their_first_value) {
  check_file_cases({
      {{"(1.5, 2.5)"}, "r", {1.5}},
      {{"(1.5,2.5) 3"}, "rr", {1.5, 3}},
      {{"(1.5,", "2.5)", "3"}, "rr", {1.5, 3}},
      {{"(", "1.5", ",", "2.5", ")", "3"}, "rr", {1.5, 3}},
      {{"( 1.5 ,", " -INF )"}, "r", {1.5}},
      {{"(1.5,nan(x))"}, "r", {1.5}},
      {{"(-2.5,1e5)"}, "r", {-2.5}},
      {{"1.5)"}, "r", {1.5}},
  });
}

TEST(free_form_faults, scanning_rules_are_59) {
  check_file_cases(
      {
          {{"+-1"}, "r", {}},
          {{"1.5.5"}, "r", {}},
          {{"e5"}, "r", {}},
          {{"1;"}, "r", {}},
          {{"abc"}, "r", {}},
          {{"1.0\r"}, "r", {}},
          {{"1.0\n"}, "r", {}},
          {{"*5"}, "r", {}},
          {{"+"}, "r", {}},
          {{"1e+"}, "r", {}},
          {{"1N"}, "r", {}},
          {{")"}, "r", {}},
          {{"1.5) 2"}, "rr", {1.5}},
          {{"(1.5 2.5)"}, "r", {}},
          {{"(1.5,x)"}, "r", {}},
          {{"((1,2)"}, "r", {}},
          {{"(1.5,2.5 3)"}, "r", {}},
          {{"(1.5;2.5)"}, "r", {}},
          {{"(,1,2)"}, "r", {}},
          {{"(2*1.5,2)"}, "r", {}},
          {{"(1.5,2.5e)"}, "r", {}},
          {{"'ab"}, "r", {}},
          {{"'ab", "cd"}, "r", {}},
          {{"'" + std::string(2050, 'x') + "'"}, "r", {}},
          {{"'" + std::string(2000, 'x'), std::string(50, 'x') + "'"}, "r", {}},
          {{"2*3*4"}, "rrr", {3, 3}},
      },
      59);
}

TEST(free_form_faults, rejected_conversions_quoted_and_logical_texts_are_64) {
  check_file_cases(
      {
          {{"INFX"}, "r", {}},
          {{"1e3.2"}, "r", {}},
          {{"1e5+3"}, "r", {}},
          {{"1e39"}, "r", {}},
          {{"NAN(1.5)"}, "r", {}},
          {{"1.5*2"}, "rr", {}},
          {{"1e2*3"}, "rr", {}},
          {{"'abc'"}, "r", {}},
          {{"\"it\"\"s\""}, "r", {}},
          {{"'ab", "c'"}, "r", {}},
          {{"'" + std::string(2049, 'x') + "'"}, "r", {}},
          {{"2*'a'"}, "rr", {}},
          {{"T"}, "r", {}},
          {{"f 1"}, "r", {}},
          {{".TRUE."}, "r", {}},
          {{".f"}, "r", {}},
          {{"T"}, "i", {}},
          {{"1+5"}, "i", {}},
          {{"2147483648"}, "i", {}},
          {{"-2147483649"}, "i", {}},
          {{"99999999999999999999"}, "i", {}},
          {{"NAN"}, "i", {}},
          {{"INF"}, "i", {}},
          {{"1e400"}, "i", {}},
          // Exponents of any length beyond the range, some of them 2^31 or 2^32 and more.
          {{"333333333334.88Q" + hundred_digit_exponent}, "r", {}},
          {{"-333333333334.88q+" + hundred_digit_exponent}, "r", {}},
          {{"-7.5D+2147483648"}, "r", {}},
          {{"1.5e4294967296 2.5"}, "rr", {}},
          {{"1." + std::string(5000, '5') + "E" + hundred_digit_exponent}, "r", {}},
          {{"333333333334.88Q" + hundred_digit_exponent}, "i", {}},
          {{"-7.5D+2147483648"}, "i", {}},
      },
      64);
}

// A real text for an integer item whose truncation does not fit in 32 bits is rejected
// like an integer text that does not fit, instead of storing a wrong count.
TEST(free_form_faults, integer_item_from_a_real_outside_the_32_bit_range_is_64) {
  check_file_cases(
      {
          {{"3e9"}, "i", {}},
          {{"-3e9"}, "i", {}},
          {{"2147483648.0"}, "i", {}},
          {{"-2147483649.0"}, "i", {}},
          {{"1e300"}, "i", {}},
      },
      64);
}

TEST(free_form_faults, too_few_values_before_the_end_of_the_file_is_24) {
  check_file_cases(
      {
          {{"10 1.0 2.0 3.0 4.0 5.0 6.0 7"}, header_types, {10, 1, 2, 3, 4, 5, 6, 7}},
          {{""}, "r", {}},
          {{"  ", "", "\t"}, "r", {}},
          {{"1,"}, "rr", {1}},
          {{"2*5"}, "rrr", {5, 5}},
          {{"(1.5,2.5"}, "r", {}},
      },
      24);
}

TEST(free_form_faults, items_filled_before_a_fault_keep_their_values) {
  EXPECT_EQ(read_file({"1 2 x 4"}, "rrrr"), expect("rrrr", {1, 2}, 59));
}

struct internal_case {
  std::string text;
  std::vector<double> values;
};

TEST(internal_record, time_texts) {
  const double u = unchanged;
  const internal_case cases[] = {
      {"21000", {21000}},   {"21000.", {21000}},  {"21000.5", {21000.5}}, {"2.1e4", {21000}},
      {"2.1E+04", {21000}}, {"+21000", {21000}},  {"21,000", {21}},       {"21000 junk", {21000}},
      {"21000/", {21000}},  {"\t21000", {21000}}, {"\n21000", {21000}},   {"21000 \n", {21000}},
      {"/", {u}},           {",", {u}},           {"   ,5", {u}},         {", 7", {u}},
      {"/ 5", {u}},         {"3*", {u}},          {"3* 9", {u}},          {"2*6", {6}},
      {".T", {-1}},         {".F", {0}},          {".true.", {-1}},       {".f junk", {0}},
      {"INF", {inf}},       {"-Inf", {-inf}},     {"1e-50", {0}},         {"(2.5,0)", {2.5}},
  };
  for (const internal_case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_internal(c.text), expect("r", c.values));
  }
}

TEST(internal_record, nan_texts_store_the_quiet_nan_of_their_sign) {
  EXPECT_EQ(read_internal("NAN"), (outcome{0, {0xFFC00000u}}));
  EXPECT_EQ(read_internal("+NaN"), (outcome{0, {0x7FC00000u}}));
}

TEST(internal_record, faults) {
  const std::pair<std::string, int> cases[] = {
      {"abc", 59},     {"T", 59},       {"t", 59},       {"F", 59},     {"1.5abc", 59}, {"21000;", 59},
      {"21000\r", 59}, {"\r21000", 59}, {"21000\n", 59}, {"E5", 59},    {"'abc", 59},   {"", 24},
      {"   ", 24},     {"(1.5,", 24},   {"1e39", 64},    {"'abc'", 64}, {"1.5*2", 64},  {")", 59},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read_internal(text).message, message);
  }
}

TEST(internal_record, a_blank_record_ends_the_read_after_the_values_taken) {
  EXPECT_EQ(read_internal("1 2", "rrr"), expect("rrr", {1, 2}, 24));
}

}  // namespace
}  // namespace defslice

namespace defslice {
namespace {

// A record of a file without padding, or an internal record, is read inside its bytes:
// the record ends right before a page that cannot be read. Every prefix of records that
// reach each kind of value (short numbers, long ones, exponents, repeat counts, nulls,
// quoted and logical texts, pairs, the slash).
TEST(free_form_values, a_record_is_read_inside_its_bytes) {
  const std::vector<std::string> records = {
      "12 -1.5,+.25\t1234567. 12345678.9 1.5e+03 2.5-3 -0.000001d-7",
      "3*1.5 2* , ,, 7",
      "123456789012345678901234567890.5e10 nan -Infinity",
      "'it''s' \"q\" .true. F (1.5,2) 4 /",
      "2,894853",  // digits that end the record, after a comma: once read one byte past it
  };
  // And short records of every shape, from the bytes that start or end values.
  std::vector<std::string> records_and_shapes = records;
  const char alphabet[] = "0123456789012345678901234567890123456789.+-*, /'TFe(d)\t";
  testing::xorshift64 next(0x9E3779B97F4A7C15u);
  for (int i = 0; i < 20000; ++i) {
    std::string record;
    for (std::uint64_t n = 1 + next() % 11; n > 0; --n) record += alphabet[next() % (sizeof alphabet - 1)];
    records_and_shapes.push_back(record);
  }
  testing::guarded_bytes guard;
  for (const std::string& whole : records_and_shapes) {
    for (std::size_t length = whole.size() > 11 ? 0 : whole.size(); length <= whole.size(); ++length) {
      for (const bool internal : {false, true}) {
        SCOPED_TRACE(whole.substr(0, length) + (internal ? " internal" : " file"));
        const record_view record{guard.place(std::string_view(whole.data(), length)), length};
        std::vector<float> reals(12, 0.0f);
        std::vector<input_item> items;
        for (float& r : reals) items.push_back(input_item::of(r));
        record_list none{{std::string()}, false};
        const record_source source{internal, internal ? nullptr : record_list::next_record, &none, false};
        // Whatever the record holds, the read ends with a value, an end of file or a
        // syntax or conversion fault; the point of the check is that it did not fault.
        const int message = fill_free_form(record, source, items);
        EXPECT_TRUE(message == 0 || message == 24 || message == 59 || message == 64) << message;
      }
    }
  }
}

}  // namespace
}  // namespace defslice

namespace defslice {
namespace {

// Where a file read stops: the record (index in the list) and the byte in it, or none,
// and the failing element.
struct stop_case {
  std::vector<std::string> records;
  std::string_view types;
  int message;
  std::size_t record;   // the last record handed out
  std::ptrdiff_t at;    // byte in it; -1 for none
  std::size_t element;  // the failing element (faults only)
};

TEST(free_form_stop, says_where_the_read_stopped) {
  const std::vector<stop_case> cases = {
      // A read that succeeds stops after its last value; what follows is not read.
      {{"1 2 3"}, "rrr", 0, 0, 5, 0},
      {{"1 2 3 4 5"}, "rrr", 0, 0, 5, 0},
      {{"1 2", " 3,4"}, "rrr", 0, 1, 2, 0},
      {{"1 2 3*7.5 9"}, "rrr", 0, 0, 9, 0},
      // A slash ends the read: nothing after it on the record is a value.
      {{"1 / 2 3"}, "rrr", 0, 0, 7, 0},
      // Faults stop at the first byte of the text.
      {{"1 1.2.3 3"}, "rrr", 59, 0, 2, 1},
      {{"1 2 1e39"}, "rrr", 64, 0, 4, 2},
      {{"1", "", "  'abc' 3"}, "irr", 64, 2, 2, 1},
      {{"1 2 T"}, "rrr", 64, 0, 4, 2},
      {{"1 2) 3"}, "rrr", 59, 0, 3, 2},
      {{"2147483648 1 1"}, "irr", 64, 0, 0, 0},
      {{"1 1.5*2 3"}, "rrr", 64, 0, 2, 1},
      {{"1 (1.5, x) 3"}, "rrr", 59, 0, 2, 1},
      {{"1 2 3", "4 x"}, "iiiii", 59, 1, 2, 4},
      {{"4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 x"}, "rrrrrrrrrrrrrrrrrr", 59, 0, 45, 17},
      // The end of the file is nowhere in a record.
      {{"1 2"}, "rrr", 24, 0, -1, 2},
  };
  for (const stop_case& c : cases) {
    for (bool padded : {true, false}) {
      std::vector<float> reals(c.types.size());
      std::vector<std::int32_t> integers(c.types.size());
      std::vector<input_item> items;
      for (std::size_t i = 0; i < c.types.size(); ++i) {
        items.push_back(c.types[i] == 'i' ? input_item::of(integers[i]) : input_item::of(reals[i]));
      }
      record_list list{c.records, padded};
      const record_source source{false, record_list::next_record, &list, padded};
      free_form_stop stop{nullptr, 99};
      const int message = fill_free_form(list.at(0), source, items, &stop);
      const std::string what = ::testing::PrintToString(c.records) + (padded ? " padded" : "");
      EXPECT_EQ(message, c.message) << what;
      EXPECT_EQ(list.next - 1, c.record) << what;
      if (c.at < 0) {
        EXPECT_EQ(stop.at, nullptr) << what;
      } else {
        EXPECT_EQ(stop.at, list.at(c.record).data + c.at) << what;
      }
      if (c.message != 0) {
        EXPECT_EQ(stop.element, c.element) << what;
      }
    }
  }
}

}  // namespace
}  // namespace defslice
