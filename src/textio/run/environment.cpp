/*
 * Decides whether a switch's text means on, looking at the first letter or at the digits.
 */
#include "textio/run/environment.h"

#include <cstdlib>

namespace defslice {

bool is_true_value(const char* value) {
  if (value == nullptr || value[0] == '\0') return false;
  const char first = value[0];
  // Only the first letter counts, so "yellow" is true; "007" is true, "000" and "1x" are false.
  if (first == 't' || first == 'T' || first == 'y' || first == 'Y') return true;
  bool nonzero = false;
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    if (*p != '0') nonzero = true;
  }
  return nonzero;
}

bool environment_is_true(const char* name) { return is_true_value(std::getenv(name)); }

}  // namespace defslice
