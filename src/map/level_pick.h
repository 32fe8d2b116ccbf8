// Which level of an export a map shows: by the model's level number, or by the TIME
// argument that defslice would be given, which selects the level defslice selects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace defslice::map {

// One level held by an export, in the file's order.
struct held_level {
  std::int32_t level = 0;  // the model's level number, from 1
  float time = 0.0f;       // the model's table value
  std::string time_text;   // the TIME that makes defslice select it; empty when none does
};

// The levels an export holds, and how many the model has (the file may hold a part).
struct held_levels {
  std::vector<held_level> levels;
  std::int32_t model_levels = 0;
};

// A level found: its place among the held levels (from 0), or the reason why there is
// none, as one line.
struct level_pick {
  std::optional<std::size_t> index;
  std::string refusal;
};

// The level numbered `text` (a decimal integer).
level_pick pick_level(const held_levels& held, std::string_view text);

// The level that defslice selects for the TIME argument `text`: the time read as the
// time stage reads it, matched against 1000 x each table value in binary32 under the
// run's floating-point mode (which the caller sets), the last match winning. The level
// must be in the file: a match on a level whose TIME text is empty is a level that a
// later level of the model shadows, and that later level is not held.
level_pick pick_time(const held_levels& held, std::string_view text);

// The levels that a list names, in its order: "1,5,10-15" (levels and ranges, as
// defslice-export's --levels) or, with `by_time`, TIMEs separated by commas. The
// refusal of the first item that names no held level.
struct levels_pick {
  std::vector<std::size_t> indices;
  std::string refusal;
};
levels_pick pick_levels(const held_levels& held, std::string_view list, bool by_time);

// The level numbers held, for messages: "1 to 15", "1, 5, 10 to 15".
std::string describe_held(const held_levels& held);

}  // namespace defslice::map
