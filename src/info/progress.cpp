/*
 * Keeps one terminal line up to date by overwriting it in place. begin decides whether a line is
 * wanted at all, advance redraws it at most once per interval, and end wipes it; the destructor
 * calls end too, so an early return leaves no remains.
 */
#include "info/progress.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace defslice::info {
namespace {

constexpr auto redraw_interval = std::chrono::milliseconds(200);

void write_all(int fd, const char* text, std::size_t length) {
  // A short write goes on from where it stopped; an error or a zero gives up silently.
  while (length > 0) {
    const ssize_t written = ::write(fd, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

}  // namespace

progress_line::progress_line(int fd, const char* program) : fd_(fd), program_(program), terminal_(::isatty(fd) == 1) {}

progress_line::~progress_line() { end(); }

void progress_line::begin(std::uint64_t start, std::uint64_t total) {
  // total > start is tested first because the unsigned difference would wrap otherwise. It also
  // keeps total_ above 0 for the division in draw.
  shown_ = terminal_ && total > start && total - start > progress_minimum_bytes;
  start_ = start;
  total_ = total;
  began_ = last_ = std::chrono::steady_clock::now();
  if (shown_) draw(start);
}

void progress_line::advance(std::uint64_t offset) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < redraw_interval) return;
  last_ = now;
  draw(offset);
}

void progress_line::draw(std::uint64_t offset) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
  const double megabytes = 1024.0 * 1024.0;
  // The offset must not be below start_: the difference is unsigned.
  const double rate = seconds > 0.0 ? static_cast<double>(offset - start_) / megabytes / seconds : 0.0;
  char line[160];
  const int length =
      std::snprintf(line, sizeof line, "\r%s: %3d%%  %.1f of %.1f MiB  %.0f MiB/s\033[K", program_,
                    static_cast<int>(100.0 * static_cast<double>(offset) / static_cast<double>(total_)),
                    static_cast<double>(offset) / megabytes, static_cast<double>(total_) / megabytes, rate);
  if (length > 0) write_all(fd_, line, static_cast<std::size_t>(length));
  drawn_ = true;
}

void progress_line::end() {
  // The four bytes are the carriage return and the three of the escape sequence that erases to the
  // end of the line.
  if (drawn_) write_all(fd_, "\r\033[K", 4);
  drawn_ = false;
  shown_ = false;
}

}  // namespace defslice::info
