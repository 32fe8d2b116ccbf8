// A second reader of a unit's file, for a long run of free-form reads that each take one
// group of reals and that, in a well-kept file, find each group alone on one record.
//
// While the unit reads the near half of the rest of the file record by record, a second
// thread reads the far half: it counts the records of the near half, assumes that group
// g stands on record g, and reads records from the half-way record on with
// take_real_record into the groups' places. The unit's own reads stay the authority.
// When the unit arrives at the half-way record, the assumption is checked: if the unit
// took exactly one record per group up to there, the records that the thread took give
// exactly what the unit's reads would have given, and the unit moves past them;
// otherwise whatever the thread stored is cleared and the unit reads on by itself.
// The thread stops at the first record that is not plain (take_real_record), at the
// last group, at the end of the file or at a failed read; the unit reads on from there
// and meets every fault itself, with its own report.
//
// The thread runs only for a regular file with line-feed records when enough text is
// left to be worth it; it blocks every signal, and sets the floating-point mode of the
// thread that started it. Until it has handed over, the values from the first group of
// the far half on belong to it: the caller reads them only after hand_over or the end
// of the read-ahead, and the groups' places hold zeros before the read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace defslice {

struct unit_connection;

// Rest of a file below which the unit reads it alone.
inline constexpr std::uint64_t read_ahead_minimum_bytes = std::uint64_t{1} << 20;

class record_read_ahead {
 public:
  // Group g of the read is `skipped + kept` reals; the last `kept` go to
  // values[g * kept ...]; `groups` groups are read in all, from the next record of
  // the connection on.
  record_read_ahead(unit_connection& connection, std::size_t groups, std::size_t skipped, std::size_t kept,
                    float* values);
  // Stops the thread; what it stored is cleared unless it has handed over.
  ~record_read_ahead();
  record_read_ahead(const record_read_ahead&) = delete;
  record_read_ahead& operator=(const record_read_ahead&) = delete;

  // Whether the thread runs and the unit has reached the far half: hand_over is due
  // before the unit reads its next group.
  bool due() const;

  // The unit has read `groups_read` groups and stands at or past the half-way record.
  // Stops the thread. When the unit stands exactly at the half-way record and has
  // read one group per record since the start, moves it past the records the thread
  // took and returns the number of groups now read; otherwise clears what the thread
  // stored and returns `groups_read`.
  std::size_t hand_over(std::size_t groups_read);

 private:
  void read_far_half();
  bool count_near_records();
  void take_far_records();
  void stop();
  void clear_stored();

  unit_connection& connection_;
  const std::size_t groups_;
  const std::size_t skipped_;
  const std::size_t kept_;
  float* const values_;
  int fd_ = -1;               // the thread's own descriptor of the file
  std::uint64_t start_ = 0;   // offset of the unit's next record at the start
  std::uint64_t split_ = 0;   // offset of the half-way record
  char* buffer_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  // Written by the thread, read after it has been joined.
  bool counted_ = false;          // first_group_ is known
  std::size_t first_group_ = 0;   // group of the half-way record: records of the near half
  std::size_t end_group_ = 0;     // groups before this one are stored
  std::uint64_t end_offset_ = 0;  // offset of the record of group end_group_
};

}  // namespace defslice
