// The emulator that runs the built programs in a cross build (qemu-user, for example
// "/usr/bin/qemu-aarch64 -L /usr/aarch64-linux-gnu"), named by DEFSLICE_EMULATOR: its
// words joined by blanks, empty in a native build.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#ifndef DEFSLICE_EMULATOR
#define DEFSLICE_EMULATOR ""
#endif

namespace defslice::testing {

inline std::vector<std::string> emulator_words() {
  std::vector<std::string> words;
  const std::string_view command = DEFSLICE_EMULATOR;
  for (std::size_t start = 0; start < command.size();) {
    const std::size_t end = std::min(command.find(' ', start), command.size());
    if (end > start) words.emplace_back(command.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// True when the built programs, the test executable included, run under the emulator.
inline bool under_emulator() { return !emulator_words().empty(); }

// qemu-user keeps a program's memory within the address space reserved by its option
// -R, which also holds the program's image, its libraries and the stack that qemu maps
// for it: they take about 40 MiB for an aarch64 program, where a native process counts
// a few against its limit. An address-space limit of a child is given to qemu as the
// reserve, raised by this much.
inline constexpr rlim_t emulated_image_allowance = rlim_t{48} << 20;

// The line qemu-user writes to standard error after the program ended by a signal that
// dumps core ("qemu: uncaught target signal 6 (Aborted) - core dumped"): no part of
// what the program wrote. Removed from `error`, the child's standard error, when last.
inline void drop_emulator_signal_line(std::string& error) {
  if (!under_emulator()) return;
  constexpr std::string_view start = "qemu: uncaught target signal ";
  const std::size_t line = error.size() < 2 ? 0 : error.rfind('\n', error.size() - 2) + 1;
  if (std::string_view(error).substr(line).starts_with(start)) error.erase(line);
}

}  // namespace defslice::testing
