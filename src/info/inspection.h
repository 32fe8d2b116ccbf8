// One inspection of a model file: what the default mode, --check and --stats find,
// and the exit status the tool gives for the same file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "info/grid_check.h"
#include "info/model_reading.h"
#include "info/progress.h"
#include "info/time_text.h"
#include "slice/stop_texts.h"

namespace defslice::info {

enum class depth { summary, check, stats };

// The grid as the slice will show it: row 1 and row nlat, and the range of the
// longitudes after the slice lowers those of 180 and above by 360. NaN when the grid
// has no point or the header gives no number.
struct grid_summary {
  std::uint64_t points = 0;
  float lat_first = 0.0f;
  float lat_last = 0.0f;
  float lon_min = 0.0f;
  float lon_max = 0.0f;
  // The region as a map shows it: lon_min to lon_max, except for a region across the
  // date line (not round the whole earth), whose columns the slice writes in two runs:
  // then the unlowered longitudes of its ends (170 to 190), and the runs as written
  // (first and last longitude of each: 170, 178, -180, -170).
  bool across_date_line = false;
  float lon_west = 0.0f;
  float lon_east = 0.0f;
  std::array<float, 4> written_runs{};
};

grid_summary summarize_grid(const model_header& header);

struct inspection {
  std::string file;  // as named
  std::uint64_t bytes = 0;
  bool opened = false;
  bool header_read = false;
  model_header header;
  grid_summary grid;
  bool table_read = false;
  std::vector<level_choice> levels;
  bool none_selectable = false;  // the table was read and no TIME selects any level
  bool grid_checked = false;     // --check or --stats read the grid (to its end or fault)
  grid_report grid_result;
  read_fault fault;          // message 0 when none
  std::string diagnostic;    // the tool's diagnostic line for the fault, without line feed
  std::string system_error;  // the system's error text when a system call failed
  int status = 0;
};

// The status when no level can be selected: the tool stops as when the time is not found.
inline constexpr int no_level_status = failed_stop_status;

// Inspects the file named `name`, under the tool's floating-point mode; the grid's
// reading is shown on `progress` when there is one.
inspection inspect(const std::string& name, depth how, progress_line* progress = nullptr);

}  // namespace defslice::info
