// Checks of what a report looks like on standard error: the diagnostic lines, then the
// traceback block, its header line and one row per frame.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace defslice::testing {

// "Image", "PC", "Routine", "Line" and "Source" in fields of 19, 18, 19, 12 and 19
// (the line without its LF).
inline const std::string traceback_header =
    "Image              PC                Routine            Line        Source             ";

inline bool is_hex_digits(std::string_view text, bool upper_case) {
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = upper_case ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f');
    if (!digit && !letter) return false;
  }
  return !text.empty();
}

// A row: the image name in 17 columns, two blanks, the code address in 16 upper-case
// hexadecimal digits, two blanks, and "Unknown" for routine (17 columns, left-justified),
// line (10 columns, right-justified) and source, separated by two blanks (the line
// without its LF).
inline bool is_traceback_row(std::string_view line) {
  constexpr std::string_view tail =
      "  Unknown          "
      "     Unknown"
      "  Unknown";
  return line.size() == 17 + 2 + 16 + tail.size() && line.find('\n') == std::string_view::npos &&
         line.substr(17, 2) == "  " && is_hex_digits(line.substr(19, 16), true) && line.substr(35) == tail;
}

// The lines of a text, each without its line feed.
inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The first line of a text, without its line feed.
inline std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// The number of traceback rows that follow a header at `index`; -1 when no header is
// there. Every row must have the row layout.
inline int traceback_rows_at(const std::vector<std::string>& lines, std::size_t index) {
  if (index >= lines.size() || lines[index] != traceback_header) return -1;
  int rows = 0;
  for (std::size_t i = index + 1; i < lines.size() && is_traceback_row(lines[i]); ++i) ++rows;
  return rows;
}

// Standard error of a report with the traceback block: the expected leading lines,
// then the header and at least one row, and nothing after the rows.
inline void expect_report_with_block(const std::string& error, const std::vector<std::string>& leading) {
  const std::vector<std::string> lines = split_lines(error);
  ASSERT_GE(lines.size(), leading.size() + 2) << error;
  for (std::size_t i = 0; i < leading.size(); ++i) EXPECT_EQ(lines[i], leading[i]);
  const int rows = traceback_rows_at(lines, leading.size());
  EXPECT_GE(rows, 1) << error;
  EXPECT_EQ(leading.size() + 1 + static_cast<std::size_t>(rows), lines.size()) << error;
  EXPECT_EQ(error.back(), '\n');
}

// Checks that `err` is exactly `lines` (the system error line, when due, and the
// diagnostic line, each with its LF) followed by a traceback block: its header line and
// one row per frame, nothing else.
inline ::testing::AssertionResult is_diagnostic(const std::string& err, const std::string& lines) {
  if (err.substr(0, lines.size()) != lines) {
    return ::testing::AssertionFailure() << "standard error begins\n"
                                         << err.substr(0, lines.size() + 200) << "\ninstead of\n"
                                         << lines;
  }
  const std::string block = err.substr(lines.size());
  if (block.substr(0, traceback_header.size() + 1) != traceback_header + "\n") {
    return ::testing::AssertionFailure() << "no traceback header after the diagnostic:\n" << block;
  }
  if (block.back() != '\n') return ::testing::AssertionFailure() << "unterminated row: " << block;
  const std::vector<std::string> block_lines = split_lines(block);
  const int rows = traceback_rows_at(block_lines, 0);
  if (rows == 0) return ::testing::AssertionFailure() << "traceback block without rows";
  if (static_cast<std::size_t>(rows) + 1 != block_lines.size()) {
    return ::testing::AssertionFailure() << "not a traceback row: [" << block_lines[rows + 1] << "]";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace defslice::testing
