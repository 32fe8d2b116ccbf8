// The message table: the number, severity and text of every diagnostic, and the
// composition of a diagnostic line from an entry and the values of its placeholders.
// Pure: it writes into the caller's buffer and reports nothing, so every layer and every
// companion may use it; the reporting itself is in run/diagnostics.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "textio/message_numbers.h"

namespace defslice {

enum class severity { info = 1, warning = 2, error = 3, severe = 4 };

struct message_entry {
  int number;
  severity level;
  const char* text;  // "%d" takes an integer, "%s" a text
};

// The entry for a message number (matched on its low 16 bits); a number that is not
// in the table gives "Message not found", severe, whose number is messages::none.
const message_entry& find_message(int number);

// One value for a placeholder of a message text.
struct message_value {
  bool is_text;
  long long integer;
  const char* text;
  static message_value of(long long value) { return {false, value, nullptr}; }
  static message_value of(const char* value) { return {true, 0, value}; }
};

// The word that names a severity in a diagnostic line ("info", "warning", ...).
const char* severity_word(severity level);

// Composes the diagnostic line (header, text with its placeholders filled, line feed)
// into `buffer`; returns its length (cut at `capacity`). The header names the severity
// with `word`, or with severity_word when it is not given.
std::size_t compose_diagnostic_line(char* buffer, std::size_t capacity, const message_entry& entry, const char* word,
                                    std::initializer_list<message_value> values);
std::size_t compose_diagnostic_line(char* buffer, std::size_t capacity, const message_entry& entry,
                                    std::initializer_list<message_value> values);

}  // namespace defslice
