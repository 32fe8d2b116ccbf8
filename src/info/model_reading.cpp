#include "info/model_reading.h"

#include <algorithm>

#include "slice/model.h"
#include "textio/scan/fixed_layout.h"
#include "textio/convert/number_parse.h"

namespace defslice::info {
namespace {

constexpr const char* header_names[] = {"header value 1 (ntimes)",   "header value 2 (lat_first)",
                                        "header value 3 (lon_shift)", "header value 4",
                                        "header value 5",             "header value 6 (lat_step)",
                                        "header value 7 (lon_step)",  "header value 8 (nlat)",
                                        "header value 9 (nlon)"};

}  // namespace

std::string text_at(const record_view& record, const char* at, std::size_t limit) {
  const char* const end = record.data + record.length;
  const char* p = at;
  while (p < end && static_cast<std::size_t>(p - at) < limit) {
    if (p != at && (*p == ' ' || *p == '\t' || *p == ',' || *p == '/')) break;
    ++p;
  }
  return std::string(at, p);
}

int read_header(model_file& file, model_header& header, read_fault& fault) {
  const input_item items[] = {input_item::of(header.ntimes),   input_item::of(header.lat_first),
                              input_item::of(header.lon_shift), input_item::of(header.value_4),
                              input_item::of(header.value_5),   input_item::of(header.lat_step),
                              input_item::of(header.lon_step),  input_item::of(header.nlat),
                              input_item::of(header.nlon)};
  value_stop stop;
  const int message = file.read_values(items, stop);
  if (message != 0) {
    place_fault(file, message, stop,
                [](bool known, std::size_t element) {
                  return known && element < std::size(header_names) ? std::string(header_names[element])
                                                                    : std::string("header");
                },
                fault);
  }
  return message;
}

int read_time_table(model_file& file, std::int32_t ntimes, std::vector<float>& table, read_fault& fault) {
  const std::size_t count = ntimes > 0 ? static_cast<std::size_t>(ntimes) : 0;
  // Grown as the values are read: a header may promise more than the file holds.
  table.clear();
  table.reserve(std::min<std::size_t>(count, std::size_t{1} << 16));
  compiled_layout layout;
  compile_layout(time_table_layout, std::char_traits<char>::length(time_table_layout), layout);
  const auto fail = [&](int message, std::size_t element) {
    fault.message = message;
    fault.placed = true;
    fault.place = file.end_place();
    fault.item = "time table, field " + std::to_string(element + 1);
    return message;
  };
  // The fixed-field read: every read starts on a new record, also one that stores
  // nothing; after the layout's closing parenthesis it goes on on a new record.
  record_view record;
  if (int message = file.next_record(record); message != 0) return fail(message, 0);
  std::size_t column = 0;
  std::size_t item = 0;
  std::int32_t uses_left = layout.items[0].repeat;
  for (std::size_t element = 0; element < count; ++element) {
    if (uses_left == 0) {
      if (++item == layout.count) {
        if (int message = file.next_record(record); message != 0) return fail(message, element);
        column = 0;
        item = 0;
      }
      uses_left = layout.items[item].repeat;
    }
    --uses_left;
    const layout_item& field_item = layout.items[item];
    const field_cut field = cut_field(record.data, record.length, column, static_cast<std::size_t>(field_item.width));
    const real32_result result = text_to_real32(field.data, field.length, field_item.decimals, 0, blank_mode::ignored);
    if (result.status != conversion_status::ok) {
      // The field's text, from its first byte that is not a blank.
      std::size_t skipped = 0;
      while (skipped < field.length && field.data[skipped] == ' ') ++skipped;
      fail(64, element);
      fault.place = {file.line(), column + skipped + 1};
      fault.text.assign(field.data + skipped, field.length - skipped);
      while (!fault.text.empty() && fault.text.back() == ' ') fault.text.pop_back();
      return 64;
    }
    column = field.next_column;
    table.push_back(result.value);
  }
  return 0;
}

}  // namespace defslice::info
