#include "export/export_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include "export/band_reader.h"
#include "export/cf_file.h"
#include "export/grid_split.h"
#include "export/level_band.h"
#include "export/level_list.h"
#include "export/staged_output.h"
#include "info/progress.h"
#include "info/report_text.h"
#include "info/time_text.h"
#include "model/model_file.h"
#include "textio/run/floating_point_mode.h"

#ifndef DEFSLICE_VERSION
#define DEFSLICE_VERSION "unknown"
#endif

namespace defslice::exporter {
namespace {

void say(const std::string& line) { std::fprintf(stderr, "%s: %s\n", program_name, line.c_str()); }

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// The line of an output that is refused or cannot be written, for `say`.
std::string cannot_write(const std::string& output, const std::string& why) {
  return "cannot write " + info::shown_name(output) + ": " + why;
}

std::string write_failure(const std::string& output, const cf_error& error) {
  std::string line = cannot_write(output, error.what);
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

// Shows a fault of the model; its status is the exit status.
int show(const shown_fault& fault) {
  std::fprintf(stderr, "%s\n", fault.line.c_str());
  return fault.status;
}

// Whether the file can hold the grid that the header claims, as far as its size tells
// before it is read: every point starts on a record of its own, and every record takes
// a byte at least, so a grid of N points takes N bytes after the time table at least.
// A pipe's size is not known: its claims are believed only as far as they are read.
bool may_hold_grid(const model_source& source, const header_values& header) {
  if (!source.is_regular()) return true;
  const std::uint64_t left = source.size() > source.offset() ? source.size() - source.offset() : 0;
  return header.point_count() <= left;
}

// Reads `count` points with one point's storage for `picks` values: 0, or the message
// number of the first fault.
int read_points(point_reader& points, std::uint64_t count, std::size_t picks, info::progress_line& progress) {
  constexpr std::uint64_t progress_stride = 4096;
  std::vector<float> picked(picks + model_reader_padding);
  for (std::uint64_t point = 1; point <= count; ++point) {
    if (int message = points.read_point(picked.data()); message != 0) return message;
    if (point % progress_stride == 0) progress.advance(points.offset());
  }
  return 0;
}

int export_model(const export_options& options, model_source& source) {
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

  // The output is checked, and its temporary file made, before the model is read: the
  // export never replaces the model itself, under any name, nor anything but a regular
  // file.
  const std::string output = options.output.empty() ? default_output_name(options.model) : options.output;
  staged_output staged;
  if (std::string why = staged.create(output, identity_of(model_file::resolved_path(options.model))); !why.empty()) {
    say(cannot_write(output, why));
    return output_status;
  }

  if (int message = source.open(options.model); message != 0) return show(source.describe_fault(message));
  const header_values& header = source.header();
  if (header.ntimes < 1) {
    say(info::shown_name(options.model) + ": the model has no time levels (ntimes " + std::to_string(header.ntimes) +
        "): nothing to export");
    return output_status;
  }
  if (header.nlat < 1 || header.nlon < 1) {
    say(info::shown_name(options.model) + ": the model has no grid points (nlat " + std::to_string(header.nlat) +
        ", nlon " + std::to_string(header.nlon) + "): nothing to export");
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
  layout.checksum = options.checksum;
  const auto nlat = static_cast<std::size_t>(header.nlat);
  const auto nlon = static_cast<std::size_t>(header.nlon);
  layout.band_rows = options.chunk_rows > 0 ? std::min(options.chunk_rows, nlat)
                                            : band_rows(nlat, nlon, levels.size(), options.band_bytes);
  std::vector<std::size_t> slots;
  const std::vector<std::size_t> picks = level_picks(levels, slots);
  info::progress_line progress(2, program_name);

  // A file too short for its grid is not exported: its grid is read, a point at a time,
  // up to the fault that must come, and nothing is allocated for the bands or made.
  if (!may_hold_grid(source, header)) {
    source.start_grid(picks);
    progress.begin(source.offset(), source.size());
    const int message = read_points(source, header.point_count(), picks.size(), progress);
    progress.end();
    if (message == 0) {
      say(info::shown_name(options.model) + ": the file grew while it was read: nothing exported");
      return output_status;
    }
    return show(source.describe_fault(message));
  }

  // A regular file holds the points its header claims (may_hold_grid): the output is
  // made at once, and the bands' memory taken. A pipe's claims are believed only as far
  // as its grid is read: the bands take memory as their points come, and the output,
  // whose lon has nlon values, is made once the first band (whole rows) has been read.
  const bool size_known = source.is_regular();
  cf_file file;
  bool file_made = false;
  if (size_known) {
    if (const cf_error failed = file.create(staged.temporary(), layout)) {
      end_after_failed_write(staged, write_failure(output, failed));
    }
    file_made = true;
  }

  source.start_grid(picks);

  // The grid in bands of rows, read in two parts at once where the file allows it
  // (grid_split.h): the source reads the first bands, a second reader of the file the
  // others. Each part is read a band at a time on a thread of its own, into one of two
  // bands while the other is written. The netCDF library is called from this thread
  // alone (HDF5 keeps its error settings per thread).
  const std::size_t band_count = (nlat + layout.band_rows - 1) / layout.band_rows;
  const std::size_t first_bands = first_part_bands(band_count);
  std::unique_ptr<grid_part> second_points;  // outlives the readers, which may use it
  band_reader parts[] = {
      band_reader(slots, picks.size(), layout.band_rows, nlat, nlon, 0, first_bands, !size_known),
      band_reader(slots, picks.size(), layout.band_rows, nlat, nlon, first_bands, band_count, !size_known)};
  band_reader& first = parts[0];
  band_reader& second = parts[1];
  progress.begin(source.offset(), source.size());
  first.read_from(source);
  first.read_next();
  // The second part's place is found here, while the first band is read.
  if (second.more()) {
    second_points = source.part_after(std::uint64_t{first_bands} * layout.band_rows * nlon);
    if (second_points && second_points->find_start()) {
      second.read_from(*second_points);
      second.read_next();
    } else {
      second_points.reset();
      first.extend(band_count);
      second.extend(first_bands);
    }
  }
  const auto stop_reading = [&] {
    for (band_reader& part : parts) part.finish();
    progress.end();
  };
  // The fault is worded from the reader that met it: the first (the source) or the
  // second part's.
  const auto end_with_fault = [&](const point_reader& reader, int message) {
    stop_reading();
    staged.discard();
    return show(reader.describe_fault(message));
  };
  // The second part's points are the grid's once the first part ends where the second
  // began; until then a fault it meets waits.
  bool second_checked = !second.reading();
  int second_fault = 0;
  while (first.reading() || second.reading()) {
    for (band_reader& part : parts) {
      if (!part.reading()) continue;
      if (const int message = part.take(); message != 0) {
        if (&part == &first) return end_with_fault(source, message);
        second_fault = message;
        continue;
      }
      if (&part == &first && !second_checked && !first.more()) {
        second_checked = true;
        if (source.offset() != second_points->start()) {
          // A point before took more than one record: the first reader reads on through
          // the second part, whose bands, written or not, are read again.
          second.finish();
          second.extend(first_bands);
          second_points.reset();
          second_fault = 0;
          first.extend(band_count);
        }
      }
      if (part.more()) part.read_next();
      if (!file_made) {
        if (const cf_error failed = file.create(staged.temporary(), layout)) {
          stop_reading();
          end_after_failed_write(staged, write_failure(output, failed));
        }
        file_made = true;
      }
      const std::size_t first_row = part.taken_band() * layout.band_rows;
      const std::size_t rows = std::min(layout.band_rows, nlat - first_row);
      if (const cf_error failed = file.write_band(first_row, rows, part.taken())) {
        stop_reading();
        end_after_failed_write(staged, write_failure(output, failed));
      }
      staged.write_out();
      const std::uint64_t second_read = second_points ? second.offset() - second_points->start() : 0;
      progress.advance(first.offset() + second_read);
    }
    if (second_checked && second_fault != 0) return end_with_fault(*second_points, second_fault);
  }
  progress.end();
  if (const cf_error failed = file.close()) end_after_failed_write(staged, write_failure(output, failed));
  if (std::string why = staged.commit(); !why.empty()) {
    say(cannot_write(output, why));
    return output_status;
  }
  std::printf("%s: %zu %s of %zu x %zu points written to %s\n", program_name, levels.size(),
              levels.size() == 1 ? "level" : "levels", nlat, nlon, info::shown_name(output).c_str());
  return 0;
}

}  // namespace

int run_export(const export_options& options, model_source& source) {
  try {
    return export_model(options, source);
  } catch (const std::bad_alloc&) {
    // Thrown here or by a reader's thread (through its band's future): the stack is
    // gone with the bands, the threads, the netCDF file and the temporary name.
    std::fprintf(stderr, "%s: out of memory: %s needs more memory than the system gives\n", program_name,
                 info::shown_name(options.model).c_str());
    return output_status;
  }
}

}  // namespace defslice::exporter
