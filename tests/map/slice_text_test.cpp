// The slice text of a level of an export, against slices written out by hand from the
// README's description of the slice file (three 15-column fields a line, the longitude
// lowered once by 360 from 180 on), and a write that fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "map/slice_text.h"
#include "support/temp_dir.h"
#include "textio/message_numbers.h"
#include "textio/run/floating_point_mode.h"
#include "textio/units/unit_connection.h"

namespace defslice::map {
namespace {

// The text written for the coordinates and values through a connection with the default
// record settings, and the message number returned.
struct written {
  std::string text;
  int message;
};
written slice_text(const std::vector<float>& lat, const std::vector<float>& lon, const std::vector<float>& values,
                   bool held) {
  const testing::temporary_directory dir;
  const std::string path = dir.file("slice.txt");
  unit_connection connection;
  connection.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(connection.fd, 0);
  connection.holds_output = held;
  connection.output_block_size = 64;  // several blocks for the six records
  const scoped_floating_point_mode mode(true);
  const int message = write_slice_text(connection, lat, lon, values);
  ::close(connection.fd);
  std::free(connection.output.held);
  return {testing::read_file(path), message};
}

// The README's slice of its model of two rows of three columns for TIME 21000.
constexpr const char* readme_slice =
    "  -179.5000       10.25000      0.5000000    \n"
    "  -179.0000       10.25000       2.500000    \n"
    "  -178.5000       10.25000     -0.2500000    \n"
    "  -179.5000       10.00000       100.0000    \n"
    "  -179.0000       10.00000      0.0000000E+00\n"
    "  -178.5000       10.00000      -23.00000    \n";
const std::vector<float> readme_changes = {0.5f, 2.5f, -0.25f, 100.0f, 0.0f, -23.0f};

TEST(slice_text, is_the_slice_of_the_readme_one_record_per_point_rows_first) {
  for (bool held : {false, true}) {
    const written w = slice_text({10.25f, 10.0f}, {-179.5f, -179.0f, -178.5f}, readme_changes, held);
    EXPECT_EQ(w.message, 0);
    EXPECT_EQ(w.text, readme_slice) << (held ? "held" : "one write a record");
  }
}

TEST(slice_text, lowers_the_stored_longitude_once_from_180_on) {
  // The export stores the longitude before the slice lowers it: 180.5 to 181.5 are the
  // README's -179.5 to -178.5.
  EXPECT_EQ(slice_text({10.25f, 10.0f}, {180.5f, 181.0f, 181.5f}, readme_changes, true).text, readme_slice);
  EXPECT_EQ(slice_text({0.0f}, {179.5f, 180.0f, 359.5f}, {1.0f, 1.0f, 1.0f}, true).text,
            "   179.5000      0.0000000E+00   1.000000    \n"
            "  -180.0000      0.0000000E+00   1.000000    \n"
            " -0.5000000      0.0000000E+00   1.000000    \n");
}

TEST(slice_text, reports_a_write_that_fails_with_its_error) {
  unit_connection connection;
  connection.fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(connection.fd, 0);
  const scoped_floating_point_mode mode(true);
  EXPECT_EQ(write_slice_text(connection, std::vector<float>{1.0f}, std::vector<float>{2.0f}, std::vector<float>{3.0f}),
            messages::write_error);
  EXPECT_EQ(connection.system_error, ENOSPC);
  ::close(connection.fd);
}

}  // namespace
}  // namespace defslice::map
