#include "textio/record_read_ahead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "textio/quiet_thread.h"
#include "textio/real_record.h"
#include "textio/record_reader.h"
#include "textio/run_frame.h"
#include "textio/token_scanner.h"
#include "textio/units.h"

namespace defslice {
namespace {

// The thread's reads: as large as the unit's, for the same reasons.
constexpr std::size_t buffer_size = initial_input_buffer_size;

// How far past the middle of the rest of the file the half-way record is sought.
constexpr std::size_t split_search_bytes = 64 * 1024;

std::size_t count_line_feeds(const char* p, const char* end) {
  std::size_t count = 0;
  while (const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
    ++count;
    p = static_cast<const char*>(found) + 1;
  }
  return count;
}

// pread that goes on after an interruption; the number of bytes read, 0 at the end of
// the file, or -1 when the read fails.
ssize_t read_at(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

record_read_ahead::record_read_ahead(unit_connection& connection, std::size_t groups, std::size_t skipped,
                                     std::size_t kept, float* values)
    : connection_(connection), groups_(groups), skipped_(skipped), kept_(kept), values_(values) {
  if (groups == 0 || connection.fd < 0 || connection.terminator == record_terminator::cr) return;
  struct stat status;
  if (::fstat(connection.fd, &status) != 0 || !S_ISREG(status.st_mode)) return;
  start_ = next_record_offset(connection);
  const std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
  if (size <= start_ || size - start_ < read_ahead_minimum_bytes) return;
  {
    memory_operation mark;
    buffer_ = static_cast<char*>(std::malloc(buffer_size + text_padding));
  }
  if (buffer_ == nullptr) return;

  // The half-way record is the first one that starts in the far half of the rest.
  const std::uint64_t middle = start_ + (size - start_) / 2;
  const ssize_t got = read_at(connection.fd, buffer_, split_search_bytes, middle);
  const void* split = got > 0 ? std::memchr(buffer_, '\n', static_cast<std::size_t>(got)) : nullptr;
  if (split != nullptr) {
    split_ = middle + static_cast<std::uint64_t>(static_cast<const char*>(split) - buffer_) + 1;
    // A descriptor of its own: the thread never reads a descriptor that the unit has
    // closed or that names another file since.
    fd_ = ::fcntl(connection.fd, F_DUPFD_CLOEXEC, 3);
  }
  // Signals stay with the thread that runs the unit.
  if (fd_ >= 0) start_quiet_thread(thread_, [this] { read_far_half(); });
  if (!thread_.joinable()) stop();
}

record_read_ahead::~record_read_ahead() {
  if (!thread_.joinable()) return;
  stop();
  clear_stored();
}

bool record_read_ahead::due() const {
  return thread_.joinable() && next_record_offset(connection_) >= split_;
}

std::size_t record_read_ahead::hand_over(std::size_t groups_read) {
  const bool at_split = next_record_offset(connection_) == split_;
  stop();
  if (at_split && counted_ && groups_read == first_group_) {
    if (end_group_ == first_group_) return groups_read;
    if (skip_to_offset(connection_, end_offset_) == 0) return end_group_;
  }
  clear_stored();
  return groups_read;
}

void record_read_ahead::stop() {
  if (thread_.joinable()) {
    stopping_.store(true, std::memory_order_relaxed);
    thread_.join();
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  memory_operation mark;
  std::free(buffer_);
  buffer_ = nullptr;
}

void record_read_ahead::clear_stored() {
  if (!counted_ || end_group_ == first_group_ || kept_ == 0) return;
  std::memset(values_ + first_group_ * kept_, 0, (end_group_ - first_group_) * kept_ * sizeof(float));
}

void record_read_ahead::read_far_half() {
  if (count_near_records() && first_group_ < groups_) take_far_records();
}

bool record_read_ahead::count_near_records() {
  std::size_t records = 0;
  for (std::uint64_t at = start_; at < split_;) {
    if (stopping_.load(std::memory_order_relaxed)) return false;
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_size, split_ - at));
    const ssize_t got = read_at(fd_, buffer_, size, at);
    if (got <= 0) return false;
    records += count_line_feeds(buffer_, buffer_ + got);
    at += static_cast<std::uint64_t>(got);
  }
  first_group_ = records;
  end_group_ = records;
  end_offset_ = split_;
  counted_ = true;
  return true;
}

void record_read_ahead::take_far_records() {
  std::uint64_t offset = split_;  // offset in the file of buffer_[0]
  std::size_t filled = 0;
  std::size_t group = first_group_;
  for (;;) {
    if (stopping_.load(std::memory_order_relaxed)) return;
    const ssize_t got = read_at(fd_, buffer_ + filled, buffer_size - filled, offset + filled);
    if (got <= 0) return;
    filled += static_cast<std::size_t>(got);
    std::memset(buffer_ + filled, 0, text_padding);
    const char* const data_end = buffer_ + filled;
    const char* record = buffer_;
    while (const void* found = std::memchr(record, '\n', static_cast<std::size_t>(data_end - record))) {
      const char* const split = static_cast<const char*>(found);
      const char* const end = record + line_record_length(record, static_cast<std::size_t>(split - record));
      float* const place = values_ + group * kept_;
      if (!take_real_record(record, end, skipped_, place, kept_)) {
        // The unit reads this group itself, into places that hold zeros as before.
        if (kept_ != 0) std::memset(place, 0, kept_ * sizeof(float));
        return;
      }
      record = split + 1;
      ++group;
      end_group_ = group;
      end_offset_ = offset + static_cast<std::uint64_t>(record - buffer_);
      if (group == groups_) return;
    }
    const std::size_t rest = static_cast<std::size_t>(data_end - record);
    // A record longer than the buffer is left to the unit.
    if (rest == buffer_size) return;
    std::memmove(buffer_, record, rest);
    offset += static_cast<std::uint64_t>(record - buffer_);
    filled = rest;
  }
}

}  // namespace defslice
