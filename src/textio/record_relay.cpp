/*
 * Runs a ring of record chunks between one producer and one consumer. The second thread, in
 * lay_out_ahead, fills chunks in order and counts them in laid_out_; take_all waits for that
 * count, passes the slots on and counts them back in taken_, which gives the producer room.
 * Without a joinable thread, wait_for_chunk lays out each chunk on demand and neither counter is
 * used.
 */
#include "textio/record_relay.h"

#include <cstdlib>
#include <utility>

#include "textio/quiet_thread.h"
#include "textio/run_frame.h"

namespace defslice {

// The chunk count is rounded up: 2500 records make two full chunks and one of 452. The ring must
// exist before the thread starts, since lay_out_ahead writes into it.
record_relay::record_relay(std::uint64_t records, std::size_t slot_size, lay_out_type lay_out, bool threaded)
    : records_(records),
      chunks_(records / chunk_records + (records % chunk_records != 0 ? 1 : 0)),
      slot_size_(slot_size),
      lay_out_(std::move(lay_out)) {
  {
    memory_operation mark;
    ring_ = static_cast<char*>(std::malloc(ring_chunks * chunk_records * slot_size));
  }
  if (ring_ != nullptr && threaded && chunks_ > 0) start_quiet_thread(thread_, [this] { lay_out_ahead(); });
}

record_relay::~record_relay() {
  if (thread_.joinable()) {
    // Set before taken_, whose release store makes it visible to the thread leaving its wait.
    stopping_.store(true, std::memory_order_relaxed);
    // Wakes the thread if it waits for room.
    taken_.store(chunks_, std::memory_order_release);
    taken_.notify_one();
    thread_.join();
  }
  memory_operation mark;
  std::free(ring_);
}

std::size_t record_relay::records_in(std::uint64_t chunk) const {
  const std::uint64_t first = chunk * chunk_records;
  return records_ - first < chunk_records ? static_cast<std::size_t>(records_ - first) : chunk_records;
}

char* record_relay::slots_of(std::uint64_t chunk) const {
  return ring_ + static_cast<std::size_t>(chunk % ring_chunks) * chunk_records * slot_size_;
}

void record_relay::lay_out_chunk(std::uint64_t chunk) {
  lay_out_(chunk * chunk_records, records_in(chunk), slots_of(chunk));
}

void record_relay::lay_out_ahead() {
  for (std::uint64_t chunk = 0; chunk < chunks_; ++chunk) {
    // Room: the chunk that used these slots before has been taken.
    std::uint64_t taken = taken_.load(std::memory_order_acquire);
    // Chunk 4 shares its slots with chunk 0, so it waits until taken_ is at least 1.
    while (taken + ring_chunks <= chunk) {
      taken_.wait(taken, std::memory_order_acquire);
      taken = taken_.load(std::memory_order_acquire);
    }
    if (stopping_.load(std::memory_order_relaxed)) return;
    lay_out_chunk(chunk);
    // Pairs with the acquire load in wait_for_chunk: whoever sees the count also sees the slot
    // bytes.
    laid_out_.store(chunk + 1, std::memory_order_release);
    laid_out_.notify_one();
  }
}

char* record_relay::wait_for_chunk(std::uint64_t chunk) {
  if (!thread_.joinable()) {
    lay_out_chunk(chunk);
    return slots_of(chunk);
  }
  std::uint64_t laid_out = laid_out_.load(std::memory_order_acquire);
  while (laid_out <= chunk) {
    laid_out_.wait(laid_out, std::memory_order_acquire);
    laid_out = laid_out_.load(std::memory_order_acquire);
  }
  return slots_of(chunk);
}

void record_relay::release_chunk(std::uint64_t chunk) {
  if (!thread_.joinable()) return;
  // From here on the producer may overwrite the chunk's slots, so this follows the last take.
  taken_.store(chunk + 1, std::memory_order_release);
  taken_.notify_one();
}

}  // namespace defslice
