// What the text and the JSON report both show of an inspection, section by section,
// worked out once: the printers only lay it out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "info/inspection.h"

namespace defslice::info {

// Which sections an inspection shows, in order: each needs the one before.
struct report_sections {
  bool header;  // and the grid
  bool levels;
  bool check;  // warnings, their counts, the fault or the verdict
  bool stats;
};
report_sections sections_of(const inspection& result, depth how);

// Why a level is never selected ("level 4 has the same time and the last match wins",
// "NaN matches no time"); empty for a selectable level.
std::string never_selected_reason(const level_choice& level);

// A warning kind's JSON key ("extra_values") and its name in text ("extra values").
std::string_view warning_key(warning_kind kind);
std::string_view warning_name(warning_kind kind);
inline constexpr warning_kind warning_kinds[] = {warning_kind::geometry, warning_kind::extra_values,
                                                 warning_kind::after_grid};
std::uint64_t warning_count(const grid_report& grid, warning_kind kind);
std::uint64_t warning_total(const grid_report& grid);

// One level's statistics as shown: a value that does not exist (no finite value, no
// change that is a number) is empty.
struct stats_row {
  std::size_t level;  // from 1
  std::optional<float> min, max, mean;
  std::uint64_t nan;
  std::uint64_t infinite;
  std::optional<float> change_min, change_max;
};
std::vector<stats_row> stats_rows(const grid_report& grid);

}  // namespace defslice::info
