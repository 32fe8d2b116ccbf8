// Cost of the number fields of free-form output: one real field, and one slice
// statement's worth (three real fields into a 45-character record).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "textio/convert/number_format.h"

namespace {

using defslice::format_integer_item;
using defslice::format_real_item;
using defslice::real_field_width;

// Typical values of a slice file: coordinates, small differences, zeros.
constexpr std::array<float, 16> slice_values = {
    -179.5f, 10.25f,   1.2345e-03f,     120.0f, 45.5f, 123.456f,  0.0f,     -0.0025f,
    359.75f, -89.875f, -3.1415927e-05f, 0.0f,   7.5f,  -12.0625f, 4.0e-08f, 0.0f,
};

void format_one(benchmark::State& state, float value) {
  char field[real_field_width];
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    format_real_item(value, field);
    benchmark::DoNotOptimize(field);
    benchmark::ClobberMemory();
  }
}

BENCHMARK_CAPTURE(format_one, longitude_fixed, -179.5f);
BENCHMARK_CAPTURE(format_one, latitude_fixed, 10.25f);
BENCHMARK_CAPTURE(format_one, small_difference_exponent, 1.2345e-03f);
BENCHMARK_CAPTURE(format_one, zero, 0.0f);
BENCHMARK_CAPTURE(format_one, large_exponent, 3.4028235e38f);
BENCHMARK_CAPTURE(format_one, smallest_subnormal, 1.4e-45f);

// A mix of the values above, cycled so that branch prediction sees a realistic pattern.
void format_real_item_mixed(benchmark::State& state) {
  char field[real_field_width];
  std::size_t i = 0;
  for (auto _ : state) {
    format_real_item(slice_values[i], field);
    benchmark::DoNotOptimize(field);
    benchmark::ClobberMemory();
    i = (i + 1) % slice_values.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(format_real_item_mixed);

// One slice statement: longitude, latitude and difference into a 45-character record.
void slice_record(benchmark::State& state) {
  char record[3 * real_field_width];
  std::size_t i = 0;
  for (auto _ : state) {
    const float lon = slice_values[i];
    const float lat = slice_values[(i + 5) % slice_values.size()];
    const float difference = slice_values[(i + 11) % slice_values.size()];
    format_real_item(lon, record);
    format_real_item(lat, record + real_field_width);
    format_real_item(difference, record + 2 * real_field_width);
    benchmark::DoNotOptimize(record);
    benchmark::ClobberMemory();
    i = (i + 1) % slice_values.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(slice_record);

void format_integer(benchmark::State& state) {
  char field[defslice::integer_field_width];
  std::int32_t value = -2147483647;
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    format_integer_item(value, field);
    benchmark::DoNotOptimize(field);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(format_integer);

}  // namespace
