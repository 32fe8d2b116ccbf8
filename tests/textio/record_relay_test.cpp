// The record relay hands every record over once, in order, whether a second thread
// lays them out or the taking thread does, and never lays out into a slot that has
// not been taken yet.
#include "textio/record_relay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace defslice {
namespace {

constexpr std::size_t slot_size = 16;

// Each slot holds its record's number twice: the second copy is checked when the
// record is taken, and a slot laid out again too early would show another number.
void lay_out_numbers(std::uint64_t first, std::size_t count, char* slots) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t number = first + i;
    std::memcpy(slots + i * slot_size, &number, 8);
    std::memcpy(slots + i * slot_size + 8, &number, 8);
  }
}

std::vector<std::uint64_t> take_numbers(record_relay& relay, bool slowly) {
  std::vector<std::uint64_t> taken;
  relay.take_all([&](char* slot) {
    std::uint64_t number;
    std::uint64_t copy;
    std::memcpy(&number, slot, 8);
    // A slow taker lets the other thread fill the ring and wait for room.
    if (slowly && taken.size() % 512 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::memcpy(&copy, slot + 8, 8);
    EXPECT_EQ(copy, number) << "slot changed while it was taken";
    std::memset(slot, 0xEE, slot_size);  // the taker may change the slot
    taken.push_back(number);
  });
  return taken;
}

TEST(record_relay, hands_over_every_record_once_and_in_order) {
  constexpr std::size_t chunk = record_relay::chunk_records;
  const std::uint64_t counts[] = {0, 1, chunk - 1, chunk, chunk + 1, record_relay::ring_chunks * chunk,
                                  record_relay::ring_chunks * chunk + 7, 11 * chunk + 3};
  for (const std::uint64_t count : counts) {
    for (const bool threaded : {true, false}) {
      for (const bool slowly : {false, true}) {
        record_relay relay(count, slot_size, lay_out_numbers, threaded);
        ASSERT_TRUE(relay.ready());
        const std::vector<std::uint64_t> taken = take_numbers(relay, slowly);
        ASSERT_EQ(taken.size(), count) << "threaded " << threaded;
        for (std::uint64_t i = 0; i < count; ++i) ASSERT_EQ(taken[i], i) << "threaded " << threaded;
      }
    }
  }
}

TEST(record_relay, ends_its_thread_when_nothing_is_taken) {
  // The thread fills the ring and waits for room that never comes: the relay's end
  // must stop it all the same.
  record_relay relay(50 * record_relay::chunk_records, slot_size, lay_out_numbers);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace
}  // namespace defslice
