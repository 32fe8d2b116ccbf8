// Fixed-field reading under a layout text such as "(10F6.2)".
#pragma once

#include <cstddef>
#include <span>

namespace defslice {

// One read from a file unit of `items` in order under the layout text; starts on a new
// record and restarts the layout on a new record after its closing parenthesis.
// Faults are reported for the unit and end the run.
void read_fixed_fields(int unit, const char* layout, std::size_t layout_length, std::span<float> items);

}  // namespace defslice
