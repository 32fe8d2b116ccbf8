// Cost of the text-to-number conversions on typical grid values. Each benchmark converts
// a batch of texts per iteration; items_per_second counts texts and ns_per_value is the
// CPU time per text. text_to_real32 is the conversion of a whole text;
// reader_digit_entry the way the grid reader converts the same values.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "textio/convert/number_parse.h"
#include "textio/scan/token_scanner.h"

namespace {

using defslice::blank_mode;

// Values as a model file holds them: mostly hundreds, a quarter of them small.
std::vector<std::string> grid_texts(const char* layout) {
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> value(-500.0, 500.0);
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < 1024; ++i) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, layout, value(random) / (i % 4 == 0 ? 100000.0 : 1.0));
    texts.emplace_back(buffer);
  }
  return texts;
}

// Texts per second, and CPU time per text in nanoseconds.
void count_values(benchmark::State& state, std::size_t per_iteration) {
  const double values = static_cast<double>(state.iterations()) * static_cast<double>(per_iteration);
  state.SetItemsProcessed(static_cast<std::int64_t>(values));
  state.counters["ns_per_value"] =
      benchmark::Counter(values * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename convert>
void convert_all(benchmark::State& state, const std::vector<std::string>& texts, convert conversion) {
  for (auto _ : state) {
    for (const std::string& text : texts) benchmark::DoNotOptimize(conversion(text));
  }
  count_values(state, texts.size());
}

auto free_form_real(const std::string& text) {
  return defslice::text_to_real32(text.data(), text.size(), 0, 0, blank_mode::as_zero);
}

void real32_fixed_4(benchmark::State& state) {  // "-123.4567", "0.0012"
  static const std::vector<std::string> texts = grid_texts("%.4f");
  convert_all(state, texts, free_form_real);
}
BENCHMARK(real32_fixed_4);

void real32_exponent_4(benchmark::State& state) {  // "1.2345e-03"
  static const std::vector<std::string> texts = grid_texts("%.4e");
  convert_all(state, texts, free_form_real);
}
BENCHMARK(real32_exponent_4);

void real32_long_digits(benchmark::State& state) {  // 26 significant digits: the general road
  static const std::vector<std::string> texts = grid_texts("%.25e");
  convert_all(state, texts, free_form_real);
}
BENCHMARK(real32_long_digits);

// The same values as the grid reader converts them: each text scanned in its record
// (padded, as a connection's records are) with its digits accumulated on the way, and
// the value made from the digits: the short form in one word, other common texts by
// the common scan and decimal_to_real32.
template <const char* layout>
void reader_digit_entry(benchmark::State& state) {
  static const std::vector<std::string> texts = grid_texts(layout);
  std::string record;
  std::vector<std::size_t> starts;
  for (const std::string& text : texts) {
    starts.push_back(record.size());
    record += text;
    record += ' ';
  }
  const std::size_t length = record.size() - 1;
  record.back() = '\n';
  record.append(defslice::text_padding, '\0');
  const char* const begin = record.data();
  const char* const end = begin + length;
  for (auto _ : state) {
    for (const std::size_t start : starts) {
      const char* text = begin + start;
      float value;
      if (defslice::short_form form; defslice::match_padded_short_text(text, end, form) != nullptr) {
        value = defslice::short_form_to_real32(form);
      } else {
        const defslice::common_number common = defslice::scan_padded_common_number(text, end);
        value = defslice::decimal_to_real32(common.digits, common.scale, common.negative).value;
      }
      benchmark::DoNotOptimize(value);
    }
  }
  count_values(state, texts.size());
}
constexpr char fixed_4[] = "%.4f";
constexpr char exponent_4[] = "%.4e";
BENCHMARK(reader_digit_entry<fixed_4>);
BENCHMARK(reader_digit_entry<exponent_4>);

void real32_time_table_fields(benchmark::State& state) {  // F6.2 fields, blanks ignored
  static const std::vector<std::string> texts = {"  0.00", "  1.00", " 21.00", "   150", "123456", "-12345"};
  convert_all(state, texts, [](const std::string& text) {
    return defslice::text_to_real32(text.data(), text.size(), 2, 0, blank_mode::ignored);
  });
}
BENCHMARK(real32_time_table_fields);

void int32_header_counts(benchmark::State& state) {
  static const std::vector<std::string> texts = {"10", "360", "181", "2147483647", "-5", "7"};
  convert_all(state, texts, [](const std::string& text) { return defslice::text_to_int32(text.data(), text.size()); });
}
BENCHMARK(int32_header_counts);

}  // namespace
