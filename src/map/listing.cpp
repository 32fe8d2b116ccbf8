/*
 * Builds the text that describes an opened export, as one string for the caller to print. Each
 * header value goes through the `line` lambda, which blanks control characters, so a line end
 * inside a title cannot start a false key. Level lines are appended directly, since level_line has
 * already cleaned the one part that is free text.
 */
#include "map/listing.h"

#include <charconv>
#include <cmath>

#include "textio/run/floating_point_mode.h"

namespace defslice::map {

std::string shown_float(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  // The C++ library's shortest digits, computed with subnormals as they are: under the
  // run's mode a subnormal time (1e-42) would be read as 0.
  const scoped_floating_point_mode exact(false);
  char text[32];
  // to_chars adds no terminating zero, so result.ptr marks the end. The shortest form of a
  // binary32 takes under 20 characters and always fits.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string one_line(std::string text) {
  for (char& c : text) {
    // Without the cast, bytes from 0x80 up (UTF-8 text) would compare as negative where char is
    // signed, and be blanked.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return text;
}

std::string level_line(const held_level& level) {
  return "level=" + std::to_string(level.level) + " " + shown_float(level.time) + " " +
         (level.time_text.empty() ? std::string("-") : one_line(level.time_text));
}

std::string listing(const export_contents& c) {
  std::string text;
  const auto line = [&text](const char* key, const std::string& value) {
    text += key;
    text += '=';
    text += one_line(value);
    text += '\n';
  };
  line("version", c.version);
  line("title", c.title);
  line("source", c.source);
  line("nlat", std::to_string(c.lat.size()));
  line("nlon", std::to_string(c.lon.size()));
  line("model_levels", std::to_string(c.held.model_levels));
  line("levels", std::to_string(c.held.levels.size()));
  std::string variables;
  if (c.change.held) variables = "change";
  // Both held gives "change value", value alone "value", neither an empty list.
  if (c.value.held) variables += variables.empty() ? "value" : " value";
  line("variables", variables);
  line("units_change", c.change.units);
  line("units_value", c.value.units);
  line("time_unit", c.time_unit);
  for (const held_level& level : c.held.levels) text += level_line(level) + "\n";
  return text;
}

}  // namespace defslice::map
