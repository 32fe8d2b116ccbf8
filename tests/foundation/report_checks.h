// Checks of what a report looks like on standard error: the diagnostic line, the
// traceback block's header and rows, and the driver's path.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "foundation/child_process.h"

namespace defslice::testing {

inline const std::string driver_path = FOUNDATION_DRIVER;

// "Image", "PC", "Routine", "Line" and "Source" in fields of 19, 18, 19, 12 and 19.
inline const std::string traceback_header =
    "Image              PC                Routine            Line        Source             ";

inline bool is_hex_digits(const std::string& text, bool upper_case) {
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = upper_case ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f');
    if (!digit && !letter) return false;
  }
  return !text.empty();
}

// Image name in 17 columns, the PC in 16 upper-case hexadecimal digits, "Unknown" in
// 17 columns, "Unknown" right-justified in 10, "Unknown" (the line without its LF).
inline bool is_traceback_row(const std::string& line) {
  const std::string tail = std::string("  ") + "Unknown          " + "  " + "   Unknown" + "  " + "Unknown";
  return line.size() == 17 + 2 + 16 + tail.size() && line.find('\n') == std::string::npos &&
         line.substr(17, 2) == "  " && is_hex_digits(line.substr(19, 16), true) && line.substr(35) == tail;
}

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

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

inline child_options in_directory(const std::string& directory, std::vector<std::string> arguments) {
  child_options options;
  options.directory = directory;
  options.arguments = std::move(arguments);
  return options;
}

}  // namespace defslice::testing
