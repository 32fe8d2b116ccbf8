// The plain-record reading of grid records against the free-form read it stands in for.
//
// Input: byte 0: the number of values dropped (mod 3); byte 1: the number after them
// (mod 48); byte 2: the end byte of the record (mod 3: line feed, carriage return, NUL);
// byte 3: which of those values are kept (a place is kept when bit (place mod 8) is
// set); the rest up to the first line feed is the record, followed by the end byte and
// then by bytes that read as digits.
//
// Properties checked: every machine code of take_real_record that this processor runs
// gives the same outcome and bits; whenever it takes the record, a free-form read of
// the same number of reals from it, padded (as a unit reads) and unpadded (through the
// reader's byte-at-a-time scanners), ends there without asking for another record and
// stores the same bits in the places kept; and keeping every value instead takes the
// record just the same.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "textio/read/free_form_reader.h"
#include "textio/read/real_record.h"

namespace {

using namespace defslice;

constexpr std::uint32_t untouched_by_take = 0x7FC00001u;
constexpr std::uint32_t untouched_by_free_form = 0x7FC00002u;

int end_of_file(void* context, record_view&) {
  *static_cast<bool*>(context) = true;
  return 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t skipped = data[0] % 3;
  const std::size_t count = data[1] % 48;
  const char end_byte = "\n\r"[data[2] % 3];  // the third is the string's NUL
  std::vector<std::size_t> picks;
  std::vector<std::size_t> every_place;
  for (std::size_t place = 0; place < count; ++place) {
    if ((data[3] >> (place % 8)) & 1) picks.push_back(place);
    every_place.push_back(place);
  }
  const char* const text = reinterpret_cast<const char*>(data + 4);
  const void* line_feed = std::memchr(text, '\n', size - 4);
  const std::size_t length =
      line_feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(line_feed) - text) : size - 4;
  std::string bytes(text, length);
  bytes += end_byte;
  bytes += "1234567890123456";
  const char* const record = bytes.data();

  std::vector<float> taken(picks.size(), std::bit_cast<float>(untouched_by_take));
  const bool took = take_real_record(record, record + length, skipped, count, picks, taken.data());
  // Whether the values are kept does not change whether the record is taken.
  std::vector<float> all(count, std::bit_cast<float>(untouched_by_take));
  if (take_real_record(record, record + length, skipped, count, every_place, all.data()) != took) std::abort();
  for (const real_record_code code : every_real_record_code) {
    if (!can_run(code)) continue;
    std::vector<float> other(picks.size(), std::bit_cast<float>(untouched_by_take));
    if (take_real_record_as(code, record, record + length, skipped, count, picks, other.data()) != took) std::abort();
    // A declined record leaves the places unspecified.
    for (std::size_t k = 0; took && k < picks.size(); ++k) {
      if (std::bit_cast<std::uint32_t>(other[k]) != std::bit_cast<std::uint32_t>(taken[k])) std::abort();
    }
  }
  if (!took) return 0;

  const std::size_t fields = skipped + count;
  for (const bool padded : {true, false}) {
    std::vector<float> values(fields, std::bit_cast<float>(untouched_by_free_form));
    const input_item items[] = {input_item::section(values.data(), fields)};
    bool asked = false;
    const record_source source{false, end_of_file, &asked, padded};
    const int message = fill_free_form({record, length}, source, std::span(items, fields == 0 ? 0 : 1));
    if (message != 0 || asked) std::abort();
    for (std::size_t k = 0; k < picks.size(); ++k) {
      if (std::bit_cast<std::uint32_t>(values[skipped + picks[k]]) != std::bit_cast<std::uint32_t>(taken[k])) {
        std::abort();
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (std::bit_cast<std::uint32_t>(values[skipped + i]) != std::bit_cast<std::uint32_t>(all[i])) std::abort();
    }
  }
  return 0;
}
