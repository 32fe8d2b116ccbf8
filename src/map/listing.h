// What the helper prints for the map script: key=value lines, one a line, that the
// script reads without evaluating them.
#pragma once

#include <cstddef>
#include <string>

#include "map/export_file.h"

namespace defslice::map {

// A binary32 value in its shortest digits that read back as it ("1.5", "21", "8.1",
// "1e-42" whatever the caller's floating-point mode); NaN, Infinity and -Infinity as the
// slice spells them.
std::string shown_float(float value);

// A text on one line: every control character (a line end, a tab) as a blank.
std::string one_line(std::string text);

// The line of a held level: "level=LEVEL TIME TIME_TEXT", the TIME text "-" when no
// TIME selects the level.
std::string level_line(const held_level& level);

// Everything the export holds but its values: version, title, source, nlat, nlon,
// model_levels, levels, variables, units_change, units_value, time_unit, then a
// level line per held level.
std::string listing(const export_contents& contents);

}  // namespace defslice::map
