/*
 * Keeps connections in a fixed array where the used flag alone decides whether a slot counts, so a
 * connection keeps its address while it is entered. release_unit frees an entry's buffers, while
 * close_every_unit only drops the entry and leaves its buffers for reset_unit_table.
 */
#include "textio/units/unit_table.h"

#include <unistd.h>

#include <cstdlib>

#include "textio/message_numbers.h"
#include "textio/run/signal_marks.h"

namespace defslice {
namespace {

// The system connects units 6, 10 and 30; a few spare slots cost nothing.
constexpr std::size_t unit_table_size = 6;

struct unit_slot {
  bool used = false;
  unit_connection connection;
};

unit_slot unit_table[unit_table_size];
bool units_all_closed = false;

void release_buffers(unit_connection& connection) {
  memory_operation mark;
  std::free(connection.input.data);
  std::free(connection.output.record);
  std::free(connection.output.held);
  // Clears the freed pointers, so releasing the same slot again frees only null pointers.
  connection.input = input_buffer{};
  connection.output = output_buffer{};
}

}  // namespace

void enter_preconnected_units() {
  if (find_unit(standard_output_unit) == nullptr) enter_unit(standard_output_unit);
}

unit_connection* find_unit(int unit) {
  for (unit_slot& slot : unit_table) {
    if (slot.used && slot.connection.unit == unit) return &slot.connection;
  }
  return nullptr;
}

unit_connection& enter_unit(int unit) {
  for (unit_slot& slot : unit_table) {
    if (!slot.used) {
      slot.used = true;
      slot.connection = unit_connection{};
      slot.connection.unit = unit;
      return slot.connection;
    }
  }
  // Only three units are ever connected; running out of slots is a broken invariant.
  std::abort();
}

void release_unit(unit_connection& connection) {
  release_buffers(connection);
  for (unit_slot& slot : unit_table) {
    if (slot.used && &slot.connection == &connection) slot.used = false;
  }
}

unit_close_failure close_every_unit(held_output_writer write_out_held_output) {
  if (units_all_closed) return {};
  // Set before any unit is closed, so a call made while the closing is under way returns at once.
  units_all_closed = true;
  for (unit_slot& slot : unit_table) {
    if (!slot.used) continue;
    unit_connection& connection = slot.connection;
    // Dropped before the write, so a unit that fails is no longer found by find_unit. The name
    // returned points into the slot and stays valid until the slot is reused.
    slot.used = false;
    const char* name = connection.has_path ? connection.path : "\"Unknown\"";
    if (write_out_held_output(connection) != 0) return {messages::write_error, connection.unit, name};
    if (connection.fd > 2 && ::close(connection.fd) != 0) return {messages::close_error, connection.unit, name};
  }
  return {};
}

void reset_unit_table() {
  for (unit_slot& slot : unit_table) {
    if (slot.used && slot.connection.fd > 2) ::close(slot.connection.fd);
    // Runs for unused slots too, because close_every_unit leaves their buffers allocated.
    release_buffers(slot.connection);
    slot.used = false;
  }
  units_all_closed = false;
}

}  // namespace defslice
