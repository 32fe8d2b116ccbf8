// The name of a conversion outcome, for failure messages of checks on the conversions.
#pragma once

#include "textio/convert/number_parse.h"

namespace defslice::testing {

inline const char* conversion_status_name(conversion_status status) {
  switch (status) {
    case conversion_status::ok: return "ok";
    case conversion_status::invalid: return "invalid";
    case conversion_status::overflow: return "overflow";
  }
  return "?";
}

}  // namespace defslice::testing
