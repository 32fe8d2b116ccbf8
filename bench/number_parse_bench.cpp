// Cost of the text-to-number conversions on typical grid values: the time per value is
// the reported time divided by the batch size (see the items_per_second counter).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "textio/number_parse.h"

namespace {

std::vector<std::string> grid_texts(const char* layout, std::size_t count) {
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> value(-500.0, 500.0);
  std::vector<std::string> texts;
  texts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, layout, value(random) / (i % 4 == 0 ? 100000.0 : 1.0));
    texts.emplace_back(buffer);
  }
  return texts;
}

void run_real32(benchmark::State& state, const std::vector<std::string>& texts) {
  for (auto _ : state) {
    for (const std::string& text : texts) {
      const defslice::real32_result result =
          defslice::text_to_real32(text.data(), text.size(), 0, 0, defslice::blank_mode::as_zero);
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}

void real32_fixed_4(benchmark::State& state) {
  static const std::vector<std::string> texts = grid_texts("%.4f", 1024);  // "-12.3456"
  run_real32(state, texts);
}
BENCHMARK(real32_fixed_4);

void real32_exponent_4(benchmark::State& state) {
  static const std::vector<std::string> texts = grid_texts("%.4e", 1024);  // "1.2345e-03"
  run_real32(state, texts);
}
BENCHMARK(real32_exponent_4);

void real32_long_digits(benchmark::State& state) {
  static const std::vector<std::string> texts = grid_texts("%.25e", 1024);  // 26 digits
  run_real32(state, texts);
}
BENCHMARK(real32_long_digits);

void real32_field_implied_decimals(benchmark::State& state) {
  static const std::vector<std::string> texts = {"  0.00", "  1.00", " 21.00", "   150", "123456", "-12345"};
  for (auto _ : state) {
    for (const std::string& text : texts) {
      const defslice::real32_result result =
          defslice::text_to_real32(text.data(), text.size(), 2, 0, defslice::blank_mode::ignored);
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(real32_field_implied_decimals);

void int32_counts(benchmark::State& state) {
  static const std::vector<std::string> texts = {"10", "360", "181", "2147483647", "-5", "7"};
  for (auto _ : state) {
    for (const std::string& text : texts) {
      const defslice::int32_result result = defslice::text_to_int32(text.data(), text.size());
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(int32_counts);

}  // namespace
