// The slice statement (three reals, one record of 45 characters) laid out alone, and
// handed over to a unit on /dev/null: one write call per record, or held and written
// in blocks.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "textio/write/free_form_writer.h"
#include "textio/write/record_layout.h"
#include "textio/units/text_buffer.h"
#include "textio/units/units.h"

namespace {

using namespace defslice;

struct slice_point {
  float lon, lat, v;
};

// Points of a quarter-degree grid with small differences, as a model gives them.
std::vector<slice_point> grid_points() {
  std::vector<slice_point> points;
  std::srand(12345);
  for (int i = 0; i < 4096; ++i) {
    const float lon = -180.0f + 0.25f * static_cast<float>(i % 1440);
    const float lat = 90.0f - 0.25f * static_cast<float>(i / 64);
    const float v = static_cast<float>(std::rand() % 200001 - 100000) * 1e-5f;
    points.push_back({lon, lat, v});
  }
  return points;
}

// The three field texts alone: what the layout adds is the difference to the next one.
void slice_statement_fields_only(benchmark::State& state) {
  const std::vector<slice_point> points = grid_points();
  char record[3 * real_field_width];
  std::size_t i = 0;
  for (auto _ : state) {
    const slice_point& p = points[i++ & 4095];
    format_real_item(p.lon, record);
    format_real_item(p.lat, record + real_field_width);
    format_real_item(p.v, record + 2 * real_field_width);
    benchmark::DoNotOptimize(record);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(slice_statement_fields_only);

void slice_statement_layout(benchmark::State& state) {
  const std::vector<slice_point> points = grid_points();
  char record[default_wrap_margin + widest_field + 2];
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const slice_point& p = points[i++ & 4095];
    const output_item items[] = {output_item::of(p.lon), output_item::of(p.lat), output_item::of(p.v)};
    lay_out_unit_statement(items, record, default_wrap_margin, put_number_field, [&](std::size_t length) {
      bytes += length;
      benchmark::DoNotOptimize(record);
    });
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(slice_statement_layout);

void slice_statement_to_unit(benchmark::State& state) {
  const bool held = state.range(0) != 0;
  if (held) {
    ::setenv("TXU_BUFFERED", "1", 1);
    ::setenv("TXU_BUFFERING_THRESHOLD", "1", 1);
  }
  open_unit(30, make_text_buffer("/dev/null"), open_status::replace);
  ::unsetenv("TXU_BUFFERED");
  ::unsetenv("TXU_BUFFERING_THRESHOLD");
  const std::vector<slice_point> points = grid_points();
  std::size_t i = 0;
  for (auto _ : state) {
    const slice_point& p = points[i++ & 4095];
    write_free_form(30, {output_item::of(p.lon), output_item::of(p.lat), output_item::of(p.v)});
  }
  close_unit(30);
  state.SetBytesProcessed(state.iterations() * 46);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(held ? "held" : "one write per record");
}
BENCHMARK(slice_statement_to_unit)->Arg(0)->Arg(1);

// The slice output's own road: one writer for the unit, and statements of three field
// texts of which the longitude and latitude are made beforehand, as for a grid row.
void slice_fields_to_unit(benchmark::State& state) {
  const bool held = state.range(0) != 0;
  if (held) {
    ::setenv("TXU_BUFFERED", "1", 1);
    ::setenv("TXU_BUFFERING_THRESHOLD", "1", 1);
  }
  open_unit(30, make_text_buffer("/dev/null"), open_status::replace);
  ::unsetenv("TXU_BUFFERED");
  ::unsetenv("TXU_BUFFERING_THRESHOLD");
  const std::vector<slice_point> points = grid_points();
  std::vector<char> lon_fields(points.size() * real_field_width);
  std::vector<char> lat_fields(points.size() * real_field_width);
  for (std::size_t k = 0; k < points.size(); ++k) {
    format_real_item(points[k].lon, lon_fields.data() + k * real_field_width);
    format_real_item(points[k].lat, lat_fields.data() + k * real_field_width);
  }
  {
    unit_statement_writer slice(30);
    std::size_t i = 0;
    for (auto _ : state) {
      const std::size_t k = i++ & 4095;
      char difference[real_field_width];
      format_real_item(points[k].v, difference);
      const char* const fields[] = {lon_fields.data() + k * real_field_width, lat_fields.data() + k * real_field_width,
                                    difference};
      slice.write_real_fields(fields);
    }
  }
  close_unit(30);
  state.SetBytesProcessed(state.iterations() * 46);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(held ? "held" : "one write per record");
}
BENCHMARK(slice_fields_to_unit)->Arg(0)->Arg(1);

}  // namespace
