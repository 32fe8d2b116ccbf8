#include "textio/read/fixed_field_reader.h"

#include <cstdlib>

#include "textio/run/diagnostics.h"
#include "textio/scan/fixed_layout.h"
#include "textio/convert/number_parse.h"
#include "textio/read/record_reader.h"
#include "textio/units/units.h"

namespace defslice {

void read_fixed_fields(int unit, const char* layout_text, std::size_t layout_length, std::span<float> items) {
  unit_connection* connection = find_unit(unit);
  // The system reads only units that it has opened.
  if (connection == nullptr) std::abort();
  compiled_layout layout;
  if (int message = compile_layout(layout_text, layout_length, layout); message != 0) {
    report_unit_condition(message, *connection);
  }

  // Every read starts on a new record, also when it has nothing to store.
  record_view record = read_record(*connection);
  std::size_t column = 0;
  std::size_t item = 0;
  std::int32_t uses_left = layout.items[0].repeat;
  for (float& element : items) {
    if (uses_left == 0) {
      if (++item == layout.count) {
        // The closing parenthesis: the layout begins again on a new record.
        record = read_record(*connection);
        column = 0;
        item = 0;
      }
      uses_left = layout.items[item].repeat;
    }
    --uses_left;
    const layout_item& field_item = layout.items[item];
    field_cut field = cut_field(record.data, record.length, column, static_cast<std::size_t>(field_item.width));
    column = field.next_column;
    real32_result result = text_to_real32(field.data, field.length, field_item.decimals, 0, blank_mode::ignored);
    if (result.status != conversion_status::ok) report_unit_condition(64, *connection);
    element = result.value;
  }
}

}  // namespace defslice
