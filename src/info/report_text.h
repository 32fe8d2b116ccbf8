// The inspection written for a person.
#pragma once

#include <string>

#include "info/inspection.h"

namespace defslice::info {

// The shortest decimal text that reads back as `value` ("nan", "inf", "-inf" for the
// special values).
std::string number_text(float value);

// A text with the bytes that cannot be shown escaped (\t, \r, \", \\, \xNN), in double
// quotes.
std::string shown_text(const std::string& bytes);

// A file name for a message line: as it is when it holds no control byte (below 0x20, or
// 0x7F), otherwise as shown_text shows it, so that the line stays one line.
std::string shown_name(const std::string& name);

// The fault line: FILE:LINE:COLUMN: what was read: "text": the tool's diagnostic.
std::string fault_line(const inspection& result);

// The whole report for the depth asked.
std::string text_report(const inspection& result, depth how);

}  // namespace defslice::info
