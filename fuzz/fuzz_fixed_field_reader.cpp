// The fixed-field read of a file unit under the system's layout "(10F6.2)" or under an
// arbitrary layout text, through the same entry the tool uses.
//
// Input: byte 0: the number of elements; byte 1: bit 0 set takes the layout text from
// the input (up to its first line feed), otherwise the layout is the system's, placed
// in a 180-byte buffer as the tool places it; bits 1-2 the record terminator (LF, CR,
// CR LF). The rest is the file's bytes.
//
// Properties checked: the read returns or ends the run with 24, 62 or 64; a compiled
// layout has at least one item and no item of zero repeat or width; under the system's
// layout, with LF records holding no comma or carriage return, element k is the
// conversion of columns 6(k mod 10)+1 to 6(k mod 10)+6 of record k/10 (cut here
// independently, blank-filled past the record's end), bit for bit.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "in_process_run.h"
#include "textio/read/fixed_field_reader.h"
#include "textio/scan/fixed_layout.h"
#include "textio/convert/number_parse.h"
#include "textio/units/text_buffer.h"
#include "textio/units/units.h"

namespace {

using namespace defslice;

constexpr int test_unit = 10;

// The records of LF-terminated bytes, as plainly as they can be cut.
std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_in_process_run("fuzz_fixed_field_reader");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t count = data[0];
  const bool own_layout = (data[1] & 1) != 0;
  const unsigned terminator_bits = (data[1] >> 1) & 3;
  const record_terminator terminator = terminator_bits == 1   ? record_terminator::cr
                                       : terminator_bits == 2 ? record_terminator::crlf
                                                              : record_terminator::lf;
  std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);

  std::vector<char> layout;
  if (own_layout) {
    const std::size_t end = rest.find('\n');
    const std::string text = rest.substr(0, end);
    layout.assign(text.begin(), text.end());
    rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    compiled_layout compiled;
    if (compile_layout(layout.data(), layout.size(), compiled) == 0) {
      FUZZ_CHECK(compiled.count >= 1 && compiled.count <= max_layout_items, "layout of %zu items", compiled.count);
      for (std::size_t i = 0; i < compiled.count; ++i) {
        FUZZ_CHECK(compiled.items[i].repeat >= 1 && compiled.items[i].width >= 1 && compiled.items[i].decimals >= 0,
                   "layout item %zu", i);
      }
    }
  } else {
    // As the model stage builds it: a blank, "(10F6.2)", blanks to 180 bytes.
    const text_buffer statement = make_text_buffer(" (10F6.2)");
    layout.assign(statement.begin(), statement.end());
  }

  std::vector<float> elements(count, std::bit_cast<float>(std::uint32_t{0x7FE5A5A5}));
  fuzz::memory_file file(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
  const int status = fuzz::run_to_end([&] {
    unit_connection& connection = open_unit(test_unit, make_text_buffer(file.path()), open_status::old);
    connection.terminator = terminator;
    read_fixed_fields(test_unit, layout.data(), layout.size(), elements);
    close_unit(test_unit);
  });
  FUZZ_CHECK(status == -1 || status == 24 || status == 62 || status == 64, "fixed-field read ended with %d", status);
  FUZZ_CHECK(own_layout || status != 62, "the system's layout rejected");

  if (!own_layout && status == -1 && terminator == record_terminator::lf &&
      rest.find_first_of(",\r") == std::string::npos) {
    const std::vector<std::string> lines = lines_of(rest);
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t line = k / 10;
      FUZZ_CHECK(line < lines.size(), "element %zu read from a record the file does not have", k);
      std::string field = lines[line].size() > (k % 10) * 6 ? lines[line].substr((k % 10) * 6, 6) : std::string();
      field.resize(6, ' ');
      const real32_result expected = text_to_real32(field.data(), field.size(), 2, 0, blank_mode::ignored);
      FUZZ_CHECK(expected.status == conversion_status::ok, "field %zu was accepted by the read only", k);
      FUZZ_CHECK(std::bit_cast<std::uint32_t>(elements[k]) == std::bit_cast<std::uint32_t>(expected.value),
                 "element %zu: %08x, field conversion %08x", k, std::bit_cast<std::uint32_t>(elements[k]),
                 std::bit_cast<std::uint32_t>(expected.value));
    }
  }
  return 0;
}
