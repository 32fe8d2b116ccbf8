// Free-form writing: items laid out into records (a blank before a text that starts a
// record, 12-column integers, 15-column reals, wrapping at the wrap margin).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>

#include "textio/output_item.h"

namespace defslice {

struct unit_connection;

// One output statement to a unit (unit 6 is connected at its first use). Faults are
// reported for the unit and end the run.
void write_free_form(int unit, std::span<const output_item> items);
inline void write_free_form(int unit, std::initializer_list<output_item> items) {
  write_free_form(unit, std::span<const output_item>(items.begin(), items.size()));
}

// What every statement to a unit does before it lays out its items: the unit's
// connection (unit 6 is connected at its first use), checked for writing, with its
// record buffer. Faults are reported for the unit and end the run. For statements laid
// out beforehand with lay_out_unit_statement, whose records then go to write_record.
unit_connection& statement_connection(int unit);

// The columns that a statement's records may take on the connection, the `limit` of
// lay_out_unit_statement.
std::size_t statement_record_limit(const unit_connection& connection);

// One output statement into an internal record, overwritten completely (unit -5,
// "Internal List-Directed Write").
void write_free_form_internal(char* buffer, std::size_t length, std::span<const output_item> items);
inline void write_free_form_internal(char* buffer, std::size_t length, std::initializer_list<output_item> items) {
  write_free_form_internal(buffer, length, std::span<const output_item>(items.begin(), items.size()));
}

}  // namespace defslice
