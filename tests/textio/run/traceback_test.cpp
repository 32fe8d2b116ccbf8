/*
 * Checks the exact text produced when stack frames are laid out behind a diagnostic line already
 * in the buffer. The helper passes the first frames of a shared array to lay_out_traceback, guards
 * the end of the buffer and returns the text, which the tests compare with strings joined from the
 * shared header, rows and notices. Capacities are summed from the sizes of those pieces, so that
 * the text runs out of room at a chosen byte.
 */
#include "textio/run/traceback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace defslice {
namespace {

const std::string header = "Image              PC                Routine            Line        Source             \n";
const std::string overflow = "\nStack trace buffer overflow; further frames not shown.\n";
const std::string abnormal = "\nStack trace terminated abnormally.\n";

// Parallel to rows: frames[i] must lay out as rows[i], so change both together. A null image name
// prints as Unknown, and a PC is padded with zeros to 16 digits.
const traceback_frame frames[] = {
    {0x7F00ABCD1234u, "libc.so.6"},
    {0x1u, nullptr},
    {0xFFFFFFFFFFFFFFFFu, "a_very_long_library_name.so"},
    {0x55D0C0FFEE00u, "defslice"},
};
// A row is 19 + 18 + 22 + 9 + 7 bytes and a line feed, the 76 used in the capacities below. The
// 27-byte library name is cut to 17, which keeps two blanks before the PC.
const std::string rows[] = {
    "libc.so.6          00007F00ABCD1234  Unknown               Unknown  Unknown\n",
    "Unknown            0000000000000001  Unknown               Unknown  Unknown\n",
    "a_very_long_libra  FFFFFFFFFFFFFFFF  Unknown               Unknown  Unknown\n",
    "defslice           000055D0C0FFEE00  Unknown               Unknown  Unknown\n",
};

// Lays out `count` frames after the line "line\n" in a buffer of `capacity` bytes.
std::string lay_out(std::size_t count, std::size_t capacity, bool verbose = false, bool faulted = false) {
  // The extra byte is a sentinel just past the stated capacity. Callers need a capacity of at
  // least 5, for the line copied in first, and a count of at most 4, the size of frames.
  std::vector<char> buffer(capacity + 1, '#');
  const std::string line = "line\n";
  line.copy(buffer.data(), line.size());
  const std::size_t length = lay_out_traceback(buffer.data(), line.size(), capacity, verbose, frames, count, faulted);
  EXPECT_LE(length, capacity);
  EXPECT_EQ(buffer[capacity], '#');  // nothing written beyond the capacity
  return std::string(buffer.data(), length);
}

TEST(traceback_layout, normal_form_header_and_rows) {
  EXPECT_EQ(lay_out(4, 16384), "line\n" + header + rows[0] + rows[1] + rows[2] + rows[3]);
  EXPECT_EQ(lay_out(0, 16384), "line\n" + header);
  EXPECT_EQ(header.size(), 19u + 18 + 19 + 12 + 19 + 1);
}

TEST(traceback_layout, verbose_form_one_block_per_frame) {
  const std::string expected =
      "line\n"
      "\n\nTraceback symbolic or hex stack dump follows:\n\n"
      "--------- Frame # 0 ---------------------------------------\n\n"
      "Image:         libc.so.6\n"
      "PC:            0x00007f00abcd1234\n"
      "Routine name:  Unknown\n"
      "Source file:   Unknown\n"
      "Line number:   Unknown\n\n"
      "--------- Frame # 1 ---------------------------------------\n\n"
      "Image:         Unknown\n"
      "PC:            0x0000000000000001\n"
      "Routine name:  Unknown\n"
      "Source file:   Unknown\n"
      "Line number:   Unknown\n\n";
  EXPECT_EQ(lay_out(2, 16384, true), expected);
}

TEST(traceback_layout, a_row_that_does_not_fit_is_cut_before_the_room_for_the_notice) {
  const std::size_t line = 5;
  const std::size_t room = overflow.size();
  // Two rows and 20 bytes of the third fit.
  EXPECT_EQ(lay_out(4, line + header.size() + 2 * 76 + 20 + room),
            "line\n" + header + rows[0] + rows[1] + rows[2].substr(0, 20) + overflow);
  // Exactly two rows fit: a third frame gives the notice with nothing of its row.
  const std::size_t two_rows = line + header.size() + 2 * 76 + room;
  // The capacity is 5 + 88 + 152 + 56 = 301. Two frames end at byte 245 and leave the notice's
  // room unused; a third frame brings the notice, which fills the buffer exactly.
  EXPECT_EQ(lay_out(2, two_rows), "line\n" + header + rows[0] + rows[1]);
  EXPECT_EQ(lay_out(3, two_rows), "line\n" + header + rows[0] + rows[1] + overflow);
  // Not even the header fits.
  EXPECT_EQ(lay_out(1, line + 10 + room), "line\n" + header.substr(0, 10) + overflow);
}

TEST(traceback_layout, the_notices_are_cut_only_when_the_buffer_cannot_hold_them) {
  // The diagnostic line already leaves less than the notice's room.
  EXPECT_EQ(lay_out(1, 5 + 20), "line\n" + overflow.substr(0, 20));
}

TEST(traceback_layout, a_faulted_walk_closes_with_its_notice_after_the_rows_found) {
  EXPECT_EQ(lay_out(2, 16384, false, true), "line\n" + header + rows[0] + rows[1] + abnormal);
  EXPECT_EQ(lay_out(0, 16384, false, true), "line\n" + header + abnormal);
  // An overflow takes precedence: no frames beyond it were listed.
  const std::size_t one_row = 5 + header.size() + 76 + overflow.size();
  EXPECT_EQ(lay_out(2, one_row, false, true), "line\n" + header + rows[0] + overflow);
}

}  // namespace
}  // namespace defslice
