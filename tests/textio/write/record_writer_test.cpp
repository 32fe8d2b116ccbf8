/*
 * Checks how finished records reach a file: with the right terminator, at once or gathered into
 * blocks, and with old content cut off at the first real write. The fixture gives each test a
 * scratch directory and connections filled in by hand, so holding, block size and cutting are set
 * directly on the connection. A test hands over records, reads the file back through a separate
 * stream and compares the bytes. Held records are not in the file until their block is written, so
 * tests that hold output call write_out_held_output before they compare the complete content.
 */
#include "textio/write/record_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "textio/units/units.h"

namespace defslice {
namespace {

class record_writer_test : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/record_writer_XXXXXX";
    // mkdtemp writes the chosen name over the X characters, which is why the pattern is a local
    // array and not a pointer to a literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    // The connections were built by hand, so their buffers and descriptors are released here. Held
    // records are not written out on the way: a test that wants them in the file must do that
    // itself.
    for (auto& connection : connections_) {
      std::free(connection->output.record);
      std::free(connection->output.held);
      // Leaves the standard descriptors open and also passes over the -1 of a failed open.
      if (connection->fd > 2) ::close(connection->fd);
    }
    std::string command = "rm -rf '" + directory_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  std::string path(const std::string& name) const { return directory_ + "/" + name; }

  // A connection on `file`, opened for writing without emptying it.
  unit_connection& connect(const std::string& file, record_terminator terminator = record_terminator::lf) {
    // Each connection has its own allocation, so a reference returned earlier stays valid when the
    // vector grows; one test uses two connections side by side.
    connections_.push_back(std::make_unique<unit_connection>());
    unit_connection& connection = *connections_.back();
    connection.unit = 30;
    // There is no O_TRUNC, so old content is still there when the first record is written, as the
    // cutting tests need.
    connection.fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    EXPECT_GE(connection.fd, 0) << file;
    connection.terminator = terminator;
    return connection;
  }

  // Hands over `text` as one record, from a buffer with room for the terminator after it.
  static void write(unit_connection& connection, const std::string& text) {
    std::vector<char> buffer(text.begin(), text.end());
    // The filler is not a line end, so a terminator that was counted but not stored would put '#'
    // into the file.
    buffer.resize(text.size() + record_terminator_room, '#');
    // The length leaves out the terminator. For a connection that holds output, a result of 0 may
    // only mean that the record was taken into the block.
    EXPECT_EQ(write_record(connection, buffer.data(), text.size()), 0);
  }

  static std::string contents(const std::string& file) {
    // Sees just what has been handed to the system, so records still held are absent. A file that
    // cannot be opened reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  std::string directory_;
  std::vector<std::unique_ptr<unit_connection>> connections_;
};

TEST_F(record_writer_test, each_record_ends_with_the_connection_terminator) {
  struct row {
    record_terminator terminator;
    const char* bytes;
  };
  const row rows[] = {
      {record_terminator::lf, "abc\n\n x\n"},
      {record_terminator::cr, "abc\r\r x\r"},
      {record_terminator::crlf, "abc\r\n\r\n x\r\n"},
  };
  // Numbers the files, so each terminator starts on an empty one.
  int n = 0;
  for (const row& r : rows) {
    const std::string file = path("t" + std::to_string(n++));
    unit_connection& connection = connect(file, r.terminator);
    write(connection, "abc");
    write(connection, "");
    write(connection, " x");
    EXPECT_EQ(contents(file), r.bytes);
  }
}

TEST_F(record_writer_test, unheld_records_reach_the_file_at_once) {
  const std::string file = path("direct");
  unit_connection& connection = connect(file);
  write(connection, "first");
  EXPECT_EQ(contents(file), "first\n");
  write(connection, "second");
  EXPECT_EQ(contents(file), "first\nsecond\n");
}

TEST_F(record_writer_test, old_content_is_cut_after_the_first_record) {
  const std::string file = path("old");
  { std::ofstream(file) << std::string(1000, 'x'); }
  // The temporary stream above is closed at the end of its own statement, so the 1000 bytes are in
  // the file before the connection opens it.
  unit_connection& connection = connect(file);
  connection.cut_after_first_write = true;
  write(connection, "new");
  EXPECT_FALSE(connection.cut_after_first_write);
  // Without the cut, 996 old characters would follow the four new bytes. The next write must then
  // append at position 4 and not cut again, which is why the flag has to be cleared.
  EXPECT_EQ(contents(file), "new\n");
  write(connection, "more");
  EXPECT_EQ(contents(file), "new\nmore\n");
}

TEST_F(record_writer_test, a_descriptor_that_cannot_be_cut_is_passed_over) {
  // /dev/null accepts writes and refuses truncation with EINVAL.
  unit_connection& connection = connect("/dev/null");
  connection.cut_after_first_write = true;
  write(connection, "line");
  // The flag is cleared although the cut was refused, and the refusal leaves no error on the
  // connection.
  EXPECT_FALSE(connection.cut_after_first_write);
  EXPECT_EQ(connection.system_error, 0);
}

// Records of varying length, as a statement mix would give them.
std::vector<std::string> record_mix(int count) {
  std::vector<std::string> records;
  for (int i = 0; i < count; ++i) {
    // Lengths run from 1 to 97 in a scattered order: 1, 38, 75, 15 and so on. As 37 and 97 share
    // no factor, 97 records in a row have 97 different lengths, so block ends fall at many places
    // within the mix.
    records.push_back(std::string(1 + (i * 37) % 97, static_cast<char>('a' + i % 26)));
  }
  return records;
}

// Writes the same records through a direct and a holding connection and checks the held file's
// size after each one.
TEST_F(record_writer_test, held_output_is_byte_identical_and_leaves_only_whole_records) {
  const std::vector<std::string> records = record_mix(2000);
  const std::string direct_file = path("direct");
  const std::string held_file = path("held");
  unit_connection& direct = connect(direct_file, record_terminator::crlf);
  unit_connection& held = connect(held_file, record_terminator::crlf);
  held.holds_output = true;
  held.output_block_size = 512;

  // The file sizes at which a whole number of records ends.
  std::vector<std::size_t> record_ends{0};
  bool written_in_blocks = false;
  for (const std::string& record : records) {
    write(direct, record);
    write(held, record);
    // The 2 is for CR LF. The sums only grow, which keeps the list sorted for the binary search
    // below.
    record_ends.push_back(record_ends.back() + record.size() + 2);
    struct stat status;
    ASSERT_EQ(::fstat(held.fd, &status), 0);
    const std::size_t size = static_cast<std::size_t>(status.st_size);
    // The difference is unsigned, so a file longer than the records handed over would wrap to a
    // huge number and fail here too.
    ASSERT_LE(record_ends.back() - size, 512u) << "more than one block held";
    ASSERT_TRUE(std::binary_search(record_ends.begin(), record_ends.end(), size)) << "a record was split";
    // Notes that some records were in the file while later ones were still held; otherwise a
    // writer that held nothing could pass the checks in this loop.
    if (size > 0 && size < record_ends.back()) written_in_blocks = true;
  }
  EXPECT_TRUE(written_in_blocks);
  // Relies on the mix leaving something in the block after the last record, so another count or
  // block size may need a new look at this line.
  EXPECT_NE(contents(held_file), contents(direct_file));
  EXPECT_EQ(write_out_held_output(held), 0);
  EXPECT_EQ(held.output.held_length, 0u);
  EXPECT_EQ(contents(held_file), contents(direct_file));
  EXPECT_EQ(write_out_held_output(held), 0) << "nothing left to write";
  EXPECT_EQ(contents(held_file), contents(direct_file));
}

TEST_F(record_writer_test, a_record_longer_than_the_block_keeps_its_place) {
  const std::string file = path("long");
  unit_connection& connection = connect(file);
  connection.holds_output = true;
  connection.output_block_size = 512;
  const std::string longer(700, 'L');
  write(connection, "before");
  write(connection, longer);
  // A record of 701 bytes with its terminator cannot fit a block of 512. The 7 held bytes must go
  // out ahead of it, and both are in the file with no explicit write-out.
  EXPECT_EQ(contents(file), "before\n" + longer + "\n");
  write(connection, "after");
  EXPECT_EQ(write_out_held_output(connection), 0);
  EXPECT_EQ(contents(file), "before\n" + longer + "\nafter\n");
}

TEST_F(record_writer_test, held_output_cuts_old_content_when_it_is_first_written) {
  const std::string file = path("old_held");
  { std::ofstream(file) << std::string(5000, 'x'); }
  unit_connection& connection = connect(file);
  connection.cut_after_first_write = true;
  connection.holds_output = true;
  connection.output_block_size = 8192;
  write(connection, "one");
  write(connection, "two");
  // Both records, 8 bytes in all, fit the block, so the old content must stay whole until the
  // block is written; the cut belongs to the first write to the file, not to the first record.
  EXPECT_EQ(contents(file), std::string(5000, 'x')) << "nothing written yet";
  EXPECT_EQ(write_out_held_output(connection), 0);
  EXPECT_FALSE(connection.cut_after_first_write);
  EXPECT_EQ(contents(file), "one\ntwo\n");
}

TEST_F(record_writer_test, a_failing_block_write_returns_its_error_and_drops_the_block) {
  unit_connection& connection = connect("/dev/full");
  connection.holds_output = true;
  connection.output_block_size = 512;
  write(connection, "held");
  // Handing over the record succeeded because it was just held, so the lack of space first shows
  // when the block is written.
  EXPECT_EQ(write_out_held_output(connection), ENOSPC);
  EXPECT_EQ(connection.output.held_length, 0u);
  // The failed block is gone, so a second call has nothing to write and does not report the same
  // error again.
  EXPECT_EQ(write_out_held_output(connection), 0);
}

}  // namespace
}  // namespace defslice
