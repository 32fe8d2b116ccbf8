// The progress line of a long check: per cent, bytes read and rate, kept up to date on
// standard error when it is a terminal, and cleared at the end.
#pragma once

#include <chrono>
#include <cstdint>

namespace defslice::info {

// Grids up to this size are read too fast for a progress line to help.
inline constexpr std::uint64_t progress_minimum_bytes = std::uint64_t{64} << 20;

class progress_line {
 public:
  // `fd` is where the line goes; it is shown only when that is a terminal. The line
  // starts with the name of `program`.
  explicit progress_line(int fd, const char* program = "defslice-info");
  ~progress_line();
  // The grid runs from byte `start` to byte `total` of the file; a line is kept only
  // when that is more than progress_minimum_bytes.
  void begin(std::uint64_t start, std::uint64_t total);
  // `offset` bytes of the file have been read.
  void advance(std::uint64_t offset);
  // Clears the line.
  void end();

 private:
  void draw(std::uint64_t offset);

  int fd_;
  const char* program_;
  bool terminal_;
  bool shown_ = false;
  bool drawn_ = false;
  std::uint64_t start_ = 0;
  std::uint64_t total_ = 0;
  std::chrono::steady_clock::time_point began_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace defslice::info
