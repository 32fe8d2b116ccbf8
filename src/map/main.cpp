// defslice-map-level: the helper of defslice-map for exports of defslice-export. It lists
// what an export holds, finds the level that a level number or a TIME names (the level
// defslice selects for that TIME), and writes a level as the very slice text that
// defslice writes for it, which the map script then draws as any slice.

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "map/export_file.h"
#include "map/level_pick.h"
#include "map/listing.h"
#include "map/output_file.h"
#include "map/slice_text.h"
#include "slice/slice_output.h"
#include "textio/run/floating_point_mode.h"
#include "textio/units/unit_table.h"

namespace {

using namespace defslice::map;

constexpr const char* program_name = "defslice-map-level";
constexpr int refused_status = 1;
constexpr int usage_status = 2;

constexpr const char* description =
    "Reads an export of defslice-export for defslice-map: lists what it holds, finds the level that\n"
    "a level number or a TIME names (the level that defslice selects for that TIME), and writes one\n"
    "level as the slice text that defslice writes for it. Prints key=value lines.\n";

int refuse(const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "%s: %s: %s\n", program_name, file.c_str(), reason.c_str());
  return refused_status;
}

// Writes the whole text to standard output; false when it cannot.
bool print(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

// The slice text of the held level `index` into `output` ("-" or empty: standard output).
int write_level(const export_file& file, const std::string& name, std::size_t index, const std::string& variable,
                const std::string& output) {
  const bool to_stdout = output.empty() || output == "-";
  const std::string output_name = to_stdout ? std::string("standard output") : output;
  // The output is looked at before the level is read, and opened once it is read.
  const std::string onto =
      to_stdout ? standard_output_refusal(file.identity()) : output_refusal(output, file.identity());
  if (!onto.empty()) return refuse(output_name, onto);
  std::vector<float> values;
  if (std::string reason = file.read_level(variable, index, values); !reason.empty()) return refuse(name, reason);
  std::string refusal;
  const int fd = to_stdout ? STDOUT_FILENO : open_output(output, file.identity(), refusal);
  if (fd < 0) return refuse(output, refusal);
  // The connection of the slice file as defslice makes it under the default record
  // settings; its records are held and written in large blocks (the same bytes).
  defslice::unit_connection& connection = defslice::enter_unit(defslice::slice_unit);
  connection.fd = fd;
  connection.holds_output = true;
  connection.output_block_size = std::size_t{1} << 20;
  const int message = write_slice_text(connection, file.contents().lat, file.contents().lon, values);
  const int system_error = connection.system_error;
  defslice::release_unit(connection);
  const bool closed = to_stdout || ::close(fd) == 0;
  if (message != 0 || !closed) {
    return refuse(output_name, std::string("cannot write: ") + std::strerror(message != 0 ? system_error : errno));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The time match and the longitude's lowering compute in binary32 as defslice does.
  const defslice::scoped_floating_point_mode mode(true);

  CLI::App app{description, program_name};
  app.set_help_flag("-h,--help", "show this text");
  app.require_subcommand(1);
  std::string file;
  std::string level, time, levels, times, variable = "change", output;

  CLI::App* list =
      app.add_subcommand("list", "what the export holds: key=value lines, then level=LEVEL TIME TIME_TEXT");
  list->add_option("EXPORT", file, "the netCDF file of defslice-export")->required();

  CLI::App* find = app.add_subcommand("find", "the levels named: a line level=LEVEL TIME TIME_TEXT each");
  find->add_option("EXPORT", file, "the netCDF file of defslice-export")->required();
  auto* find_level = find->add_option("--level", level, "the model's level number")->option_text("K");
  auto* find_time = find->add_option("--time", time, "the TIME argument of defslice")->option_text("TIME");
  auto* find_levels = find->add_option("--levels", levels, "level numbers and ranges: 1,8,10-15")->option_text("LIST");
  auto* find_times = find->add_option("--times", times, "TIMEs separated by commas")->option_text("LIST");
  find_level->excludes(find_time)->excludes(find_levels)->excludes(find_times);
  find_time->excludes(find_levels)->excludes(find_times);
  find_levels->excludes(find_times);

  CLI::App* slice = app.add_subcommand(
      "slice", "one level as defslice's slice text (the value in the third column with --variable value)");
  slice->add_option("EXPORT", file, "the netCDF file of defslice-export")->required();
  auto* slice_level = slice->add_option("--level", level, "the model's level number")->option_text("K");
  auto* slice_time = slice->add_option("--time", time, "the TIME argument of defslice")->option_text("TIME");
  slice_level->excludes(slice_time);
  slice->add_option("--variable", variable, "change (default) or value")
      ->check(CLI::IsMember({"change", "value"}))
      ->option_text("change|value");
  slice->add_option("-o,--output", output, "the slice text (default: standard output)")->option_text("FILE");
  app.footer("Exit status: 0 done; 1 the file is not an export, or has not the level named; 2 usage.");

  const auto usage = [](const char* what) {
    std::fprintf(stderr, "%s: %s (try --help)\n", program_name, what);
    return usage_status;
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    return usage(e.what());
  }
  if (find->parsed() && find_level->count() + find_time->count() + find_levels->count() + find_times->count() == 0) {
    return usage("find needs one of --level, --time, --levels and --times");
  }
  if (slice->parsed() && slice_level->count() + slice_time->count() == 0) {
    return usage("slice needs --level or --time");
  }

  // What the helper does once its arguments are read.
  const auto run = [&]() -> int {
    export_file opened;
    if (std::string reason = opened.open(file); !reason.empty()) return refuse(file, reason);
    const export_contents& contents = opened.contents();
    const held_levels& held = contents.held;

    if (list->parsed()) return print(listing(contents)) ? 0 : refuse("standard output", "cannot write");

    std::vector<std::size_t> found;
    std::string refusal;
    if (find_levels->count() != 0 || find_times->count() != 0) {
      const levels_pick pick = pick_levels(held, find_levels->count() != 0 ? levels : times, find_times->count() != 0);
      found = pick.indices;
      refusal = pick.refusal;
    } else {
      const level_pick pick =
          (find_level->count() != 0 || slice_level->count() != 0) ? pick_level(held, level) : pick_time(held, time);
      if (pick.index) found.push_back(*pick.index);
      refusal = pick.refusal;
    }
    if (found.empty()) return refuse(file, refusal);

    if (find->parsed()) {
      std::string text;
      for (std::size_t index : found) text += level_line(held.levels[index]) + "\n";
      return print(text) ? 0 : refuse("standard output", "cannot write");
    }
    return write_level(opened, file, found.front(), variable, output);
  };
  try {
    return run();
  } catch (const std::bad_alloc&) {
    // Every size is checked against the file before it is allocated; what the file does
    // hold may still not fit in this machine's memory.
    return refuse(file, "not enough memory to read it");
  }
}
