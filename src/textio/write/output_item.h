// One item of a free-form output statement: a text, a 32-bit integer or a binary32 real.
#pragma once

#include <cstdint>
#include <string_view>

namespace defslice {

struct output_item {
  enum class kind_type { text, integer, real };
  kind_type kind;
  std::string_view text;
  std::int32_t integer;
  float real;
  // A real's field text made beforehand with format_real_item (15 characters), for a
  // value written many times: the item is laid out as any real, with this text.
  const char* real_field = nullptr;
  static output_item of(std::string_view v) { return {kind_type::text, v, 0, 0.0f}; }
  static output_item of(std::int32_t v) { return {kind_type::integer, {}, v, 0.0f}; }
  static output_item of(float v) { return {kind_type::real, {}, 0, v}; }
  static output_item formatted(const char* field) { return {kind_type::real, {}, 0, 0.0f, field}; }
};

}  // namespace defslice
