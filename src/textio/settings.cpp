/*
 * Keeps one run-wide settings record, refilled from the environment by read_run_settings and lent
 * out by reference, while connections get fixed defaults that do not depend on it.
 */
#include "textio/settings.h"

#include <cstdlib>

#include "textio/units.h"

namespace defslice {
namespace {

run_settings settings;

}  // namespace

void read_run_settings() {
  settings = run_settings{};
  // A variable that is set but empty still counts as a redirection.
  if (const char* value = std::getenv("TXU6"); value != nullptr) {
    settings.unit6_redirected = true;
    // Borrowed from the environment, not copied: changing TXU6 later may invalidate it.
    settings.unit6_name = value;
  }
}

const run_settings& current_run_settings() { return settings; }

void apply_connection_settings(unit_connection& connection, bool /*by_name*/) {
  connection.terminator = record_terminator::lf;
  connection.record_length = default_record_length;
  connection.wrap_margin = default_wrap_margin;
  connection.output_block_size = default_output_block_size;
  connection.holds_output = false;
}

}  // namespace defslice
