// Free-form writing: items laid out into records (a blank before a text that starts a
// record, 12-column integers, 15-column reals, wrapping at the wrap margin).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>

#include "textio/write/output_item.h"
#include "textio/write/record_layout.h"
#include "textio/write/record_writer.h"

namespace defslice {

struct unit_connection;

// One output statement to a unit (unit 6 is connected at its first use). Faults are
// reported for the unit and end the run.
void write_free_form(int unit, std::span<const output_item> items);
inline void write_free_form(int unit, std::initializer_list<output_item> items) {
  write_free_form(unit, std::span<const output_item>(items.begin(), items.size()));
}

// Output statements to one unit, one after another, each written exactly as
// write_free_form writes it; the unit is found, connected and checked once, when the
// writer is made, and its statements are laid out in line. For a long run of
// statements, such as one record per grid point. The unit must stay connected while
// the writer is used.
class unit_statement_writer {
 public:
  explicit unit_statement_writer(int unit);

  void write(std::span<const output_item> items) {
    lay_out_unit_statement(items, record_, limit_, put_number_field, [this](std::size_t length) { finish(length); });
  }

  // A statement of real items given by their field texts (format_real_item), written
  // as write() writes the same items; when they fit on one record, without the general
  // layout.
  template <std::size_t count>
  void write_real_fields(const char* const (&fields)[count]) {
    static_assert(count > 0);
    if (count <= reals_per_record_) {
      finish(lay_out_real_fields(fields, record_));
      return;
    }
    output_item items[count];
    for (std::size_t k = 0; k < count; ++k) items[k] = output_item::formatted(fields[k]);
    write(items);
  }

 private:
  // Hands the finished record record_[0, length) to the connection; a fault is reported
  // for the unit and ends the run.
  void finish(std::size_t length) {
    if (int message = write_record(*connection_, record_, length); message != 0) fail(message);
  }
  [[noreturn]] void fail(int message);

  unit_connection* connection_;
  char* record_;
  std::size_t limit_;
  std::size_t reals_per_record_;
};

// One output statement into an internal record, overwritten completely (unit -5,
// "Internal List-Directed Write").
void write_free_form_internal(char* buffer, std::size_t length, std::span<const output_item> items);
inline void write_free_form_internal(char* buffer, std::size_t length, std::initializer_list<output_item> items) {
  write_free_form_internal(buffer, length, std::span<const output_item>(items.begin(), items.size()));
}

}  // namespace defslice
