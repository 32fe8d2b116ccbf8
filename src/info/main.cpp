// defslice-info: what a deformation model holds and whether defslice can read all of
// it. Lists the header, the grid and the time levels with the TIME that selects each;
// with --check reads every value as defslice reads it and points at the first fault.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "info/inspection.h"
#include "info/progress.h"
#include "info/report_json.h"
#include "info/report_text.h"

namespace {

constexpr const char* program_name = "defslice-info";
constexpr int usage_status = 2;
constexpr int warnings_status = 3;

constexpr const char* description =
    "Shows what a deformation model file holds: its header, its grid and its time levels,\n"
    "with the exact TIME argument that makes defslice select each level. --check also\n"
    "reads every grid value as defslice reads it and names the line and column of the\n"
    "first fault; the exit status is then the one defslice gives for the same file.\n";

// The length goes along with the pointer, so a zero byte inside the text would not cut the output
// short.
void write_out(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace defslice::info;
  bool check = false;
  bool stats = false;
  bool strict = false;
  bool as_json = false;
  std::string model_file;

  CLI::App app{description, program_name};
  app.set_help_flag("-h,--help", "show this text");
  app.get_formatter()->column_width(16);
  CLI::Option* check_flag = app.add_flag("--check", check, "also read every grid value and report the first fault");
  CLI::Option* stats_flag =
      app.add_flag("--stats", stats, "--check, plus minimum, maximum, mean and change from level 1 per level");
  // Giving both flags is a parse error and ends with usage_status, so at most one of check and
  // stats is true below.
  check_flag->excludes(stats_flag);
  app.add_flag("--strict", strict, "with --check or --stats: exit with status 3 when there are warnings");
  app.add_flag("--json", as_json, "write the same content as one JSON object");
  app.add_option("MODEL_FILE", model_file, "the deformation model file")->required();
  app.footer(
      "Exit status: 0 sound; 2 usage; 3 warnings with --strict; otherwise the status defslice\n"
      "gives for the same file and a TIME that selects a level (its message number).");

  // CLI::ValidationError derives from CLI::ParseError, so the two checks made by hand after parse
  // end in the same handler as the library's own errors.
  try {
    app.parse(argc, argv);
    if (model_file.find_first_not_of(' ') == std::string::npos) throw CLI::ValidationError("MODEL_FILE is blank");
    if (strict && !check && !stats) throw CLI::ValidationError("--strict needs --check or --stats");
  } catch (const CLI::ParseError& e) {
    // --help also arrives as an exception, with exit code 0: app.exit prints the text and returns
    // 0. For the other errors the library's own codes are dropped in favour of usage_status.
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    std::fprintf(stderr, "%s: %s (try --help)\n", program_name, e.what());
    return usage_status;
  }

  // stats is asked first because it includes the check; with neither flag the grid is not read and
  // the warning counts below stay 0.
  const depth how = stats ? depth::stats : check ? depth::check : depth::summary;
  progress_line progress(2);
  inspection result = inspect(model_file, how, &progress);
  // The status that the reports show is the exit status.
  const grid_report& grid = result.grid_result;
  // The sum uses the full counts, since grid.warnings keeps just the first few of each kind.
  const std::uint64_t warnings = grid.geometry_count + grid.extra_values_count + grid.after_grid_count;
  // Warnings replace a status of 0 alone: a file with two warnings and then a fault still exits
  // with the fault's status. This has to come before the reports are made from result.
  if (result.status == 0 && strict && warnings != 0) result.status = warnings_status;
  if (as_json) {
    write_out(json_text(json_report(result, how)) + "\n");
  } else {
    write_out(text_report(result, how));
  }
  return result.status;
}
