// Free-form reads of arbitrary bytes into arbitrary item lists, from an internal record
// and from a file unit (a memory file opened by name, read statement after statement
// until a fault ends the run), through the same entries the tool uses.
//
// Input: byte 0: bit 0 internal record, bits 1-2 the record terminator of the unit
// (LF, CR, CR LF); byte 1: the number of item descriptors (mod 9); then one byte per
// descriptor: bit 7 set is a 4-byte integer, otherwise an array section of (bits 0-5)
// single-precision reals; the rest is the record (internal) or the file's bytes.
//
// Properties checked: a read either returns or ends the run with one of the reader's
// messages (24 end of file, 59 syntax, 64 conversion); reading the same bytes again
// gives the same items, bit for bit, and the same end.
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "in_process_run.h"
#include "textio/read/free_form_reader.h"
#include "textio/units/text_buffer.h"
#include "textio/units/units.h"

namespace {

using namespace defslice;

constexpr int test_unit = 10;
constexpr int max_reads = 64;

// The items of one read: integers and reals in their own storage, each element starting
// from a fixed pattern, so that two reads of the same bytes can be compared bit for bit.
struct item_list {
  std::vector<std::int32_t> integers;
  std::vector<float> reals;
  std::vector<input_item> items;

  std::vector<std::uint32_t> bits() const {
    std::vector<std::uint32_t> all;
    for (std::int32_t v : integers) all.push_back(static_cast<std::uint32_t>(v));
    for (float v : reals) all.push_back(std::bit_cast<std::uint32_t>(v));
    return all;
  }
};

item_list make_items(const std::uint8_t* descriptors, std::size_t count) {
  item_list list;
  std::size_t integers = 0;
  std::size_t reals = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if ((descriptors[i] & 0x80) != 0) {
      ++integers;
    } else {
      reals += descriptors[i] & 0x3F;
    }
  }
  list.integers.assign(integers, 0x5A5A5A5A);
  list.reals.assign(reals, std::bit_cast<float>(std::uint32_t{0x7FE5A5A5}));
  std::size_t next_integer = 0;
  std::size_t next_real = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if ((descriptors[i] & 0x80) != 0) {
      list.items.push_back(input_item::of(list.integers[next_integer++]));
    } else {
      const std::size_t n = descriptors[i] & 0x3F;
      list.items.push_back(input_item::section(n > 0 ? list.reals.data() + next_real : nullptr, n));
      next_real += n;
    }
  }
  return list;
}

// What one pass of reads left: the items after every read, and how the last one ended.
struct outcome {
  std::vector<std::uint32_t> items;
  int status;
  bool operator==(const outcome&) const = default;
};

bool is_reader_end(int status) { return status == 24 || status == 59 || status == 64; }

outcome read_internal(const std::vector<char>& record, const std::uint8_t* descriptors, std::size_t count) {
  item_list list = make_items(descriptors, count);
  // Exactly the record's bytes on the heap, so that a read past them is caught.
  std::vector<char> copy(record);
  const int status = fuzz::run_to_end([&] { read_free_form_internal(copy.data(), copy.size(), list.items); });
  return {list.bits(), status};
}

outcome read_unit(const std::vector<char>& bytes, record_terminator terminator, const std::uint8_t* descriptors,
                  std::size_t count) {
  fuzz::memory_file file(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  // One item list per read statement, kept until the end so that the items of the read
  // that ended the run are compared too.
  std::vector<item_list> reads;
  reads.reserve(max_reads);
  const int status = fuzz::run_to_end([&] {
    unit_connection& connection = open_unit(test_unit, make_text_buffer(file.path()), open_status::old);
    connection.terminator = terminator;
    for (int read = 0; read < max_reads; ++read) {
      reads.push_back(make_items(descriptors, count));
      read_free_form(test_unit, reads.back().items);
    }
    close_unit(test_unit);
  });
  outcome result{{}, status};
  for (const item_list& list : reads) {
    const std::vector<std::uint32_t> bits = list.bits();
    result.items.insert(result.items.end(), bits.begin(), bits.end());
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_in_process_run("fuzz_free_form_reader");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool internal = (data[0] & 1) != 0;
  const record_terminator terminator =
      ((data[0] >> 1) & 3) == 1 ? record_terminator::cr
                                : (((data[0] >> 1) & 3) == 2 ? record_terminator::crlf : record_terminator::lf);
  std::size_t count = data[1] % 9;
  if (size < 2 + count) count = size - 2;
  const std::uint8_t* descriptors = data + 2;
  const std::vector<char> bytes(data + 2 + count, data + size);

  if (internal) {
    const outcome first = read_internal(bytes, descriptors, count);
    FUZZ_CHECK(first.status == -1 || is_reader_end(first.status), "internal read ended with %d", first.status);
    FUZZ_CHECK(first == read_internal(bytes, descriptors, count), "internal read not repeatable");
  } else {
    const outcome first = read_unit(bytes, terminator, descriptors, count);
    // -1: max_reads reads all succeeded.
    FUZZ_CHECK(first.status == -1 || is_reader_end(first.status), "unit read ended with %d", first.status);
    FUZZ_CHECK(first == read_unit(bytes, terminator, descriptors, count), "unit read not repeatable");
  }
  return 0;
}
