#include "export/export_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <future>
#include <vector>

#include "export/cf_file.h"
#include "export/level_band.h"
#include "export/level_list.h"
#include "export/staged_output.h"
#include "info/progress.h"
#include "info/time_text.h"
#include "textio/run/floating_point_mode.h"

#ifndef DEFSLICE_VERSION
#define DEFSLICE_VERSION "unknown"
#endif

namespace defslice::exporter {
namespace {

// Points between two looks at the progress line.
constexpr std::size_t progress_stride = 4096;

void say(const std::string& line) { std::fprintf(stderr, "%s: %s\n", program_name, line.c_str()); }

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string write_failure(const std::string& output, const cf_error& error) {
  std::string line = "cannot write " + output + ": " + error.what;
  if (error.system_error != 0) line += " (" + std::string(std::strerror(error.system_error)) + ")";
  return line;
}

// Why the table values cannot be the time coordinate, for the note.
std::string why_not_axis(const std::vector<std::int32_t>& levels, const std::vector<float>& times) {
  for (std::size_t k = 0; k < times.size(); ++k) {
    if (!std::isfinite(times[k])) return "level " + std::to_string(levels[k]) + " has no finite time";
    if (k > 0 && !(times[k - 1] < times[k])) {
      const char* relation = times[k - 1] == times[k] ? " repeats the time of level " : " comes before level ";
      return "level " + std::to_string(levels[k]) + relation + std::to_string(levels[k - 1]);
    }
  }
  return {};
}

// After a failed write the netCDF library cannot be shut down: HDF5's exit handler
// crashes on the file it could not write. The temporary file is removed, the line
// written, and the process ends without the library's exit handlers.
[[noreturn]] void end_after_failed_write(staged_output& staged, const std::string& line) {
  staged.discard();
  say(line);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(output_status);
}

}  // namespace

int run_export(const export_options& options, model_source& source) {
  // defslice's arithmetic for the reading, the coordinates and the changes.
  const scoped_floating_point_mode mode(true);

  std::string error;
  std::vector<level_range> ranges;
  if (!options.levels.empty()) {
    auto parsed = parse_level_list(options.levels, error);
    if (!parsed) {
      say("--levels: " + error);
      return usage_status;
    }
    ranges = std::move(*parsed);
  }

  if (int message = source.open(options.model); message != 0) {
    const shown_fault fault = source.describe_fault(message);
    std::fprintf(stderr, "%s\n", fault.line.c_str());
    return fault.status;
  }
  const header_values& header = source.header();
  if (header.ntimes < 1) {
    say(options.model + ": the model has no time levels (ntimes " + std::to_string(header.ntimes) +
        "): nothing to export");
    return output_status;
  }
  if (header.nlat < 1 || header.nlon < 1) {
    say(options.model + ": the model has no grid points (nlat " + std::to_string(header.nlat) + ", nlon " +
        std::to_string(header.nlon) + "): nothing to export");
    return output_status;
  }
  std::vector<std::int32_t> levels;
  if (options.levels.empty()) {
    for (std::int64_t level = 1; level <= header.ntimes; ++level) levels.push_back(static_cast<std::int32_t>(level));
  } else {
    auto resolved = resolve_levels(ranges, header.ntimes, error);
    if (!resolved) {
      say("--levels: " + error);
      return usage_status;
    }
    levels = std::move(*resolved);
  }

  cf_layout layout;
  layout.source = options.model;
  layout.header = header;
  layout.levels = levels;
  const std::vector<float>& table = source.time_table();
  const std::vector<info::level_choice> choices = info::choose_levels(table);
  for (const std::int32_t level : levels) {
    layout.times.push_back(table[static_cast<std::size_t>(level - 1)]);
    layout.time_texts.push_back(choices[static_cast<std::size_t>(level - 1)].time);
  }
  layout.time_axis = is_time_axis(layout.times);
  if (!layout.time_axis) {
    say("note: the times of the levels cannot be a CF coordinate (" + why_not_axis(levels, layout.times) +
        "): the levels are the dimension \"level\", and \"time\" is an auxiliary coordinate");
  }
  layout.with_change = options.with_change;
  layout.with_value = options.with_value;
  layout.unit = options.unit;
  layout.time_unit = options.time_unit;
  layout.title = options.title.empty() ? "deformation model " + options.model : options.title;
  layout.history = utc_now() + ": " + options.command_line;
  layout.version = DEFSLICE_VERSION;
  layout.deflate = options.deflate;
  const auto nlat = static_cast<std::size_t>(header.nlat);
  const auto nlon = static_cast<std::size_t>(header.nlon);
  layout.band_rows = band_rows(nlat, nlon, levels.size(), options.band_bytes);

  const std::string output = options.output.empty() ? default_output_name(options.model) : options.output;
  staged_output staged;
  if (std::string why = staged.create(output); !why.empty()) {
    say("cannot write " + output + ": " + why);
    return output_status;
  }
  cf_file file;
  if (const cf_error failed = file.create(staged.temporary(), layout)) {
    end_after_failed_write(staged, write_failure(output, failed));
  }

  std::vector<std::size_t> slots;
  const std::vector<std::size_t> picks = level_picks(levels, slots);
  std::vector<float> picked(picks.size() + model_reader_padding);
  source.start_grid(picks);
  // Two bands: while one is written, the next is read into the other on a thread of its
  // own. The netCDF library is called from this thread alone (HDF5 keeps its error
  // settings per thread).
  level_band bands[] = {level_band(slots, layout.band_rows * nlon), level_band(slots, layout.band_rows * nlon)};
  info::progress_line progress(2, program_name);
  progress.begin(source.offset(), source.size());
  std::size_t since_progress = 0;
  const auto read_band = [&](std::size_t first_row, level_band& band) {
    return std::async(std::launch::async, [&, first_row] {
      // defslice's arithmetic on this thread too, as the model reader reads under it.
      const scoped_floating_point_mode reader_mode(true);
      const std::size_t points = std::min(layout.band_rows, nlat - first_row) * nlon;
      for (std::size_t point = 0; point < points; ++point) {
        if (int message = source.read_point(picked.data()); message != 0) return message;
        band.put(point, picked.data());
        if (++since_progress == progress_stride) {
          since_progress = 0;
          progress.advance(source.offset());
        }
      }
      return 0;
    });
  };
  std::future<int> reading = read_band(0, bands[0]);
  std::size_t turn = 0;
  for (std::size_t first_row = 0; first_row < nlat; first_row += layout.band_rows, turn ^= 1) {
    if (int message = reading.get(); message != 0) {
      progress.end();
      staged.discard();
      const shown_fault fault = source.describe_fault(message);
      std::fprintf(stderr, "%s\n", fault.line.c_str());
      return fault.status;
    }
    // The next band goes into the other one, whose write ended before this one was read.
    const std::size_t next_row = first_row + layout.band_rows;
    if (next_row < nlat) reading = read_band(next_row, bands[turn ^ 1]);
    const std::size_t rows = std::min(layout.band_rows, nlat - first_row);
    if (const cf_error failed = file.write_band(first_row, rows, bands[turn])) {
      if (reading.valid()) reading.wait();
      progress.end();
      end_after_failed_write(staged, write_failure(output, failed));
    }
  }
  progress.end();
  if (const cf_error failed = file.close()) end_after_failed_write(staged, write_failure(output, failed));
  if (std::string why = staged.commit(); !why.empty()) {
    say("cannot write " + output + ": " + why);
    return output_status;
  }
  std::printf("%s: %zu %s of %zu x %zu points written to %s\n", program_name, levels.size(),
              levels.size() == 1 ? "level" : "levels", nlat, nlon, output.c_str());
  return 0;
}

}  // namespace defslice::exporter
