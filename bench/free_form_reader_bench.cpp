// The grid read: a generated model body (one grid point per record: longitude,
// latitude and 25 time levels, "%.4f" values with some in exponent form) read from a
// file in the page cache through read_free_form alone, and through read_plain_reals as
// the grid stage does it. The bytes_per_second counter is the text rate; ns_per_value
// the time per value read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "textio/read/free_form_reader.h"
#include "textio/read/real_record.h"
#include "textio/units/text_buffer.h"
#include "textio/units/units.h"

namespace {

constexpr int ntimes = 25;
constexpr int values_per_record = ntimes + 2;

// The generated file lives in its own temporary directory, removed at exit.
struct model_body {
  std::string directory;
  std::string path;
  std::size_t records = 0;
  std::size_t bytes = 0;
  ~model_body() {
    if (!directory.empty()) std::filesystem::remove_all(directory);
  }
};

// About 64 MB of text: far larger than the caches, small enough to stay in the page cache.
void generate(model_body& made) {
  char directory[] = "/tmp/free_form_bench_XXXXXX";
  if (::mkdtemp(directory) == nullptr) std::abort();
  made.directory = directory;
  made.path = made.directory + "/model.txt";
  std::mt19937_64 random(2024);
  std::uniform_real_distribution<double> displacement(-250.0, 250.0);
  std::string text;
  const int nlat = 500;
  const int nlon = 500;
  for (int i = 0; i < nlat; ++i) {
    for (int j = 0; j < nlon; ++j) {
      char field[48];
      int n = std::snprintf(field, sizeof field, "%.4f %.4f", 160.0 + 0.05 * j, -34.0 - 0.05 * i);
      text.append(field, static_cast<std::size_t>(n));
      for (int t = 0; t < ntimes; ++t) {
        const double v = displacement(random);
        // One value in eight is small and written in exponent form.
        n = (random() & 7) == 0 ? std::snprintf(field, sizeof field, " %.4E", v / 100000.0)
                                : std::snprintf(field, sizeof field, " %.4f", v);
        text.append(field, static_cast<std::size_t>(n));
      }
      text += '\n';
      ++made.records;
    }
  }
  std::ofstream(made.path, std::ios::binary) << text;
  made.bytes = text.size();
}

const model_body& generated_body() {
  static model_body body;
  static const bool generated = (generate(body), true);
  (void)generated;
  return body;
}

// Text rate, values per second and time per value of a benchmark that read the whole
// body once per iteration.
void report_rates(benchmark::State& state, const model_body& body) {
  const double total_values = static_cast<double>(state.iterations()) * body.records * values_per_record;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(total_values));
  state.counters["ns_per_value"] =
      benchmark::Counter(total_values * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void grid_read(benchmark::State& state) {
  const model_body& body = generated_body();
  defslice::enter_preconnected_units();
  const defslice::text_buffer name = defslice::make_text_buffer(body.path);
  std::vector<float> values(ntimes);
  float lon = 0;
  float lat = 0;
  for (auto _ : state) {
    defslice::open_unit(10, name, defslice::open_status::old);
    for (std::size_t r = 0; r < body.records; ++r) {
      defslice::read_free_form(10, {defslice::input_item::of(lon), defslice::input_item::of(lat),
                                    defslice::input_item::section(values.data(), values.size())});
      benchmark::DoNotOptimize(values.data());
    }
    defslice::close_unit(10);
  }
  report_rates(state, body);
}
BENCHMARK(grid_read)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same file read as the grid stage reads it: each record through read_plain_reals,
// the first level and one other kept, and read_free_form for a record it does not take.
void grid_read_plain(benchmark::State& state) {
  const model_body& body = generated_body();
  defslice::enter_preconnected_units();
  const defslice::text_buffer name = defslice::make_text_buffer(body.path);
  const std::size_t picks[] = {0, ntimes - 4};
  float kept[2];
  std::vector<float> values(ntimes);
  float lon = 0;
  float lat = 0;
  std::size_t general = 0;
  for (auto _ : state) {
    defslice::open_unit(10, name, defslice::open_status::old);
    for (std::size_t r = 0; r < body.records; ++r) {
      if (!defslice::read_plain_reals(10, 2, ntimes, picks, kept)) {
        defslice::read_free_form(10, {defslice::input_item::of(lon), defslice::input_item::of(lat),
                                      defslice::input_item::section(values.data(), values.size())});
        ++general;
      }
      benchmark::DoNotOptimize(kept);
    }
    defslice::close_unit(10);
  }
  report_rates(state, body);
  state.counters["general_reads"] = static_cast<double>(general) / static_cast<double>(state.iterations());
}
BENCHMARK(grid_read_plain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same body read from memory record by record with take_real_record, the plain
// reading that the grid stage uses for a record that holds one point:
// every value checked, the first level and one other kept, as for a slice.
void plain_record_read(benchmark::State& state) {
  const model_body& body = generated_body();
  std::string text;
  {
    std::ifstream in(body.path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  text.append(16, '\0');  // the padding behind the last record
  const std::size_t picks[] = {0, ntimes - 4};
  float values[2];
  for (auto _ : state) {
    const char* p = text.data();
    const char* const end = text.data() + body.bytes;
    while (p < end) {
      const char* const line_feed = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (!defslice::take_real_record(p, line_feed, 2, ntimes, picks, values)) std::abort();
      benchmark::DoNotOptimize(values);
      p = line_feed + 1;
    }
  }
  report_rates(state, body);
}
BENCHMARK(plain_record_read)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
