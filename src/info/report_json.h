// The inspection as one JSON object, for scripts.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "info/inspection.h"

namespace defslice::info {

// The JSON value of the inspection. Binary32 values are held as the double of the same
// value; NaN and infinities as null.
nlohmann::ordered_json json_report(const inspection& result, depth how);

// Writes a JSON value on one line; every floating-point number in it, being a binary32
// value, is written with the shortest digits that read back as that binary32 value.
std::string json_text(const nlohmann::ordered_json& value);

}  // namespace defslice::info
