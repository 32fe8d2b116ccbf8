// defslice-export: the whole deformation model, every level, as one CF netCDF file,
// read once with defslice's own readers so that every value is the one defslice holds.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "export/export_run.h"

namespace {

constexpr const char* description =
    "Writes a deformation model file as one CF netCDF-4 file: every level (or those of\n"
    "--levels) of the value as read and of its change from the first level, on lat and lon\n"
    "coordinates computed as defslice computes them, with the TIME argument that makes\n"
    "defslice select each level. The model is read once, with defslice's own readers.\n";

// Gives a word of the command line in a form that a shell reads back as one word. A word without
// blanks or special characters stays bare; an empty one becomes '' so that it does not vanish from
// the line.
std::string quoted_word(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\n'\"\\$`*?[]{}()<>|&;!#~") == std::string::npos) return word;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
  // added and the quoting reopened: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace defslice::exporter;
  export_options options;
  // The default goes through the same parsing loop below as a list given by the user.
  std::string variables = "change,value";

  CLI::App app{description, program_name};
  app.set_help_flag("-h,--help", "show this text");
  app.get_formatter()->column_width(22);
  app.add_option("-o,--output", options.output, "the netCDF file (default: MODEL_FILE's base name with .nc)")
      ->option_text("OUT.nc");
  app.add_option("--levels", options.levels, "levels to export, counted from 1: 1,5,10-15 (default: all)")
      ->option_text("LIST");
  app.add_option("--variables", variables, "change, value or both (default: change,value)")->option_text("LIST");
  app.add_option("--deflate", options.deflate, "compression level, 0 (none) to 9 (default: 1)")
      ->check(CLI::Range(0, 9))
      ->option_text("0-9");
  bool no_checksum = false;
  app.add_flag("--no-checksum", no_checksum,
               "no Fletcher-32 checksums (default: one on each chunk, so that a damaged byte reads as an error)");
  // The check applies to a given value only, so the 0 that means "choose by band_bytes" reaches
  // the export just when the option is absent.
  app.add_option("--chunk-rows", options.chunk_rows,
                 "rows of a chunk (of one level by all columns); default: as many as make about 4 MiB of "
                 "all the levels exported")
      ->check(CLI::PositiveNumber)
      ->option_text("N");
  app.add_option("--unit", options.unit, "units of change and value (default: m)")->option_text("U");
  app.add_option("--time-unit", options.time_unit, "units of the time table's values (default: not recorded)")
      ->option_text("U");
  app.add_option("--title", options.title, "the file's title (default: deformation model MODEL_FILE)")
      ->option_text("T");
  app.add_option("MODEL_FILE", options.model, "the deformation model file")->required();
  app.footer(
      "Exit status: 0 written; 1 the output cannot be written or is refused (the model file itself,\n"
      "not a regular file), the memory the export needs cannot be had, or the model has no point or\n"
      "no level; 2 usage; otherwise the status defslice-info --check gives for the model file.");

  try {
    app.parse(argc, argv);
    // required() asks only that the argument be there; an empty name or one of spaces alone is
    // caught here.
    if (options.model.find_first_not_of(' ') == std::string::npos) {
      throw CLI::ValidationError("MODEL_FILE is blank");
    }
    // Both flags start out true in export_options, so they are cleared before the named ones are
    // set. An empty item is refused, so at least one flag is true after the loop.
    options.with_change = options.with_value = false;
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = variables.find(',', start);
      // Names are matched without trimming: "change, value" is refused for its blank, while a
      // repeated name just sets its flag again.
      const std::string name = variables.substr(start, comma == std::string::npos ? comma : comma - start);
      if (name == "change") {
        options.with_change = true;
      } else if (name == "value") {
        options.with_value = true;
      } else {
        throw CLI::ValidationError("--variables", "\"" + name + "\" is neither change nor value");
      }
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    // An empty output name means the default name to the export, so one given explicitly has to be
    // refused here.
    if (options.output.empty() && app.count("--output") != 0) throw CLI::ValidationError("--output is empty");
  } catch (const CLI::ParseError& e) {
    // CLI11 reports the help request as an exception too, with exit code 0; the other parse errors
    // end with usage_status instead of the library's own codes.
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    std::fprintf(stderr, "%s: %s (try --help)\n", program_name, e.what());
    return usage_status;
  }
  options.checksum = !no_checksum;
  for (int i = 0; i < argc; ++i) options.command_line += (i == 0 ? "" : " ") + quoted_word(argv[i]);
  // The model source is held until this full expression ends, so it outlasts the whole run.
  return run_export(options, *make_model_source());
}
