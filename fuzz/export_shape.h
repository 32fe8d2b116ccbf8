// The shape of an export-like netCDF file, coded as the bytes of a fuzz input: the name
// of the levels' dimension, the four dimensions' lengths, each variable's presence, type,
// dimensions and storage, the attributes' types and texts, and the values. One coding
// (code_shape) serves both ways: fuzz_export_reader decodes its input with it, and
// export_shape_seed encodes real exports with it as seeds.
#pragma once

#include <netcdf.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace defslice::fuzzing {

// The types a variable or an attribute may take, by number (modulo their count).
inline constexpr nc_type shape_types[] = {NC_INT,  NC_FLOAT, NC_CHAR,   NC_DOUBLE, NC_SHORT,
                                          NC_BYTE, NC_INT64, NC_UINT64, NC_STRING};
inline constexpr std::size_t shape_type_count = sizeof shape_types / sizeof shape_types[0];
inline nc_type shape_type(std::uint8_t number) { return shape_types[number % shape_type_count]; }
inline std::uint8_t shape_type_number(nc_type type) {
  return static_cast<std::uint8_t>(std::find(shape_types, shape_types + shape_type_count, type) - shape_types);
}

// The variables, in the exporter's order of definition.
enum shape_variable : std::size_t { v_level, v_time, v_lat, v_lon, v_time_text, v_change, v_value, variable_count };
inline constexpr const char* variable_names[variable_count] = {"level",     "time",   "lat",  "lon",
                                                               "time_text", "change", "value"};
// The dimensions: the levels', lat, lon and time_text_length.
enum shape_dimension : std::size_t { d_level, d_lat, d_lon, d_text, dimension_count };

// Storage bits.
inline constexpr std::uint8_t chunked = 1, deflated = 2, shuffled = 4, checksummed = 8;

struct variable_shape {
  std::uint8_t absent = 0;
  std::uint8_t type = 0;        // shape_type(type)
  std::uint8_t dimensions = 0;  // 0: as the exporter writes them; else another set (mod 5)
  std::uint8_t storage = 0;     // chunked, deflated, shuffled, checksummed
  std::uint8_t chunk = 0;       // chunk lengths: 1 + (chunk >> 7) along the first dimension,
                                // up to (chunk & 0x7F) + 1 along the others
  std::uint8_t units = 0;       // 0: no attribute units; else shape_type(units - 1)
};

struct export_shape {
  std::uint8_t level_dimension = 0;  // its name: 0 "time", 1 "level", else "step"
  std::uint64_t lengths[dimension_count] = {};
  variable_shape variables[variable_count];
  std::uint8_t version_type = 2, title_type = 2, source_type = 2;  // 2: NC_CHAR
  std::uint8_t ntimes_type = 0, ntimes_count = 1;                  // 0: NC_INT
  std::int32_t model_ntimes = 0;
  std::string version, title, source, units, time_unit;
  std::vector<std::int32_t> levels;
  std::vector<float> times, lat, lon, change, value;
  std::string texts;
};

// Visits every field of `shape` in the order of its bytes.
template <class Coder>
void code_shape(Coder& code, export_shape& s) {
  code(s.level_dimension);
  for (std::uint64_t& length : s.lengths) code(length);
  for (variable_shape& v : s.variables) {
    code(v.absent);
    code(v.type);
    code(v.dimensions);
    code(v.storage);
    code(v.chunk);
    code(v.units);
  }
  code(s.version_type);
  code(s.title_type);
  code(s.source_type);
  code(s.ntimes_type);
  code(s.ntimes_count);
  code(s.model_ntimes);
  for (std::string* text : {&s.version, &s.title, &s.source, &s.units, &s.time_unit, &s.texts}) code(*text);
  code(s.levels);
  for (std::vector<float>* values : {&s.times, &s.lat, &s.lon, &s.change, &s.value}) code(*values);
}

// Fields from bytes, little-endian as stored; past the end, zeros. A text or a list is
// its count (two bytes) and then its items.
class shape_decoder {
 public:
  shape_decoder(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  template <class T>
  requires std::is_arithmetic_v<T>
  void operator()(T& value) {
    unsigned char bytes[sizeof(T)] = {};
    take(bytes, sizeof bytes);
    std::memcpy(&value, bytes, sizeof value);
  }
  void operator()(std::string& text) {
    text.assign(count(1), '\0');
    take(text.data(), text.size());
  }
  template <class T>
  void operator()(std::vector<T>& values) {
    values.resize(count(sizeof(T)));
    for (T& value : values) (*this)(value);
  }

 private:
  std::size_t count(std::size_t item_bytes) {
    std::uint16_t n = 0;
    (*this)(n);
    return std::min<std::size_t>(n, (size_ - used_) / item_bytes);
  }
  void take(void* out, std::size_t n) {
    const std::size_t available = std::min(n, size_ - used_);
    std::memcpy(out, data_ + used_, available);
    used_ += available;
  }
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

// The bytes that shape_decoder decodes into the same shape.
class shape_encoder {
 public:
  template <class T>
  requires std::is_arithmetic_v<T>
  void operator()(T& value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); }
  void operator()(std::string& text) { bytes.append(text, 0, put_count(text.size())); }
  template <class T>
  void operator()(std::vector<T>& values) {
    const std::size_t count = put_count(values.size());
    for (std::size_t k = 0; k < count; ++k) (*this)(values[k]);
  }
  std::string bytes;

 private:
  std::size_t put_count(std::size_t n) {
    std::uint16_t count = static_cast<std::uint16_t>(std::min<std::size_t>(n, 0xFFFF));
    (*this)(count);
    return count;
  }
};

}  // namespace defslice::fuzzing
