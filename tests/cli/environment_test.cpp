// Environment settings that change how the slice file and the tool's messages are
// written, seen from outside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/fields.h"
#include "cli/tool_run.h"

namespace defslice::cli {
namespace {

// One row, two columns: longitudes -179.5 and -178.5, latitude 10.25, differences 1 and 2.
const std::string model = "2 10.25 179.5 0 0 1 1 1 2\n  0.00  1.00\n0 0 1 2\n0 0 3 5\n";
const std::string point_1 = fixed("-179.5000") + fixed("10.25000") + fixed("1.000000");
const std::string point_2 = fixed("-178.5000") + fixed("10.25000") + fixed("2.000000");

struct setting_row {
  const char* what;
  std::vector<std::string> environment;
  std::string slice;
  std::string out;
};

TEST(environment, settings_change_the_layout_of_the_slice_file_only_as_documented) {
  const std::vector<setting_row> table = {
      {"defaults", {}, point_1 + "\n" + point_2 + "\n", success_output},
      {"CR LF records for files", {"TXR_FMT_TERMINATOR=CRLF"}, point_1 + "\r\n" + point_2 + "\r\n", success_output},
      // A record length of 40 wraps at column 41: longitude and latitude on one record,
      // the difference on the next.
      {"record length 40", {"TXU_FMT_RECL=40"},
       point_1.substr(0, 30) + "\n" + point_1.substr(30) + "\n" + point_2.substr(0, 30) + "\n" + point_2.substr(30) + "\n",
       success_output},
      {"record length 40 without a wrap margin", {"TXU_FMT_RECL=40", "TXU_FMT_NO_WRAP_MARGIN=yes"},
       point_1 + "\n" + point_2 + "\n", success_output},
      {"output held and written in blocks", {"TXU_BUFFERED=true", "TXU_BUFFERING_THRESHOLD=1"},
       point_1 + "\n" + point_2 + "\n", success_output},
  };
  for (const setting_row& row : table) {
    work_dir dir;
    dir.write("model.txt", model);
    const tool_result result = run_tool(dir, {"model.txt", "1000"}, {row.environment});
    EXPECT_EQ(result.status, 0) << row.what;
    EXPECT_EQ(result.out, row.out) << row.what;
    EXPECT_EQ(result.err, "") << row.what;
    EXPECT_EQ(dir.read("deformation.txt"), row.slice) << row.what;
  }
}

TEST(environment, unit_6_redirected_to_a_file_receives_the_messages) {
  const std::vector<std::vector<std::string>> argument_lists = {{"model.txt", "1000"}, {"model.txt"}};
  const std::vector<std::string> messages = {success_output, usage_output};
  const std::vector<int> statuses = {0, 2};
  for (std::size_t i = 0; i < argument_lists.size(); ++i) {
    work_dir dir;
    dir.write("model.txt", model);
    dir.write("messages.txt", "old content that the first record cuts off, longer than any message\n");
    const tool_result result = run_tool(dir, argument_lists[i], {{"TXU6=messages.txt"}});
    EXPECT_EQ(result.status, statuses[i]);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(dir.read("messages.txt"), messages[i]);
  }
}

}  // namespace
}  // namespace defslice::cli
