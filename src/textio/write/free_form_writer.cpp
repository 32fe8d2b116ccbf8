#include "textio/write/free_form_writer.h"

#include <cstdlib>

#include "textio/message_numbers.h"
#include "textio/run/diagnostics.h"
#include "textio/write/record_layout.h"
#include "textio/write/record_writer.h"
#include "textio/run/signal_marks.h"
#include "textio/units/unit_table.h"
#include "textio/units/units.h"

namespace defslice {
namespace {

constexpr const char* internal_write_name = "Internal List-Directed Write";

// The columns that a statement's records may take on the connection, the `limit` of
// lay_out_unit_statement.
std::size_t statement_record_limit(const unit_connection& connection) {
  return connection.wrap_margin > 0 ? static_cast<std::size_t>(connection.wrap_margin) : 0;
}

// The connection's record buffer, obtained at its first statement and kept until the
// unit is closed: room for a record of the limit, a numeric field that begins past it
// on a narrow limit, and the terminator.
char* record_buffer(unit_connection& connection) {
  if (connection.output.record != nullptr) return connection.output.record;
  std::size_t limit = statement_record_limit(connection);
  if (limit < smallest_record_limit) limit = smallest_record_limit;
  const std::size_t capacity = limit + widest_field + record_terminator_room;
  {
    memory_operation mark;
    connection.output.record = static_cast<char*>(std::malloc(capacity));
  }
  if (connection.output.record == nullptr) report_unit_condition(messages::no_memory, connection);
  connection.output.record_capacity = capacity;
  return connection.output.record;
}

// What every statement to a unit does before it lays out its items: the unit's
// connection (unit 6 is connected at its first use), checked for writing, with its
// record buffer. Faults are reported for the unit and end the run.
unit_connection& statement_connection(int unit) {
  unit_connection* connection = find_unit(unit);
  if (unit == standard_output_unit && (connection == nullptr || connection->fd < 0)) {
    connection = &connect_standard_output();
  }
  // The statements of this system name only units that are connected.
  if (connection == nullptr) std::abort();
  if (connection->read_only) report_unit_condition(messages::write_to_read_only, *connection);
  record_buffer(*connection);
  return *connection;
}

}  // namespace

unit_statement_writer::unit_statement_writer(int unit)
    : connection_(&statement_connection(unit)),
      record_(connection_->output.record),
      limit_(statement_record_limit(*connection_)),
      reals_per_record_(reals_side_by_side(limit_)) {}

void unit_statement_writer::fail(int message) { report_unit_condition(message, *connection_); }

void write_free_form(int unit, std::span<const output_item> items) { unit_statement_writer(unit).write(items); }

void write_free_form_internal(char* buffer, std::size_t length, std::span<const output_item> items) {
  if (lay_out_internal_statement(items, buffer, length, put_number_field) != 0) {
    report_internal_condition(messages::record_overflow, internal_write_name);
  }
}

}  // namespace defslice
