// Output records laid out ahead by a second thread and handed, in order, to the thread
// that writes them: for a long run of statements whose records can be laid out without
// the unit, the writing thread then only passes finished records on.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

namespace defslice {

class record_relay {
 public:
  // Lays out the records first .. first + count - 1 into consecutive slots from `slots` on.
  using lay_out_type = std::function<void(std::uint64_t first, std::size_t count, char* slots)>;

  // Records are laid out and handed over in chunks of this many.
  static constexpr std::size_t chunk_records = 1024;
  // Chunks laid out and not yet taken, at most.
  static constexpr std::size_t ring_chunks = 4;

  // `records` records in slots of `slot_size` bytes each, laid out by a second thread
  // when `threaded` and one can be started, otherwise by the taking thread when it
  // comes to them. `lay_out` may run on the second thread: it must touch nothing that
  // the taking thread changes meanwhile.
  record_relay(std::uint64_t records, std::size_t slot_size, lay_out_type lay_out, bool threaded = true);
  // Stops the second thread.
  ~record_relay();
  record_relay(const record_relay&) = delete;
  record_relay& operator=(const record_relay&) = delete;

  // Whether the slots could be obtained; when not, nothing is laid out.
  bool ready() const { return ring_ != nullptr; }

  // Calls take(slot) for every record, in order; `take` may change the slot's bytes.
  template <typename take_type>
  void take_all(take_type&& take) {
    for (std::uint64_t chunk = 0; chunk < chunks_; ++chunk) {
      char* const slots = wait_for_chunk(chunk);
      const std::size_t count = records_in(chunk);
      for (std::size_t i = 0; i < count; ++i) take(slots + i * slot_size_);
      release_chunk(chunk);
    }
  }

 private:
  std::size_t records_in(std::uint64_t chunk) const;
  char* slots_of(std::uint64_t chunk) const;
  void lay_out_chunk(std::uint64_t chunk);
  char* wait_for_chunk(std::uint64_t chunk);
  void release_chunk(std::uint64_t chunk);
  void lay_out_ahead();

  const std::uint64_t records_;
  const std::uint64_t chunks_;
  const std::size_t slot_size_;
  const lay_out_type lay_out_;
  char* ring_ = nullptr;
  std::atomic<std::uint64_t> laid_out_{0};  // chunks laid out by the second thread
  std::atomic<std::uint64_t> taken_{0};     // chunks taken
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace defslice
