// The TIME argument that selects a level of the time table: the value the selection
// compares, the text that the time stage reads as exactly that value, and the levels
// that no TIME can select.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_header.h"

namespace defslice::info {

// The requested time read from `text` as the time stage reads its argument (the text
// cut to 180 bytes and blank-padded, the first free-form value): nothing when the
// read fails or stores nothing.
std::optional<float> read_time_text(std::string_view text);

// What the time stage makes of a TIME argument: a blank one is refused as defslice's
// usage stop; a read that fails stops with the message number of its diagnostic; a
// read that stores nothing (a leading null or slash) gives 0.0, as defslice's time does.
struct time_argument {
  bool blank = false;
  int message = 0;  // messages::none when the read succeeded
  float time = 0.0f;
};
time_argument read_time_argument(std::string_view text);

// The selection's one time match (model/model_header.h), under the run's floating-point
// mode, which the caller sets first: what a table value is compared as, and the match.
using defslice::compared_time;
using defslice::time_matches;

// The shortest text that read_time_text turns into a time matching `compared`; among
// texts of that length the one nearest to `compared`. Empty for a NaN. Infinities give
// "INF" and "-INF"; zero gives "0".
std::string shortest_time_text(float compared);

struct level_choice {
  std::int32_t level;  // 1-based
  float table;         // the table value as read
  float compared;      // 1000 x table, as the selection computes it
  std::string time;    // the TIME that selects this level; empty when none does
  bool selectable;
  // When not selectable: 0 for a NaN, else the later level with an equal compared time
  // (the last match wins).
  std::int32_t shadowed_by;
};

// One entry per table value, in order.
std::vector<level_choice> choose_levels(std::span<const float> time_array);

}  // namespace defslice::info
