#include "textio/run/diagnostics.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "textio/run/bounded_text.h"
#include "textio/run/diagnostic_switches.h"
#include "textio/run/message_catalog.h"
#include "textio/run/signal_marks.h"
#include "textio/run/traceback.h"
#include "textio/units/unit_table.h"
#include "textio/write/record_writer.h"

namespace defslice {
namespace {

// The whole diagnostic is composed here; a report may run inside a signal handler, so
// the buffer is obtained before any signal can arrive.
constexpr std::size_t diagnostic_capacity = 16384;
char diagnostic_buffer[diagnostic_capacity];

bool first_report_done = false;

end_run_hook run_end_hook = nullptr;

// One report, with the switches of the environment applied in their order. `first_pc`
// is the code address at which the operation handed over the condition: the traceback
// block starts at that frame, so the reporter's own frames are not listed.
void report(int number, const void* first_pc, std::initializer_list<message_value> values) {
  const diagnostic_switches switches = read_diagnostic_switches();
  const bool first_report = !first_report_done;
  first_report_done = true;
  if (first_report) open_message_catalog_once(!signal_report_in_progress());

  const message_entry& found = find_message(number);
  message_entry entry = found;
  if (found.number == messages::none) {
    entry.number = number;
  } else {
    entry.text = catalog_message_text(entry.number, entry.text);
  }

  if (first_report) {
    if (const char* target = std::getenv("TXU0"); target != nullptr) redirect_standard_error(target);
  }

  const char* word = catalog_severity_word(static_cast<int>(entry.level), severity_word(entry.level));
  std::size_t used = compose_diagnostic_line(diagnostic_buffer, diagnostic_capacity, entry, word, values);
  if (traceback_due(switches, entry.level)) {
    used =
        append_traceback_from(diagnostic_buffer, used, diagnostic_capacity, switches.verbose_stack_trace, first_pc, 1);
  }
  if (switches.log_file != nullptr) append_to_log_file(switches.log_file, diagnostic_buffer, used);
  if (!switches.disable_display) write_all(2, diagnostic_buffer, used);

  if (entry.level == severity::error && switches.debugger_mode) ::raise(SIGINT);
  if (entry.level == severity::severe) {
    close_all_units();
    if (switches.debugger_mode) ::raise(SIGABRT);
    if (switches.abort_on_severe) std::abort();
    end_run(number);
  }
}

}  // namespace

bool traceback_due(const diagnostic_switches& switches, severity level) {
  if (switches.force_stack_trace) return true;
  if (level != severity::error && level != severity::severe) return false;
  return !switches.disable_stack_trace && !switches.debugger_mode;
}

// The public entries are kept out of line: each hands its own return address, the
// point in the operation that raised the condition, to the traceback.
[[gnu::noinline]] void report_condition(int number, std::initializer_list<message_value> values) {
  report(number, __builtin_return_address(0), values);
}

void report_signal_condition(int number, const void* pc, std::initializer_list<message_value> values) {
  report(number, pc, values);
}

[[gnu::noinline]] void report_unit_condition(int number, unit_connection& connection) {
  if (connection.system_error != 0) {
    // The system error line goes to standard error alone, before the diagnostic.
    char line[512];
    bounded_text text{line, sizeof line};
    text.append("recio: ");
    text.append(std::strerror(connection.system_error));
    text.append("\n");
    write_all(2, line, text.used);
    connection.system_error = 0;
  }
  const char* name = connection.has_path ? connection.path : "\"Unknown\"";
  report(number, __builtin_return_address(0), {message_value::of(connection.unit), message_value::of(name)});
  end_run(number);
}

[[gnu::noinline]] void report_internal_condition(int number, const char* file_name) {
  report(number, __builtin_return_address(0), {message_value::of(internal_record_unit), message_value::of(file_name)});
  end_run(number);
}

void close_all_units() {
  const unit_close_failure failure = close_every_unit(write_out_held_output);
  if (failure.message != 0) {
    report_condition(failure.message, {message_value::of(failure.unit), message_value::of(failure.name)});
  }
}

void end_run(int status) {
  close_all_units();
  if (run_end_hook != nullptr) run_end_hook(status);
  ::_exit(status);
}

void finish_run() {
  close_message_catalog();
  end_run(0);
}

void stop_run(int status) { end_run(status); }

void set_end_run_hook(end_run_hook hook) { run_end_hook = hook; }

void reset_run_state() {
  first_report_done = false;
  reset_unit_table();
}

}  // namespace defslice
