// defslice-make-model: the model generator's command line. Every option value is read exactly
// (decimal digits for counts and the seed, a finite number for reals) and a refused value ends
// the run with status 2 before anything is written.

#include "model_generator.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

using namespace defslice::make_model;

constexpr const char* program_name = "defslice-make-model";
constexpr long long default_levels = 27;

constexpr const char* description =
    "Writes a synthetic deformation model file: a header of nine values, a time table in\n"
    "6-column fields with two decimals (ten per record), then one record per grid point:\n"
    "longitude, latitude and one vertical displacement in metres per time level.\n"
    "The grid is global: latitude 90 down to -90 in nlat rows, longitude -shift upward in\n"
    "nlon columns of 360/nlon degrees. The same options always give the same bytes.\n";

// Ends option parsing with a message that CLI11 reports like its own errors.
[[noreturn]] void refuse(const std::string& what) { throw CLI::ValidationError(what); }

// Accepts text only if the number spans all of it: "12x" stops at the x and is refused, as are an
// empty text, a leading blank or plus sign, and a value too large for the type. A minus sign does
// parse, so the sign is checked separately.
long long whole_number(std::string_view name, std::string_view text, long long max) {
  long long v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || ptr != text.data() + text.size() || v < 0 || v > max)
    refuse(std::string(name) + " needs a whole number from 0 to " + std::to_string(max) + ", not '" +
           std::string(text) + "'");
  return v;
}

// from_chars also reads "inf" and "nan", which the finite check turns away. An exponent is
// allowed, so "1e3" is 1000.
double real_number(std::string_view name, std::string_view text) {
  double v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || ptr != text.data() + text.size() || !std::isfinite(v))
    refuse(std::string(name) + " needs a number, not '" + std::string(text) + "'");
  return v;
}

// Needs no range check of its own: from_chars takes no minus sign for an unsigned type and reports
// a value beyond 64 bits as an error.
std::uint64_t seed_number(std::string_view text) {
  std::uint64_t v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || ptr != text.data() + text.size())
    refuse("--seed needs a whole number, not '" + std::string(text) + "'");
  return v;
}

// A comma-separated list of times in thousands of years, as hundredths.
std::vector<long> time_list(std::string_view list) {
  std::vector<long> table;
  while (true) {
    const std::size_t comma = list.find(',');
    // Without a comma the length is npos and the item is the rest of the list. An empty item, as
    // in "0,,21" or after a trailing comma, is refused by real_number.
    const std::string_view item = list.substr(0, comma);
    // Rounds to whole hundredths, so "0,21" becomes 0 and 2100. The fit is tested on the double
    // before the cast, as converting a value outside the range of long is undefined.
    const double h = std::nearbyint(real_number("--times", item) * 100.0);
    if (!time_fits_table(h)) refuse("time " + std::string(item) + " does not fit six columns with two decimals");
    table.push_back(static_cast<long>(h));
    if (comma == std::string_view::npos) return table;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace

// Returns 0 on success, 1 when the file cannot be created or written and 2 for a refused option.
int main(int argc, char** argv) {
  model_description model;
  // Optional, so that an option left out differs from one given: --ntimes 0 is a request for no
  // levels, not for the default.
  std::optional<long long> levels;
  std::optional<std::vector<long>> times;
  std::string output;  // empty: standard output

  CLI::App app{description, program_name};
  app.footer(std::string("Example: ") + program_name + " --nlat 181 --nlon 360 --ntimes 27 --seed 1 -o model.txt");
  app.set_help_flag("-h,--help", "show this text");
  app.get_formatter()->column_width(19);
  // An option given twice takes its last value.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

  // Options with a value are taken as plain strings, so the strict readers above decide what
  // counts as a number. Their refusals are thrown while parse runs and end in the catch block
  // below.
  app.add_option_function<std::string>(
         "--nlat", [&](const std::string& s) { model.nlat = whole_number("--nlat", s, max_grid_count); },
         "grid rows (default 46)")
      ->type_name("N");
  app.add_option_function<std::string>(
         "--nlon", [&](const std::string& s) { model.nlon = whole_number("--nlon", s, max_grid_count); },
         "grid columns (default 72)")
      ->type_name("N");
  app.add_option_function<std::string>(
         "--ntimes", [&](const std::string& s) { levels = whole_number("--ntimes", s, max_levels); },
         "time levels, 0 to 1000 (default 27). The table holds 0.00 and 21.00\n"
         "(from 2 levels on): 0, 1, 2, ... thousand years for 22 levels or\n"
         "more, otherwise 0 to 21 in equal steps rounded to two decimals")
      ->type_name("N");
  app.add_option_function<std::string>(
         "--times", [&](const std::string& s) { times = time_list(s); },
         "explicit time table instead, comma-separated thousands of years,\n"
         "each of which must fit six columns with two decimals (|t| < 1000)")
      ->type_name("LIST");
  app.add_option_function<std::string>(
         "--seed", [&](const std::string& s) { model.seed = seed_number(s); },
         "seed of the field and the noise (default 1)")
      ->type_name("N");
  app.add_option_function<std::string>(
         "--lon-shift", [&](const std::string& s) { model.lon_shift = real_number("--lon-shift", s); },
         "longitude of column 1 is -X (default 0; 180 gives -180 to 180)")
      ->type_name("X");
  app.add_flag("--messy", model.messy,
               "same values, written with tabs and commas between them, repeat\n"
               "counts, other spellings of the numbers, points split over two\n"
               "records, blank lines between points and CR LF line ends");
  app.add_option_function<std::string>(
         "-o,--output",
         [&](const std::string& s) {
           // An empty name would otherwise mean standard output further down.
           if (s.empty()) refuse("the output file name is empty");
           output = s;
         },
         "write to file F instead of standard output")
      ->type_name("F");

  try {
    app.parse(argc, argv);
    // Checked after parsing, since the two options may come in either order. An explicit list sets
    // the table, and --ntimes may then only confirm its length: --ntimes 3 with --times 0,21 is
    // refused.
    if (times) {
      const auto n = static_cast<long long>(times->size());
      if (levels && *levels != n)
        refuse("--ntimes " + std::to_string(*levels) + " disagrees with the " + std::to_string(n) +
               " values of --times");
      model.times_hundredths = std::move(*times);
    } else {
      // The even or yearly table is built only when no list was given, with 27 levels unless
      // --ntimes says otherwise.
      model.times_hundredths = default_time_table(levels.value_or(default_levels));
    }
  } catch (const CLI::ParseError& e) {
    // CLI11 reports a request for help as an exception with exit code 0; app.exit prints the text
    // and passes that code on. Other parse errors give status 2 in place of the library's own
    // codes.
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    std::fprintf(stderr, "%s: %s (try --help)\n", program_name, e.what());
    return 2;
  }

  std::FILE* f = stdout;
  if (!output.empty()) {
    // Opening with "wb" empties an existing file, so this waits until all options have been
    // accepted.
    f = std::fopen(output.c_str(), "wb");
    if (f == nullptr) {
      std::fprintf(stderr, "%s: cannot create %s: %s\n", program_name, output.c_str(), std::strerror(errno));
      return 1;
    }
  }
  try {
    write_model(model, f);
    // Closing writes out what is still buffered, so a full disk may show up only here. Throwing
    // sends that failure through the same message and status as an error from write_model.
    if (f != stdout && std::fclose(f) != 0) throw std::system_error(errno, std::generic_category());
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "%s: %s\n", program_name, std::strerror(e.code().value()));
    return 1;
  }
  return 0;
}
