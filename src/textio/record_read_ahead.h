// A second reader of a unit's file, for a long run of free-form reads that each take one
// group of reals and that, in a well-kept file, find each group alone on one record.
//
// While the unit reads the file from its next record on, a second thread reads it from
// the end backwards: it assumes that the last record that is not blank holds the last
// group, the one before it the group before, and so on, and reads each record with
// take_real_record, storing the values picked from it in its group's places. The unit's
// own reads stay the authority. The two share out the groups by claims: the unit claims
// a stretch of groups ahead of it before it reads them, the thread claims the groups of
// each run of records before it reads them, and neither goes into the other's claim; so
// they never store into the same places. When the claims meet, the thread stops, and the
// unit reads on up to the lowest group that the thread stored. There the assumption is
// checked: if the unit stands exactly at the record that the thread took for that group,
// the records that the thread took give exactly what the unit's reads would have given,
// and the unit moves past them; otherwise whatever the thread stored is cleared and the
// unit reads on by itself. The thread stops at the first record that is not plain
// (take_real_record), at a record longer than its buffer and at a failed read; the unit
// meets every fault itself, with its own report.
//
// The thread runs only for a regular file with line-feed records when enough text is
// left to be worth it; it blocks every signal, and computes in the floating-point mode
// of the thread that started it. The groups' places hold zeros before the read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <thread>

namespace defslice {

struct unit_connection;

// Rest of a file below which the unit reads it alone.
inline constexpr std::uint64_t read_ahead_minimum_bytes = std::uint64_t{1} << 20;

class record_read_ahead {
 public:
  // Group g of the read is `skipped + count` reals, of which the ones at `picks` (as
  // take_real_record takes them) go to values[g * stride ...]; `groups` groups are read
  // in all, from the next record of the connection on. `stride` is at least the number
  // of picks.
  record_read_ahead(unit_connection& connection, std::size_t groups, std::size_t skipped, std::size_t count,
                    std::span<const std::size_t> picks, float* values, std::size_t stride);
  // Stops the thread; what it stored is cleared unless the unit has taken it over.
  ~record_read_ahead();
  record_read_ahead(const record_read_ahead&) = delete;
  record_read_ahead& operator=(const record_read_ahead&) = delete;

  // Whether meet() is due before the unit, having read `groups_read` groups, reads
  // the next one.
  bool due(std::size_t groups_read) const { return groups_read >= unit_limit_; }

  // The unit has read `groups_read` groups and reads no further before this returns:
  // claims the next stretch of groups for the unit, or, where the thread's claim is
  // near, stops the thread; once the unit has come to the thread's lowest group, checks
  // the assumption and either moves the unit past the records that the thread took or
  // clears what it stored. Returns the number of groups now read.
  std::size_t meet(std::size_t groups_read);

 private:
  void read_backwards();
  bool take_records(char* data, std::size_t size, std::uint64_t offset, bool at_top, std::uint64_t& next_end);
  void stop();
  void end_read_ahead();
  void clear_stored();

  unit_connection& connection_;
  const std::size_t groups_;
  const std::size_t skipped_;
  const std::size_t count_;
  const std::span<const std::size_t> picks_;
  float* const values_;
  const std::size_t stride_;
  // The unit reads groups below this one without asking; no limit when the thread has
  // nothing for it.
  std::size_t unit_limit_ = std::numeric_limits<std::size_t>::max();
  int fd_ = -1;                // the thread's own descriptor of the file
  std::uint64_t start_ = 0;    // offset of the unit's next record at the start
  std::uint64_t file_end_ = 0;
  char* buffer_ = nullptr;
  std::atomic<bool> stopping_{false};
  // The claims: the unit stores groups below unit_claim_, the thread groups from
  // thread_claim_ on.
  std::atomic<std::size_t> unit_claim_{0};
  std::atomic<std::size_t> thread_claim_{0};
  std::thread thread_;
  // Written by the thread, read after it has been joined.
  std::size_t low_group_ = 0;    // groups from this one on are stored
  std::uint64_t low_offset_ = 0;  // offset of the record of group low_group_
  std::uint64_t top_end_ = 0;     // offset after the record of the last group
};

}  // namespace defslice
