/*
 * Checks how a byte stream is cut into records: by line feed, carriage return or both, through a
 * buffer that is refilled and doubled, up to an end of file (24), a read error (39) or exhausted
 * memory (98). Most tests write a temporary file, put a raw descriptor and an optional small
 * buffer into a connection, and fetch until a nonzero message number comes back. The tests of the
 * reporting form open unit 10 by name instead and expect the process to exit with that number and
 * a message. A last test compares looking at a buffered record with fetching it.
 */
#include "textio/read/record_reader.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/emulator.h"
#include "textio/units/text_buffer.h"
#include "textio/units/units.h"

namespace defslice {
namespace {

namespace fs = std::filesystem;

// Gives each test its own directory and a single connection whose descriptor and buffer the
// fixture owns. Tests that loop over cases call TearDown and SetUp or disconnect themselves, so
// the cleanup has to work when run repeatedly.
class record_file : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/record_reader_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    disconnect();
    fs::remove_all(directory_);
  }

  // Closes the connection's file and frees its buffer, for the next connect.
  void disconnect() {
    if (connection_.fd >= 0) ::close(connection_.fd);
    // Resetting the descriptor and the buffer makes a second call harmless: nothing is closed
    // twice, and freeing a null pointer does nothing.
    connection_.fd = -1;
    std::free(connection_.input.data);
    connection_.input = input_buffer{};
  }

  std::string write_file(const std::string& content) {
    std::string path = directory_ + "/model.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before connect opens it for reading.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // A connection on a file holding `content`, as the units room would make it.
  unit_connection& connect(const std::string& content, record_terminator terminator, std::size_t first_capacity = 0) {
    std::string path = write_file(content);
    connection_.fd = ::open(path.c_str(), O_RDONLY);
    connection_.terminator = terminator;
    // With a first capacity of 0 the connection keeps its empty buffer and the reader has to
    // allocate one. Otherwise the padding is allocated on top of the capacity and not counted in
    // it, and malloc is needed because disconnect releases the memory with free.
    if (first_capacity > 0) {
      connection_.input.data = static_cast<char*>(std::malloc(first_capacity + input_padding));
      connection_.input.capacity = first_capacity;
    }
    return connection_;
  }

  // Every record up to the first failure, and that failure's message number.
  std::vector<std::string> all_records(unit_connection& connection, int& last_message) {
    std::vector<std::string> records;
    for (;;) {
      record_view record;
      last_message = fetch_record(connection, record);
      if (last_message != 0) return records;
      // The view points into the connection's buffer, which the next fetch may refill or replace,
      // so the bytes are copied out now.
      records.emplace_back(record.data, record.length);
      // The padding behind every record: its end byte, then bytes that can be read (read
      // here so that the sanitizer build checks that they lie inside the buffer).
      const char end_byte = record.data[record.length];
      EXPECT_TRUE(end_byte == '\n' || end_byte == '\r' || end_byte == '\0') << int{end_byte};
      for (std::size_t i = 0; i < input_padding; ++i) {
        // The volatile target keeps the compiler from dropping a read whose value is never used.
        [[maybe_unused]] volatile char padding = record.data[record.length + i];
      }
      // Stops a reader that never reports an end. The last message is then still 0, so the
      // caller's comparison with 24 fails instead of the test hanging.
      if (records.size() > 100000) return records;
    }
  }

  std::string directory_;
  unit_connection connection_;
};

struct split_case {
  const char* name;
  std::string content;
  record_terminator terminator;
  std::vector<std::string> records;
};

TEST_F(record_file, splits_at_the_terminator_and_ends_with_24) {
  using enum record_terminator;
  const std::string sub("\x1A");
  const split_case cases[] = {
      {"lf lines", "a\nbc\n", lf, {"a", "bc"}},
      {"final line without terminator", "a\nbc", lf, {"a", "bc"}},
      {"empty file", "", lf, {}},
      {"empty lines are records", "\n\nx\n", lf, {"", "", "x"}},
      {"crlf lines read as lf", "a\r\nbc\r\n", lf, {"a", "bc"}},
      {"one trailing carriage return removed", "a\r\r\nb\r", lf, {"a\r", "b"}},
      {"a lone carriage return is an empty record", "\r\n\r", lf, {"", ""}},
      {"inner carriage return stays", "a\rb\n", lf, {"a\rb"}},
      {"crlf terminator", "a\r\nb", crlf, {"a", "b"}},
      {"cr terminator", "a\rb\n\rc", cr, {"a", "b\n", "c"}},
      {"cr terminator keeps line feeds", "a\r\nb\r", cr, {"a", "\nb"}},
      {"end-of-file mark ends the file", "a\n" + sub + "\nb\n", lf, {"a"}},
      {"end-of-file mark with cr lf", "a\r\n" + sub + "\r\n", lf, {"a"}},
      {"end-of-file mark as the final line", "a\n" + sub, lf, {"a"}},
      {"two marks are an ordinary record", sub + sub + "\nb", lf, {sub + sub, "b"}},
      {"mark inside a line is data", "a" + sub + "\n", lf, {"a" + sub}},
  };
  for (const split_case& c : cases) {
    SCOPED_TRACE(c.name);
    // TearDown must come before the connection is overwritten, or the descriptor and buffer of the
    // previous case would be lost without being released. SetUp then makes a fresh directory.
    TearDown();
    connection_ = unit_connection{};
    SetUp();
    unit_connection& connection = connect(c.content, c.terminator);
    int last = 0;
    EXPECT_EQ(all_records(connection, last), c.records);
    EXPECT_EQ(last, 24);
    // The repeated fetch is checked only for content without the mark character, which also leaves
    // out the two cases where that character is ordinary data.
    if (c.content.find(sub) == std::string::npos) {
      record_view record;
      EXPECT_EQ(fetch_record(connection, record), 24) << "end of file stays the end";
    }
  }
}

// The record reader against a plain split of the whole text, over buffers small enough
// that records straddle every refill and the buffer has to double many times.
TEST_F(record_file, small_buffers_split_like_the_whole_text) {
  // The fixed seed gives the same content on every run, so a failure can be repeated.
  std::mt19937 random(12345);
  std::string content;
  std::vector<std::string> expected;
  for (int i = 0; i < 3000; ++i) {
    std::size_t length = random() % 7 == 0 ? random() % 700 : random() % 40;
    std::string line;
    // The characters run from 32 to 121, so a line can't contain a line feed, a carriage return or
    // the end-of-file mark by chance.
    for (std::size_t j = 0; j < length; ++j) line += static_cast<char>(' ' + random() % 90);
    if (random() % 5 == 0) line += '\r';
    content += line;
    if (i < 2999) {
      bool crlf = random() % 3 == 0;
      content += crlf ? "\r\n" : "\n";
      // Splitting at the line feed leaves the carriage return of the pair on the line. A line
      // "ab\r" followed by "\r\n" becomes "ab\r\r", and the expected record is "ab\r" because just
      // one is cut.
      if (crlf) line += '\r';
    }
    // One carriage return before the split character belongs to the terminator.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    expected.push_back(line);
  }
  for (std::size_t capacity : {1, 2, 3, 7, 64, 1000}) {
    SCOPED_TRACE(capacity);
    TearDown();
    connection_ = unit_connection{};
    SetUp();
    unit_connection& connection = connect(content, record_terminator::lf, capacity);
    int last = 0;
    EXPECT_EQ(all_records(connection, last), expected);
    EXPECT_EQ(last, 24);
    // Doubling from 3 goes through 384 to 768, from 7 through 448 to 896, and from 1, 2 or 64
    // through 512 to 1024. The bound is therefore met once a record doesn't fit in 512 bytes; a
    // capacity of 1000 meets it from the start.
    EXPECT_GE(connection.input.capacity, 701u);
  }
}

TEST_F(record_file, a_record_longer_than_the_first_buffer_grows_it_by_doubling) {
  // Longer than two initial buffers but expected to fit in four, so the capacity must double
  // exactly twice. The distinct first and last bytes expose a record that is shifted or cut at
  // either end.
  std::string huge(initial_input_buffer_size * 2 + 12345, 'x');
  huge[0] = 'a';
  huge.back() = 'z';
  unit_connection& connection = connect("first\n" + huge + "\nlast", record_terminator::lf);
  int last = 0;
  std::vector<std::string> records = all_records(connection, last);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], "first");
  EXPECT_EQ(records[1], huge);
  EXPECT_EQ(records[2], "last");
  EXPECT_EQ(last, 24);
  EXPECT_EQ(connection.input.capacity, initial_input_buffer_size * 4);
}

TEST_F(record_file, reads_fill_the_buffer_in_large_blocks) {
  std::string content;
  // Each line has 16 bytes, 1,600,000 in all. The check on the buffer's end needs a file at least
  // as large as the initial buffer.
  for (int i = 0; i < 100000; ++i) content += "12.3456 -7.8901\n";
  unit_connection& connection = connect(content, record_terminator::lf);
  record_view record;
  ASSERT_EQ(fetch_record(connection, record), 0);
  EXPECT_EQ(connection.input.capacity, initial_input_buffer_size);
  EXPECT_EQ(connection.input.end, initial_input_buffer_size) << "one read filled the whole buffer";
}

TEST_F(record_file, a_failing_read_gives_39_and_keeps_the_system_error) {
  // A directory can be opened read-only, but read on it fails with EISDIR, which gives a
  // dependable read error.
  connection_.fd = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(connection_.fd, 0);
  record_view record;
  EXPECT_EQ(fetch_record(connection_, record), 39);
  EXPECT_EQ(connection_.system_error, EISDIR);
}

// --- the reporting form, through a unit opened by name -------------------------------

class record_unit : public record_file {
 protected:
  void open_model(const std::string& content) {
    std::string path = write_file(content);
    enter_preconnected_units();
    open_unit(10, make_text_buffer(path), open_status::old);
  }
  void TearDown() override {
    // The exit tests read in a child process, so unit 10 is still open in the parent and is closed
    // here before its directory is removed.
    close_unit(10);
    record_file::TearDown();
  }
};

TEST_F(record_unit, end_of_file_reports_24_with_the_path) {
  open_model("only\n");
  EXPECT_EQ(std::string(read_record(*find_unit(10)).data, 4), "only");
  EXPECT_EXIT(read_record(*find_unit(10)), ::testing::ExitedWithCode(24),
              "^recio: severe \\(24\\): end-of-file during read, unit 10, file /tmp/record_reader_.*/model.txt\n");
}

TEST_F(record_unit, end_of_file_mark_reports_24) {
  // A record follows the mark, so the second read must stop at the mark and not at the physical
  // end of the file.
  open_model("1\n\x1A\n2\n");
  read_record(*find_unit(10));
  EXPECT_EXIT(read_record(*find_unit(10)), ::testing::ExitedWithCode(24), "end-of-file during read, unit 10");
}

TEST_F(record_unit, read_error_reports_39_after_the_system_error_line) {
  open_model("x\n");
  unit_connection& connection = *find_unit(10);
  ::close(connection.fd);
  // The unit now holds a descriptor on which read fails, while its number stays 10 for the
  // message.
  connection.fd = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY);
  EXPECT_EXIT(read_record(connection), ::testing::ExitedWithCode(39),
              "^recio: Is a directory\nrecio: severe \\(39\\): error during read, unit 10, file ");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__has_feature)
// The address sanitizer's allocator by default aborts on a failed allocation instead of returning
// null, so the memory limit test is compiled only without it.
#define DEFSLICE_PLAIN_MEMORY 1
#elif defined(__has_feature)
#if !__has_feature(address_sanitizer)
#define DEFSLICE_PLAIN_MEMORY 1
#endif
#endif

#ifdef DEFSLICE_PLAIN_MEMORY
// A record that never ends (a sparse file of zero bytes) under an address-space limit:
// the buffer cannot double any more.
TEST_F(record_unit, a_buffer_that_cannot_grow_reports_98) {
  if (testing::under_emulator()) GTEST_SKIP() << "the emulator ignores an address-space limit set by its program";
  open_model("");
  unit_connection& connection = *find_unit(10);
  // Extends the empty file to 4 GiB without writing data. The off_t operand keeps the shift from
  // overflowing an int, and the descriptor must be open for writing.
  ASSERT_EQ(::ftruncate(connection.fd, off_t{1} << 32), 0);
  // The block runs in a child process, so the lowered limit doesn't affect later tests. The first
  // number in statm is the program's total size in pages; the limit is that size in bytes plus 256
  // MiB, which leaves room for early doublings but not for a 4 GiB record.
  EXPECT_EXIT(
      {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        std::ifstream status("/proc/self/statm");
        std::size_t pages = 0;
        status >> pages;
        limit.rlim_cur = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + (std::size_t{256} << 20);
        setrlimit(RLIMIT_AS, &limit);
        read_record(connection);
      },
      ::testing::ExitedWithCode(98),
      "recio: severe \\(98\\): cannot allocate memory for the file buffer - out of memory, unit 10, file ");
}
#endif

TEST_F(record_file, buffered_records_are_shown_without_reading_them) {
  using enum record_terminator;
  struct peek_case {
    const char* name;
    std::string content;
    record_terminator terminator;
    bool shown;
    std::string record;  // the record shown
    // For "1 2\r\r\n" this is 6, while the record shown has 4 bytes: one carriage return and the
    // line feed are cut but still have to be passed.
    std::size_t size;    // bytes it stands for, terminator included
  };
  const peek_case cases[] = {
      {"lf record", "1 2\nnext\n", lf, true, "1 2", 4},
      {"crlf record, one carriage return cut", "1 2\r\r\nnext\n", lf, true, "1 2\r", 6},
      {"empty record", "\nnext\n", crlf, true, "", 1},
      {"a last record without a line feed is not shown", "last", lf, false, "", 0},
      {"carriage return records are not shown", "1 2\rnext\r", cr, false, "", 0},
  };
  for (const peek_case& c : cases) {
    SCOPED_TRACE(c.name);
    disconnect();
    // The whole file in the buffer, as the first read of the connection leaves it.
    unit_connection& connection = connect(c.content, c.terminator, 4096);
    // The capacity of 4096 exceeds every case's content, so one read takes the whole file. The end
    // position and the zeroed padding are then set by hand, since the reader didn't fill this
    // buffer.
    const ssize_t got = ::read(connection.fd, connection.input.data, connection.input.capacity);
    ASSERT_EQ(static_cast<std::size_t>(got), c.content.size());
    connection.input.end = c.content.size();
    std::memset(connection.input.data + connection.input.end, 0, input_padding);

    record_view shown{nullptr, 0};
    std::size_t size = 0;
    EXPECT_EQ(peek_buffered_record(connection, shown, size), c.shown);
    EXPECT_EQ(connection.input.start, 0u) << "nothing consumed";
    if (!c.shown) continue;
    EXPECT_EQ(std::string(shown.data, shown.length), c.record);
    EXPECT_EQ(size, c.size);
    // The record is still the next one until it is passed.
    record_view fetched;
    // Copies the positions and the pointer, not the bytes. Putting it back rewinds the fetch,
    // which is valid only while the fetch leaves the same allocation and contents in place.
    const input_buffer before = connection.input;
    ASSERT_EQ(fetch_record(connection, fetched), 0);
    EXPECT_EQ(fetched.data, shown.data);
    EXPECT_EQ(fetched.length, shown.length);
    connection.input = before;
    pass_buffered_record(connection, size);
    EXPECT_EQ(connection.input.start, c.size);
    ASSERT_EQ(fetch_record(connection, fetched), 0);
    EXPECT_EQ(std::string(fetched.data, fetched.length), "next");
  }
}

}  // namespace
}  // namespace defslice
