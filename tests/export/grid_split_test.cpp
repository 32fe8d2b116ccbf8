// The place where the grid's second part starts when every point before it takes one
// record: records counted by their ending byte, across the blocks the file is read in.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "export/grid_split.h"
#include "support/temp_dir.h"

namespace defslice::exporter {
namespace {

TEST(grid_split, skips_records_up_to_the_one_wanted) {
  struct skip_case {
    const char* bytes;
    char split;
    std::uint64_t wanted;
    std::size_t held;    // bytes that hold the records counted
    std::uint64_t left;  // records still wanted after them
  };
  const skip_case cases[] = {
      {"a\nbb\nccc\n", '\n', 2, 5, 0},  // up to and with the second line feed
      {"a\nbb\nccc\n", '\n', 3, 9, 0},  // the last byte ends the last record
      {"a\nbb\nccc\n", '\n', 5, 9, 2},  // fewer records than wanted: all of them, two left
      {"a\nbb\nccc", '\n', 3, 8, 1},    // an unended last record is not counted
      {"a\r\nbb\r\n", '\n', 1, 3, 0},   // CR LF records end at their line feed
      {"a\rbb\rc\n", '\r', 2, 5, 0},    // CR records: a line feed is no end
      {"a\nb\n", '\n', 0, 0, 0},        // none wanted
      {"", '\n', 1, 0, 1},
  };
  for (const skip_case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)) + " wanting " + std::to_string(c.wanted));
    std::uint64_t left = c.wanted;
    const std::string bytes = c.bytes;
    EXPECT_EQ(skip_records(std::span(bytes.data(), bytes.size()), c.split, left), c.held);
    EXPECT_EQ(left, c.left);
  }
}

TEST(grid_split, finds_where_a_record_starts_across_blocks) {
  testing::temporary_directory dir("grid_split");
  // A header line, then records of 1 to 9 bytes and their line feeds.
  std::string text = "header\n";
  std::vector<std::uint64_t> starts;  // where each record after the header starts
  for (int k = 0; k < 40; ++k) {
    starts.push_back(text.size());
    text += std::string(static_cast<std::size_t>(k % 9 + 1), 'x') + "\n";
  }
  dir.write("records.txt", text);
  const int fd = ::open(dir.file("records.txt").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  for (const std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{16}, record_count_block}) {
    SCOPED_TRACE("blocks of " + std::to_string(block));
    for (std::uint64_t records = 0; records < starts.size(); ++records) {
      EXPECT_EQ(record_start(fd, 7, records, '\n', block), starts[records]) << records << " records";
    }
    EXPECT_EQ(record_start(fd, 7, starts.size(), '\n', block), text.size());       // at the end
    EXPECT_EQ(record_start(fd, 7, starts.size() + 1, '\n', block), std::nullopt);  // beyond it
  }
  ::close(fd);
}

TEST(grid_split, parts_the_bands_in_two_when_there_are_two_or_more) {
  const std::size_t bands[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {27, 14}};
  for (const auto& [count, first] : bands) EXPECT_EQ(first_part_bands(count), first) << count << " bands";
}

}  // namespace
}  // namespace defslice::exporter
