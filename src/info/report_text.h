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

// The fault line: FILE:LINE:COLUMN: what was read: "text": the tool's diagnostic.
std::string fault_line(const inspection& result);

// The whole report for the depth asked.
std::string text_report(const inspection& result, depth how);

}  // namespace defslice::info
