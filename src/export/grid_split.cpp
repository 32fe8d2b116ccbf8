/*
 * Finds the byte where a later part of the grid should begin by counting split bytes, and chooses
 * how many bands come before it. The count still to go is carried from block to block, so a record
 * may straddle two reads.
 */
#include "export/grid_split.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace defslice::exporter {
std::size_t skip_records(std::span<const char> bytes, char split, std::uint64_t& left) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (left > 0) {
    const void* found = std::memchr(p, split, static_cast<std::size_t>(end - p));
    if (found == nullptr) return bytes.size();
    p = static_cast<const char*>(found) + 1;
    --left;
  }
  return static_cast<std::size_t>(p - bytes.data());
}

std::optional<std::uint64_t> record_start(int fd, std::uint64_t from, std::uint64_t records, char split,
                                          std::size_t block_size) {
  std::vector<char> block(block_size);
  std::uint64_t at = from;
  std::uint64_t left = records;
  while (left > 0) {
    const ssize_t got = ::pread(fd, block.data(), block.size(), static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    // Zero bytes read means the file ended before the count was reached.
    if (got <= 0) return std::nullopt;
    at += skip_records(std::span(block.data(), static_cast<std::size_t>(got)), split, left);
  }
  return at;
}

// An odd count favours the first part: 5 bands split into 3 and 2.
std::size_t first_part_bands(std::size_t bands) { return bands < 2 ? bands : (bands + 1) / 2; }

}  // namespace defslice::exporter
