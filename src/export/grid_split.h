// The grid read in two parts at once, on two threads. The second part's reader starts
// where the point that opens that part would start if every point before it took one
// record of its own (the plain layout); the first part's reader checks the guess when it
// gets there: it stands exactly when the first reader ends its part at that byte, since
// every point starts on a new record. A wrong guess costs the second reader's work,
// never a value: the first reader then reads on through the second part itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace defslice::exporter {

// Counts the records of `bytes` that end in the byte `split`, up to `left` of them.
// Returns how many bytes hold them: up to and with the `left`-th split byte, `left`
// then 0; or all of `bytes`, `left` then lowered by the split bytes among them.
std::size_t skip_records(std::span<const char> bytes, char split, std::uint64_t& left);

// The byte of the file open as `fd` where record `records` + 1 starts, counting the
// records from byte `from` on, reading `block` bytes at a time. Nothing when the file
// ends before, or cannot be read.
inline constexpr std::size_t record_count_block = std::size_t{1} << 20;
std::optional<std::uint64_t> record_start(int fd, std::uint64_t from, std::uint64_t records, char split,
                                          std::size_t block = record_count_block);

// The bands (of rows) of the grid read by the first reader when there are `bands` in
// all: about half, the first reader starting at once while the second counts its way
// to its part. All of them when there are too few to part.
std::size_t first_part_bands(std::size_t bands);

}  // namespace defslice::exporter
