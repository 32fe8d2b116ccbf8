/*
 * Opens and closes the files behind units and attaches unit 6 to standard output or its
 * redirection. An opening by name enters the unit where needed, lets connect_by_name fill in the
 * descriptor, then applies the environment's settings; standard output skips the middle step and
 * builds a display path itself. Failures go to report_unit_condition, which does not return to
 * these callers, so the code after a report relies on success.
 */
#include "textio/units/units.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "textio/message_numbers.h"
#include "textio/run/diagnostics.h"
#include "textio/run/environment.h"
#include "textio/write/record_writer.h"
#include "textio/units/settings.h"
#include "textio/units/unit_table.h"

namespace defslice {
namespace {

// TXR_FMT_TERMINATOR, read at the first connection by name.
bool terminator_setting_read = false;
terminator_setting terminators;

const terminator_setting& terminators_by_name() {
  if (!terminator_setting_read) {
    // Marked as read before parsing, so a malformed value is warned about once and later
    // connections use the plain defaults, which have no ranges and give LF to every unit.
    terminator_setting_read = true;
    const char* value = std::getenv("TXR_FMT_TERMINATOR");
    std::optional<terminator_setting> parsed = parse_terminator_setting(value != nullptr ? value : "");
    if (parsed) {
      terminators = *parsed;
    } else {
      terminators = terminator_setting{};
      report_condition(messages::terminator_setting_ignored);
    }
  }
  return terminators;
}

// connect_by_name with its reports and the connection settings: the common part of
// open_unit and of the redirection of unit 6.
void open_by_name(unit_connection& connection, const char* name, std::size_t length, open_status status) {
  // The file is opened before the settings are checked, so a name that cannot be opened is
  // reported ahead of a bad setting.
  if (int message = connect_by_name(connection, name, length, status); message != 0) {
    report_unit_condition(message, connection);
  }
  apply_connection_settings(connection, true);
}

}  // namespace

void apply_connection_settings(unit_connection& connection, bool by_name) {
  connection.terminator = by_name ? terminator_for_unit(terminators_by_name(), connection.unit) : record_terminator::lf;
  const connection_settings made =
      settings_for_connection(current_run_settings(), is_true_value(std::getenv("TXU_FMT_NO_WRAP_MARGIN")),
                              is_true_value(std::getenv(by_name ? "TXU_BUFFERED" : "TXU_BUFFER_STDOUT")),
                              std::getenv("TXU_BUFFERING_THRESHOLD"));
  if (made.failure != 0) report_unit_condition(made.failure, connection);
  // The record length itself has no field in the connection; it takes effect through the wrap
  // margin and block size derived from it.
  connection.wrap_margin = made.wrap_margin;
  connection.output_block_size = made.output_block_size;
  connection.holds_output = made.holds_output;
}

void refuse_file_name(int unit, const char* name) {
  // Zero-filled and one byte longer than the copy, because strncpy adds no NUL when it cuts a long
  // name.
  char shown[max_path_length + 1] = {};
  if (name != nullptr) std::strncpy(shown, name, max_path_length);
  report_condition(messages::file_name_error, {message_value::of(unit), message_value::of(shown)});
  end_run(messages::file_name_error);
}

unit_connection& open_unit(int unit, const text_buffer& name, open_status status) {
  unit_connection& connection = enter_unit(unit);
  open_by_name(connection, name.data(), name.size(), status);
  return connection;
}

void close_unit(int unit) {
  unit_connection* connection = find_unit(unit);
  if (connection == nullptr) return;
  // Held output needs the descriptor, so it is written before the descriptor is given up below.
  if (int error = write_out_held_output(*connection); error != 0) {
    connection->system_error = error;
    report_unit_condition(messages::write_error, *connection);
  }
  // The connection lets go of its descriptor before closing it, so that neither the
  // exit sequence after a failed close nor a signal's report arriving just after the
  // close closes it a second time (and fails, or closes a descriptor opened since).
  const int fd = connection->fd;
  connection->fd = -1;
  if (fd > 2 && ::close(fd) != 0) {
    connection->system_error = errno;
    report_unit_condition(messages::close_error, *connection);
  }
  // Frees the buffers and the table entry; the connection must not be used afterwards.
  release_unit(*connection);
}

unit_connection& connect_standard_output() {
  unit_connection* found = find_unit(standard_output_unit);
  unit_connection& connection = found != nullptr ? *found : enter_unit(standard_output_unit);
  // A descriptor marks the unit as connected, so repeated calls return here without reading
  // settings again.
  if (connection.fd >= 0) return connection;
  const run_settings& settings = current_run_settings();
  if (settings.unit6_redirected) {
    const char* name = settings.unit6_name != nullptr ? settings.unit6_name : "";
    open_by_name(connection, name, std::strlen(name), open_status::keep);
    return connection;
  }
  connection.fd = 1;
  char* terminal = ::isatty(1) ? ::ttyname(1) : nullptr;
  // ttyname can return null even for a terminal; that case, like a path too long to store, falls
  // back to the /proc form.
  if (terminal != nullptr && std::strlen(terminal) <= max_path_length) {
    connection.path_length = std::strlen(terminal);
    std::memcpy(connection.path, terminal, connection.path_length + 1);
  } else {
    char pid[24];
    int digits = 0;
    // Stores digits lowest first, and the later loop writes them backwards: process 4271 is kept
    // as "1724" and gives "/proc/4271/fd/1", 15 characters long. The digits == 0 test ensures at
    // least one digit.
    for (long value = ::getpid(); value > 0 || digits == 0; value /= 10) pid[digits++] = char('0' + value % 10);
    std::size_t used = 0;
    auto append = [&](const char* text, std::size_t n) {
      std::memcpy(connection.path + used, text, n);
      used += n;
    };
    append("/proc/", 6);
    while (digits > 0) connection.path[used++] = pid[--digits];
    append("/fd/1", 5);
    connection.path[used] = '\0';
    connection.path_length = used;
  }
  connection.has_path = true;
  // Passing false gives LF without consulting TXR_FMT_TERMINATOR and takes holding from
  // TXU_BUFFER_STDOUT; a redirected unit 6 has already returned with the by-name settings.
  apply_connection_settings(connection, false);
  return connection;
}

}  // namespace defslice
