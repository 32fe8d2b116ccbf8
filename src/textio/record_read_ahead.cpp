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

// Groups that the unit claims at a time, and that the thread claims at a time: a
// claim costs two ordered memory operations, and the claims meet to within about one
// stretch of each.
constexpr std::size_t unit_stretch = 1024;
constexpr std::size_t thread_stretch = 1024;

// Reads exactly `size` bytes at `offset`, going on after an interruption; false when
// the file gives fewer or a read fails.
bool read_exactly(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

// A record that the free-form read of a file passes over whole: blanks only.
bool is_blank_record(const char* record, std::size_t length) {
  return std::all_of(record, record + length, [](char c) { return is_blank(c, byte_class::file_blank); });
}

}  // namespace

record_read_ahead::record_read_ahead(unit_connection& connection, std::size_t groups, std::size_t skipped,
                                     std::size_t count, std::span<const std::size_t> picks, float* values,
                                     std::size_t stride)
    : connection_(connection),
      groups_(groups),
      skipped_(skipped),
      count_(count),
      picks_(picks),
      values_(values),
      stride_(stride) {
  if (groups == 0 || connection.fd < 0 || connection.terminator == record_terminator::cr) return;
  struct stat status;
  if (::fstat(connection.fd, &status) != 0 || !S_ISREG(status.st_mode)) return;
  start_ = next_record_offset(connection);
  file_end_ = static_cast<std::uint64_t>(status.st_size);
  if (file_end_ <= start_ || file_end_ - start_ < read_ahead_minimum_bytes) return;
  {
    memory_operation mark;
    // One byte before the records (the byte before the first of them) and the padding
    // behind them.
    buffer_ = static_cast<char*>(std::malloc(1 + buffer_size + text_padding));
  }
  if (buffer_ == nullptr) return;
  // A descriptor of its own: the thread never reads a descriptor that the unit has
  // closed or that names another file since.
  fd_ = ::fcntl(connection.fd, F_DUPFD_CLOEXEC, 3);
  low_group_ = groups_;
  thread_claim_.store(groups_, std::memory_order_relaxed);
  const std::size_t claim = std::min(unit_stretch, groups_);
  unit_claim_.store(claim, std::memory_order_relaxed);
  // Signals stay with the thread that runs the unit.
  if (fd_ >= 0 && start_quiet_thread(thread_, [this] { read_backwards(); })) {
    unit_limit_ = claim;
    return;
  }
  stop();
}

record_read_ahead::~record_read_ahead() {
  if (unit_limit_ == std::numeric_limits<std::size_t>::max()) return;
  stop();
  clear_stored();
}

std::size_t record_read_ahead::meet(std::size_t groups_read) {
  if (thread_.joinable()) {
    const std::size_t claim = std::min(groups_read + unit_stretch, groups_);
    unit_claim_.store(claim, std::memory_order_seq_cst);
    if (thread_claim_.load(std::memory_order_seq_cst) >= claim) {
      unit_limit_ = claim;
      return groups_read;
    }
    // The claims meet: the unit reads on alone up to the thread's lowest group.
    stop();
    if (low_group_ == groups_) {
      end_read_ahead();
      return groups_read;
    }
    unit_limit_ = low_group_;
    if (groups_read < low_group_) return groups_read;
  }
  if (groups_read == low_group_ && next_record_offset(connection_) == low_offset_ &&
      skip_to_offset(connection_, top_end_) == 0) {
    end_read_ahead();
    return groups_;
  }
  clear_stored();
  end_read_ahead();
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

void record_read_ahead::end_read_ahead() {
  unit_limit_ = std::numeric_limits<std::size_t>::max();
  low_group_ = groups_;
}

void record_read_ahead::clear_stored() {
  if (low_group_ >= groups_ || stride_ == 0) return;
  std::memset(values_ + low_group_ * stride_, 0, (groups_ - low_group_) * stride_ * sizeof(float));
}

void record_read_ahead::read_backwards() {
  std::uint64_t end = file_end_;  // the records before this offset are still to be read
  bool at_top = true;
  while (end > start_ && !stopping_.load(std::memory_order_relaxed)) {
    const std::uint64_t from = end - start_ > buffer_size ? end - buffer_size : start_;
    const std::size_t size = static_cast<std::size_t>(end - from);
    // buffer_[0] is the byte before `from`: a line feed when a record starts there.
    if (from == start_) {
      buffer_[0] = '\n';
      if (!read_exactly(fd_, buffer_ + 1, size, from)) return;
    } else if (!read_exactly(fd_, buffer_, size + 1, from - 1)) {
      return;
    }
    std::memset(buffer_ + 1 + size, 0, text_padding);
    std::uint64_t next_end;
    if (!take_records(buffer_ + 1, size, from, at_top, next_end)) return;
    at_top = false;
    end = next_end;
  }
}

// Takes the records of data[0, size), which lie at `offset` in the file, from the last
// one down: each into the group below the one taken before. The byte before data[0]
// can be read. Sets `next_end` to the start of the lowest record taken; false when the
// thread stops here.
bool record_read_ahead::take_records(char* data, std::size_t size, std::uint64_t offset, bool at_top,
                                     std::uint64_t& next_end) {
  // The line feed of the record to take next, or the end of the file for a last record
  // without one.
  char* line_feed = data + size;
  if (!at_top || (size > 0 && data[size - 1] == '\n')) --line_feed;
  bool whole_record_seen = false;
  for (;;) {
    const char* const before = static_cast<const char*>(
        ::memrchr(data - 1, '\n', static_cast<std::size_t>(line_feed - (data - 1))));
    if (before == nullptr) {
      // The record began before the buffer: the next read ends with it. A record longer
      // than the buffer is left to the unit.
      if (!whole_record_seen) return false;
      next_end = offset + static_cast<std::uint64_t>(line_feed + 1 - data);
      return true;
    }
    whole_record_seen = true;
    char* const record = const_cast<char*>(before) + 1;
    const bool terminated = line_feed < data + size;
    // A last record without a line feed ends at the end of the file, carriage return
    // and all; one that ends in a carriage return is left to the unit.
    const std::size_t raw_length = static_cast<std::size_t>(line_feed - record);
    if (!terminated && raw_length > 0 && record[raw_length - 1] == '\r') return false;
    const std::size_t length = terminated ? line_record_length(record, raw_length) : raw_length;
    if (low_group_ == groups_ && at_top && is_blank_record(record, length)) {
      // Blank records after the last group are never read.
    } else {
      if (low_group_ == 0) return false;
      const std::size_t group = low_group_ - 1;
      if (group < thread_claim_.load(std::memory_order_relaxed)) {
        // A new stretch of groups, claimed before any of them is stored.
        const std::size_t claim = group + 1 > thread_stretch ? group + 1 - thread_stretch : 0;
        thread_claim_.store(claim, std::memory_order_seq_cst);
        if (unit_claim_.load(std::memory_order_seq_cst) > claim) return false;
      }
      float* const place = values_ + group * stride_;
      if (!take_real_record(record, record + length, skipped_, count_, picks_, place)) {
        // The unit reads this group itself, into places that hold zeros as before.
        if (!picks_.empty()) std::memset(place, 0, picks_.size() * sizeof(float));
        return false;
      }
      if (low_group_ == groups_) {
        top_end_ = offset + static_cast<std::uint64_t>(line_feed - data) + (terminated ? 1 : 0);
      }
      low_group_ = group;
      low_offset_ = offset + static_cast<std::uint64_t>(record - data);
    }
    if (record == data) {
      next_end = offset;
      return true;
    }
    line_feed = record - 1;
    if (stopping_.load(std::memory_order_relaxed)) return false;
  }
}

}  // namespace defslice
