/*
 * Turns what a user asks for, level numbers or TIME texts, into 0-based positions in the list of
 * held levels. Numbers are parsed by the exporter's list parser and looked up by value; a TIME is
 * read and compared through the info functions, so it follows the same matching rule as the
 * selection. A request for several levels is built from these lookups and is all or nothing.
 * Failure comes back as a sentence in the refusal field, with no index set.
 */
#include "map/level_pick.h"

#include "export/level_list.h"
#include "info/time_text.h"
#include "textio/message_numbers.h"

namespace defslice::map {
namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Gives the position in the list, not the level number: with levels 3, 5 and 9 held, level 5 gives
// 1.
std::optional<std::size_t> index_of_level(const held_levels& held, std::int32_t level) {
  for (std::size_t k = 0; k < held.levels.size(); ++k) {
    if (held.levels[k].level == level) return k;
  }
  return std::nullopt;
}

std::string level_missing(const held_levels& held, std::int32_t level) {
  std::string line = "no level " + std::to_string(level) + " in this file, which holds ";
  if (held.levels.size() == 1) return line + "level " + describe_held(held);
  return line + "levels " + describe_held(held);
}

// The level numbers of one item of a --levels list, each held, in order.
bool add_range(const held_levels& held, const exporter::level_range& range, levels_pick& pick) {
  // The counter is 64 bits wide so that stepping past a last level of 2147483647 cannot overflow.
  // The loop ends at the first number not held, so a huge range costs little.
  for (std::int64_t level = range.first; level <= range.last; ++level) {
    const auto index = index_of_level(held, static_cast<std::int32_t>(level));
    if (!index) {
      pick.refusal = level_missing(held, static_cast<std::int32_t>(level));
      // Positions found before the gap are still in the pick; pick_levels clears them.
      return false;
    }
    pick.indices.push_back(*index);
  }
  return true;
}

}  // namespace

// Levels 1, 2, 3, 5, 6, 9 give "1 to 3, 5, 6, 9".
std::string describe_held(const held_levels& held) {
  std::string text;
  const std::vector<held_level>& levels = held.levels;
  for (std::size_t k = 0; k < levels.size();) {
    // A run of consecutive numbers, shown as "first to last" from three on.
    std::size_t end = k + 1;
    // Widened before the addition, since a held level could be the largest 32-bit number.
    while (end < levels.size() &&
           static_cast<std::int64_t>(levels[end].level) == static_cast<std::int64_t>(levels[end - 1].level) + 1) {
      ++end;
    }
    if (!text.empty()) text += ", ";
    text += std::to_string(levels[k].level);
    if (end - k >= 3) {
      text += " to " + std::to_string(levels[end - 1].level);
    } else if (end - k == 2) {
      text += ", " + std::to_string(levels[k + 1].level);
    }
    k = end;
  }
  return text.empty() ? "none" : text;
}

level_pick pick_level(const held_levels& held, std::string_view text) {
  level_pick pick;
  std::string error;
  const auto ranges = exporter::parse_level_list(text, error);
  // The size test comes before front(), which needs a non-empty list. The parser's own error text
  // is dropped for one message that covers lists and ranges too.
  if (!ranges || ranges->size() != 1 || ranges->front().first != ranges->front().last) {
    pick.refusal = "the level " + quoted(text) + " is not a level number (1, 2, ...)";
    return pick;
  }
  pick.index = index_of_level(held, ranges->front().first);
  if (!pick.index) pick.refusal = level_missing(held, ranges->front().first);
  return pick;
}

level_pick pick_time(const held_levels& held, std::string_view text) {
  level_pick pick;
  const info::time_argument argument = info::read_time_argument(text);
  if (argument.blank) {
    pick.refusal = "the TIME is blank (defslice stops with its usage line)";
    return pick;
  }
  if (argument.message != messages::none) {
    pick.refusal = "TIME " + quoted(text) + " is not a number as defslice reads it (defslice stops with message " +
                   std::to_string(argument.message) + ")";
    return pick;
  }
  // Later matches overwrite earlier ones: if positions 0 and 2 both match, 2 is kept.
  std::optional<std::size_t> last;
  for (std::size_t k = 0; k < held.levels.size(); ++k) {
    if (info::time_matches(argument.time, info::compared_time(held.levels[k].time))) last = k;
  }
  // Affects the wording of the refusal alone: with part of the model held, the TIME may belong to
  // a level left out.
  const bool whole = static_cast<std::int64_t>(held.levels.size()) == held.model_levels;
  if (!last) {
    if (whole) {
      pick.refusal = "no level of the model has TIME " + quoted(text) +
                     " (1000 x its time in binary32): defslice finds no time level for it";
    } else {
      pick.refusal = "no level in this file has TIME " + quoted(text) + ": it holds " +
                     std::to_string(held.levels.size()) + " of the model's " + std::to_string(held.model_levels) +
                     " levels (" + describe_held(held) + ")";
    }
    return pick;
  }
  const held_level& found = held.levels[*last];
  if (found.time_text.empty()) {
    // Only a later level of the model with the same time makes a matching level one that
    // no TIME selects (a NaN never matches), and that level is not in the file.
    pick.refusal = "TIME " + quoted(text) + " selects a level that is not in this file: level " +
                   std::to_string(found.level) +
                   " has that time, but so has a later level of the model, which defslice takes (the last match "
                   "wins); this file holds levels " +
                   describe_held(held);
    return pick;
  }
  pick.index = last;
  return pick;
}

// Positions keep the order of the request, and repeated levels are kept as repeats.
levels_pick pick_levels(const held_levels& held, std::string_view list, bool by_time) {
  levels_pick pick;
  if (by_time) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = list.find(',', start);
      // For "0.5,12" the first item is characters 0 to 2 and the next starts at 4; without a
      // further comma the item runs to the end. A trailing comma leaves an empty last item, which
      // goes to pick_time as well.
      const std::string_view item = list.substr(start, comma == std::string_view::npos ? list.npos : comma - start);
      const level_pick one = pick_time(held, item);
      if (!one.index) {
        pick.refusal = one.refusal;
        // One refused item discards those already found, so a caller never gets part of a request.
        pick.indices.clear();
        return pick;
      }
      pick.indices.push_back(*one.index);
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    return pick;
  }
  std::string error;
  const auto ranges = exporter::parse_level_list(list, error);
  if (!ranges) {
    pick.refusal = error;
    return pick;
  }
  for (const exporter::level_range& range : *ranges) {
    if (!add_range(held, range, pick)) {
      pick.indices.clear();
      return pick;
    }
  }
  return pick;
}

}  // namespace defslice::map
