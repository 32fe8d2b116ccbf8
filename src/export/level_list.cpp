/*
 * Turns the text of a level list into ranges, then the ranges into distinct levels. The first step
 * needs only the text, so it can run before the model is opened; the second needs the model's
 * number of levels. Each stops at its first fault and leaves the wording in `error`.
 */
#include "export/level_list.h"

#include <algorithm>
#include <limits>

namespace defslice::exporter {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A level number: decimal digits only, 1 to the largest 32-bit integer.
std::optional<std::int32_t> level_number(std::string_view text) {
  // Trimming each number, not just the item, lets "2 - 5" pass, while "1 2" fails on the blank
  // inside.
  text = trimmed(text);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Tested after every digit, so the 64-bit value cannot overflow however long the text is.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  }
  if (value < 1) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::optional<std::vector<level_range>> parse_level_list(std::string_view text, std::string& error) {
  std::vector<level_range> ranges;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    const std::size_t dash = item.find('-');
    // Without a dash the whole item is the number. "-3" fails on its empty first half, and "1-2-3"
    // because the second half is "2-3".
    const auto first = level_number(item.substr(0, dash));
    const auto last = dash == std::string_view::npos ? first : level_number(item.substr(dash + 1));
    if (!first || !last) {
      error = "\"" + std::string(trimmed(item)) + "\" is not a level number (1, 2, ...) or a range of them (2-5)";
      return std::nullopt;
    }
    if (*last < *first) {
      error = "the range \"" + std::string(trimmed(item)) + "\" runs backwards";
      return std::nullopt;
    }
    ranges.push_back({*first, *last});
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return ranges;
}

std::optional<std::vector<std::int32_t>> resolve_levels(const std::vector<level_range>& ranges, std::int32_t ntimes,
                                                        std::string& error) {
  std::vector<std::int32_t> levels;
  for (const level_range& range : ranges) {
    if (range.last > ntimes) {
      error = "level " + std::to_string(range.last) + " is beyond the model's " + std::to_string(ntimes) +
              (ntimes == 1 ? " level" : " levels");
      return std::nullopt;
    }
    // The counter is 64 bits wide because range.last may be the largest 32-bit integer, which a
    // 32-bit counter could not step past.
    for (std::int64_t level = range.first; level <= range.last; ++level) {
      levels.push_back(static_cast<std::int32_t>(level));
    }
  }
  // unique drops only neighbouring duplicates, so the sort comes first: "3-5,4,1" becomes 1, 3, 4,
  // 5.
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  return levels;
}

}  // namespace defslice::exporter
