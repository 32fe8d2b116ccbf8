/*
 * Turns a message number into a finished diagnostic line in two steps. A lookup finds the table
 * entry that holds the number, severity and text, and a composer then writes the header and the
 * text with its placeholders filled into the caller's buffer. Table and fallback entry are
 * constants, so the calls share no mutable state and may come in any order.
 */
#include "textio/message_table.h"

#include "textio/run/bounded_text.h"

namespace defslice {
namespace {

using namespace messages;

// Rows are not in numeric order (65 follows 179), so the lookup cannot be a binary search. Where a
// text names both unit and file, "%d" comes before "%s", and callers must pass their values in
// that order.
constexpr message_entry message_table[] = {
    {permission_denied, severity::severe, "permission to access file denied, unit %d, file %s"},
    {cannot_overwrite, severity::severe, "cannot overwrite existing file, unit %d, file %s"},
    {end_of_file, severity::severe, "end-of-file during read, unit %d, file %s"},
    {close_error, severity::severe, "CLOSE error, unit %d, file %s"},
    {file_not_found, severity::severe, "file not found, unit %d, file %s"},
    {open_failure, severity::severe, "open failure, unit %d, file %s"},
    {write_error, severity::severe, "error during write, unit %d, file %s"},
    {read_error, severity::severe, "error during read, unit %d, file %s"},
    {no_memory, severity::severe, "insufficient virtual memory"},
    {no_such_device, severity::severe, "no such device, unit %d, file %s"},
    {file_name_error, severity::severe, "file name specification error, unit %d, file %s"},
    {write_to_read_only, severity::severe, "write to READONLY file, unit %d, file %s"},
    {list_syntax_error, severity::severe, "list-directed I/O syntax error, unit %d, file %s"},
    {format_syntax_error, severity::severe, "syntax error in format, unit %d, file %s"},
    {input_conversion_error, severity::severe, "input conversion error, unit %d, file %s"},
    {record_overflow, severity::severe, "output statement overflows record, unit %d, file %s"},
    {terminator_setting_ignored, severity::warning,
     "TXR_FMT_TERMINATOR environment variable was ignored because of erroneous syntax"},
    {no_buffer_memory, severity::severe,
     "cannot allocate memory for the file buffer - out of memory, unit %d, file %s"},
    {record_length_setting, severity::severe, "TXU_FMT_RECL environment variable has erroneous syntax"},
    {block_size_setting, severity::severe, "TXU_BLOCKSIZE environment variable has erroneous syntax"},
    {buffer_count_setting, severity::severe, "TXU_BUFFERCOUNT environment variable has erroneous syntax"},
    {cannot_stat, severity::severe, "cannot stat file, unit %d, file %s"},
    {buffering_threshold_setting, severity::severe,
     "The TXU_BUFFERING_THRESHOLD environment variable has erroneous syntax"},
    {no_working_directory, severity::severe, "Cannot access current working directory for unit %d, file %s"},
    {already_allocated, severity::severe, "allocatable array is already allocated"},
    {array_size_overflow, severity::severe, "Cannot allocate array - overflow on array size calculation."},
    {floating_invalid, severity::error, "floating invalid"},
    {interrupted, severity::error, "process interrupted (SIGINT)"},
    {integer_overflow, severity::severe, "integer overflow"},
    {integer_divide_by_zero, severity::severe, "integer divide by zero"},
    {floating_overflow, severity::error, "floating overflow"},
    {floating_divide_by_zero, severity::error, "floating divide by zero"},
    {floating_underflow, severity::error, "floating underflow"},
    {floating_point_exception, severity::error, "floating point exception"},
    {abort_trap, severity::error, "Abort trap signal"},
    {killed, severity::error, "process killed (SIGTERM)"},
    {quit, severity::error, "process quit (SIGQUIT)"},
    {bounds_trap, severity::severe, "array index out of bounds (SIGTRAP)"},
    {floating_inexact, severity::error, "floating inexact"},
    {illegal_instruction, severity::severe, "Program Exception - illegal instruction"},
    {segmentation_fault, severity::severe, "SIGSEGV, %s"},
};

// Number 0 has no row in the table, so find_message(0) ends here too. A line composed from this
// entry shows 0, not the number that was asked for.
constexpr message_entry message_not_found = {none, severity::severe, "Message not found"};

}  // namespace

const message_entry& find_message(int number) {
  // Only the low 16 bits count: 65545 (0x10009) finds the entry for 9, while -1 becomes 65535 and
  // matches no row.
  const int key = number & 0xFFFF;
  for (const message_entry& entry : message_table) {
    if (entry.number == key) return entry;
  }
  return message_not_found;
}

const char* severity_word(severity level) {
  switch (level) {
    case severity::info: return "info";
    case severity::warning: return "warning";
    case severity::error: return "error";
    case severity::severe: return "severe";
  }
  // Reached only by a value outside the four enumerators, such as one cast from an integer.
  return "severe";
}

// Entry 29 with the word "severe" and the values 5 and "a.dat" gives "recio: severe (29): file not
// found, unit 5, file a.dat" and a line feed.
std::size_t compose_diagnostic_line(char* buffer, std::size_t capacity, const message_entry& entry, const char* word,
                                    std::initializer_list<message_value> values) {
  bounded_text line{buffer, capacity};
  line.append("recio: ");
  line.append(word);
  line.append(" (");
  line.append_decimal(entry.number);
  line.append("): ");
  const message_value* value = values.begin();
  for (const char* p = entry.text; *p != '\0'; ++p) {
    // A "%" before any other character is copied as it stands, so "%%" prints both signs. At the
    // end of the text p[1] is the terminating NUL, so the test stays inside the string.
    if (p[0] == '%' && (p[1] == 'd' || p[1] == 's')) {
      // A placeholder with no value left is dropped from the line, and surplus values are ignored.
      if (value != values.end()) {
        // The value's own kind picks the form, not the placeholder's letter: an integer given for
        // "%s" still prints as a number.
        if (value->is_text) {
          line.append(value->text != nullptr ? value->text : "");
        } else {
          line.append_decimal(value->integer);
        }
        ++value;
      }
      // Steps over the letter; the loop's own increment passes the other character of the pair.
      ++p;
      continue;
    }
    line.append(p, 1);
  }
  line.append("\n");
  return line.used;
}

std::size_t compose_diagnostic_line(char* buffer, std::size_t capacity, const message_entry& entry,
                                    std::initializer_list<message_value> values) {
  return compose_diagnostic_line(buffer, capacity, entry, severity_word(entry.level), values);
}

}  // namespace defslice
