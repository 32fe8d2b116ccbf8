// The read statements: each reads through the pure readers (fetch_record,
// fill_free_form, fill_fixed_fields) and turns a fault into the report that ends the run.

#include <cstdlib>

#include "textio/read/fixed_field_reader.h"
#include "textio/read/free_form_reader.h"
#include "textio/read/record_reader.h"
#include "textio/run/diagnostics.h"
#include "textio/scan/number_forms.h"
#include "textio/units/unit_table.h"

namespace defslice {

record_view read_record(unit_connection& connection) {
  record_view record;
  if (int message = fetch_record(connection, record); message != 0) report_unit_condition(message, connection);
  return record;
}

void read_free_form(int unit, std::span<const input_item> items) {
  unit_connection* connection = find_unit(unit);
  // The system reads only units that it has opened.
  if (connection == nullptr) std::abort();
  record_view first = read_record(*connection);
  static_assert(input_padding >= text_padding);
  if (int message = fill_free_form(first, connection_records(*connection), items); message != 0) {
    report_unit_condition(message, *connection);
  }
}

void read_free_form_internal(const char* record, std::size_t length, std::span<const input_item> items) {
  const record_source source{true, nullptr, nullptr, false};
  if (int message = fill_free_form({record, length}, source, items); message != 0) {
    report_internal_condition(message, internal_read_name);
  }
}

void read_fixed_fields(int unit, const char* layout_text, std::size_t layout_length, std::span<float> items) {
  unit_connection* connection = find_unit(unit);
  // The system reads only units that it has opened.
  if (connection == nullptr) std::abort();
  if (int message = fill_fixed_fields(connection_records(*connection), layout_text, layout_length, items);
      message != 0) {
    report_unit_condition(message, *connection);
  }
}

}  // namespace defslice
