// The --levels list: level numbers and ranges such as "1,5,10-15".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace defslice::exporter {

struct level_range {
  std::int32_t first = 0;
  std::int32_t last = 0;
};

// The ranges of a list of items separated by commas, each a level number (N) or a
// range (N-M with N <= M), levels counted from 1; blanks around items are allowed.
// Nothing, with `error` set, when the text is not such a list.
std::optional<std::vector<level_range>> parse_level_list(std::string_view text, std::string& error);

// The levels the ranges name, each once, in increasing order. Nothing, with `error`
// set, when one lies beyond `ntimes`.
std::optional<std::vector<std::int32_t>> resolve_levels(const std::vector<level_range>& ranges, std::int32_t ntimes,
                                                        std::string& error);

}  // namespace defslice::exporter
