/*
 * Fills a run of floats from fixed-width fields, walking the compiled layout and the records in
 * step: each element uses up one repeat of the current layout item and the columns of its width.
 * The first fault ends the read, and elements stored before it keep their new values.
 */
#include "textio/read/fixed_field_reader.h"

#include "textio/message_numbers.h"
#include "textio/convert/number_parse.h"
#include "textio/scan/fixed_layout.h"
#include "textio/units/units.h"

namespace defslice {

int fill_fixed_fields(const record_source& source, const char* layout_text, std::size_t layout_length,
                      std::span<float> items, fixed_field_stop* stop) {
  // The place is written only on a fault; faults of the layout or of fetching a record carry a
  // null field.
  const auto fault = [&](int message, std::size_t element, const char* field = nullptr, std::size_t length = 0,
                         std::size_t column = 0) {
    if (stop != nullptr) *stop = {element, field, length, column};
    return message;
  };
  // Compiled before any record is taken, so a bad layout consumes no input.
  compiled_layout layout;
  if (int message = compile_layout(layout_text, layout_length, layout); message != 0) return fault(message, 0);

  // Every read starts on a new record, also when it has nothing to store.
  record_view record;
  if (int message = source.next(source.context, record); message != 0) return fault(message, 0);
  std::size_t column = 0;
  std::size_t item = 0;
  std::int32_t uses_left = layout.items[0].repeat;
  for (std::size_t element = 0; element < items.size(); ++element) {
    if (uses_left == 0) {
      // Checked only when another element is waiting: under "(10F6.2)", 20 items take two records,
      // not three.
      if (++item == layout.count) {
        // The closing parenthesis: the layout begins again on a new record.
        if (int message = source.next(source.context, record); message != 0) return fault(message, element);
        column = 0;
        item = 0;
      }
      uses_left = layout.items[item].repeat;
    }
    --uses_left;
    const layout_item& field_item = layout.items[item];
    const field_cut field = cut_field(record.data, record.length, column, static_cast<std::size_t>(field_item.width));
    // A field without a point gets the implied decimals: "  1234" under F6.2 reads as 12.34.
    const real32_result result = text_to_real32(field.data, field.length, field_item.decimals, 0, blank_mode::ignored);
    if (result.status != conversion_status::ok) {
      return fault(messages::input_conversion_error, element, field.data, field.length, column);
    }
    // Advanced only after a good conversion, so a fault reports the column where its field starts.
    column = field.next_column;
    items[element] = result.value;
  }
  return 0;
}

}  // namespace defslice
