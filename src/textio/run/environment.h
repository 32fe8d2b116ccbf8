// The truth test that every on/off environment switch of the run uses.
#pragma once

namespace defslice {

// True when `value` begins with t, T, y or Y, or consists of decimal digits only and
// is not zero. A null (unset) or empty value, and every other text, is false.
bool is_true_value(const char* value);

// The truth test applied to the current value of the environment variable `name`.
// Reads the environment without allocating, so a report in a signal handler may use it.
bool environment_is_true(const char* name);

}  // namespace defslice
