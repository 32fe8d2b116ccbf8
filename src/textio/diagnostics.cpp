/*
 * Turns a condition number into a line of text on descriptor 2 and, for severe conditions, ends
 * the process. The number selects a table entry whose placeholders are filled from the caller's
 * values in a fixed buffer. For levels error and severe a traceback is appended to the same
 * buffer, so line and traceback go out together. Conditions tied to a unit or an internal record
 * pass through the same report and then end the run whatever their level.
 */
#include "textio/diagnostics.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "textio/traceback.h"
#include "textio/units.h"

namespace defslice {
namespace {

// Searched from the top, so the entries need no order, but a repeated number would never get past
// its first entry. The only placeholders understood are %d and %s, filled in order from the
// caller's values.
constexpr message_entry message_table[] = {
    {9, severity::severe, "permission to access file denied, unit %d, file %s"},
    {10, severity::severe, "cannot overwrite existing file, unit %d, file %s"},
    {24, severity::severe, "end-of-file during read, unit %d, file %s"},
    {28, severity::severe, "CLOSE error, unit %d, file %s"},
    {29, severity::severe, "file not found, unit %d, file %s"},
    {30, severity::severe, "open failure, unit %d, file %s"},
    {38, severity::severe, "error during write, unit %d, file %s"},
    {39, severity::severe, "error during read, unit %d, file %s"},
    {41, severity::severe, "insufficient virtual memory"},
    {42, severity::severe, "no such device, unit %d, file %s"},
    {43, severity::severe, "file name specification error, unit %d, file %s"},
    {47, severity::severe, "write to READONLY file, unit %d, file %s"},
    {59, severity::severe, "list-directed I/O syntax error, unit %d, file %s"},
    {62, severity::severe, "syntax error in format, unit %d, file %s"},
    {64, severity::severe, "input conversion error, unit %d, file %s"},
    {66, severity::severe, "output statement overflows record, unit %d, file %s"},
    {96, severity::warning, "TXR_FMT_TERMINATOR environment variable was ignored because of erroneous syntax"},
    {98, severity::severe, "cannot allocate memory for the file buffer - out of memory, unit %d, file %s"},
    {99, severity::severe, "TXU_FMT_RECL environment variable has erroneous syntax"},
    {106, severity::severe, "TXU_BLOCKSIZE environment variable has erroneous syntax"},
    {107, severity::severe, "TXU_BUFFERCOUNT environment variable has erroneous syntax"},
    {108, severity::severe, "cannot stat file, unit %d, file %s"},
    {119, severity::severe, "The TXU_BUFFERING_THRESHOLD environment variable has erroneous syntax"},
    {121, severity::severe, "Cannot access current working directory for unit %d, file %s"},
    {151, severity::severe, "allocatable array is already allocated"},
    {179, severity::severe, "Cannot allocate array - overflow on array size calculation."},
    {65, severity::error, "floating invalid"},
    {69, severity::error, "process interrupted (SIGINT)"},
    {70, severity::severe, "integer overflow"},
    {71, severity::severe, "integer divide by zero"},
    {72, severity::error, "floating overflow"},
    {73, severity::error, "floating divide by zero"},
    {74, severity::error, "floating underflow"},
    {75, severity::error, "floating point exception"},
    {76, severity::error, "Abort trap signal"},
    {78, severity::error, "process killed (SIGTERM)"},
    {79, severity::error, "process quit (SIGQUIT)"},
    {138, severity::severe, "array index out of bounds (SIGTRAP)"},
    {140, severity::error, "floating inexact"},
    {168, severity::severe, "Program Exception - illegal instruction"},
    {174, severity::severe, "SIGSEGV, %s"},
};

// Number 0 marks a failed lookup, which report_condition tests for. The level is severe, so
// reporting an unlisted number ends the run.
constexpr message_entry message_not_found = {0, severity::severe, "Message not found"};

const char* severity_word(severity level) {
  switch (level) {
    case severity::info: return "info";
    case severity::warning: return "warning";
    case severity::error: return "error";
    case severity::severe: return "severe";
  }
  return "severe";
}

// Appends bytes to a bounded buffer; the text is cut where the buffer ends.
struct text_sink {
  char* buffer;
  std::size_t capacity;
  std::size_t used = 0;
  void append(const char* text, std::size_t length) {
    // The subtraction cannot wrap because used never exceeds capacity. With capacity 512 and used
    // 510, a text of 5 bytes is cut to 2, and later appends add nothing.
    std::size_t n = length < capacity - used ? length : capacity - used;
    std::memcpy(buffer + used, text, n);
    used += n;
  }
  void append(const char* text) { append(text, std::strlen(text)); }
  void append_integer(long long value) {
    // A 64-bit magnitude has at most 20 digits, and the sign is appended separately.
    char digits[24];
    int count = 0;
    // Negating in unsigned arithmetic keeps the most negative value defined, whose magnitude does
    // not fit in long long.
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    // The body runs once even for 0, which gives "0". Digits come out lowest first: 305 is stored
    // as 5, 0, 3 and then appended backwards.
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) append("-", 1);
    while (count > 0) append(&digits[--count], 1);
  }
};

void write_all(int fd, const char* bytes, std::size_t length) {
  // A write may take only part of the bytes, so the loop goes on from where it stopped. An
  // interrupted call is repeated; another error drops the rest silently.
  while (length > 0) {
    ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

// The whole diagnostic is composed here; a report may run inside a signal handler, so
// the buffer is obtained before any signal can arrive.
constexpr std::size_t diagnostic_capacity = 16384;
char diagnostic_buffer[diagnostic_capacity];

}  // namespace

const message_entry& find_message(int number) {
  // Only the low 16 bits select the message: 65560 is 65536 + 24 and finds entry 24.
  const int key = number & 0xFFFF;
  for (const message_entry& entry : message_table) {
    if (entry.number == key) return entry;
  }
  return message_not_found;
}

// Returns the bytes used and adds no terminating NUL. Entry 29 with the values 7 and a.dat gives
// "recio: severe (29): file not found, unit 7, file a.dat" and a newline.
std::size_t compose_diagnostic_line(char* buffer, std::size_t capacity, const message_entry& entry,
                                    std::initializer_list<message_value> values) {
  text_sink sink{buffer, capacity};
  sink.append("recio: ");
  sink.append(severity_word(entry.level));
  sink.append(" (");
  sink.append_integer(entry.number == 0 ? 0 : entry.number);
  sink.append("): ");
  const message_value* value = values.begin();
  for (const char* p = entry.text; *p != '\0'; ++p) {
    if (p[0] == '%' && (p[1] == 'd' || p[1] == 's')) {
      // The value's own is_text decides how it is written, not the letter after the percent sign.
      // A placeholder without a value left adds nothing, and surplus values are ignored.
      if (value != values.end()) {
        if (value->is_text) {
          sink.append(value->text != nullptr ? value->text : "");
        } else {
          sink.append_integer(value->integer);
        }
        ++value;
      }
      // Steps over the letter; the loop's own increment passes the percent sign's place.
      ++p;
      continue;
    }
    sink.append(p, 1);
  }
  sink.append("\n");
  return sink.used;
}

void report_condition(int number, std::initializer_list<message_value> values) {
  // A copy, so that an unlisted number can be put into it: 500 is then shown as "(500): Message
  // not found" instead of 0.
  message_entry entry = find_message(number);
  if (entry.number == 0) entry.number = number;
  std::size_t used = compose_diagnostic_line(diagnostic_buffer, diagnostic_capacity, entry, values);
  if (entry.level == severity::error || entry.level == severity::severe) {
    used = append_traceback(diagnostic_buffer, used, diagnostic_capacity, false, 1);
  }
  write_all(2, diagnostic_buffer, used);
  // Must follow the write, since end_run does not return.
  if (entry.level == severity::severe) end_run(number);
}

void report_unit_condition(int number, unit_connection& connection) {
  // The system's own text goes out first as a separate line. The error is then cleared, so a later
  // report on this connection does not repeat it.
  if (connection.system_error != 0) {
    const char* text = std::strerror(connection.system_error);
    char line[512];
    text_sink sink{line, sizeof line};
    sink.append("recio: ");
    sink.append(text);
    sink.append("\n");
    write_all(2, line, sink.used);
    connection.system_error = 0;
  }
  const char* name = connection.has_path ? connection.path : "\"Unknown\"";
  report_condition(number, {message_value::of(connection.unit), message_value::of(name)});
  // Reached only when the level was not severe; a severe report has already ended the run.
  end_run(number);
}

void report_internal_condition(int number, const char* file_name) {
  report_condition(number, {message_value::of(internal_record_unit), message_value::of(file_name)});
  end_run(number);
}

// Units are closed first because _exit runs no exit handlers or static destructors. The parent
// process sees only the low 8 bits of the status.
void end_run(int status) {
  close_all_units();
  ::_exit(status);
}

}  // namespace defslice
