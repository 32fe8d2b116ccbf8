// What the exporter does with a model it cannot read, an output it cannot write and
// options it cannot take: one clear line, a status, and never a half-written output or a
// temporary file left behind.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "export/export_run.h"
#include "info/info_run.h"

namespace defslice::export_test {
namespace {

using testing::names_in;

// Runs the exporter as a child process on inputs it must refuse, and compares its status, its
// error text and the names left in the directory. Faults in a model are measured against what the
// info tool's --check says of the same file, so the two programs have to agree on status and
// wording. Bad options must give status 2, while an unwritable output or an empty model gives 1.
// Where an older output is planted beforehand, its content is read back to show that a failed run
// did not touch it.
std::string example_model() { return testing::read_file(std::string(DEFSLICE_EXAMPLES) + "/model.txt"); }

// The example model with the text `from` (first found after byte `after`) replaced.
std::string damaged(const std::string& from, const std::string& to, std::size_t after = 0) {
  std::string text = example_model();
  const std::size_t at = text.find(from, after);
  // A text that is not found gives the model back undamaged; the ASSERT_NE on the check's status
  // then stops the test, so a stale pattern cannot pass unnoticed.
  if (at == std::string::npos) return text;
  return text.replace(at, from.size(), to);
}

// Trailing newlines go first, otherwise the text after the last newline would be empty. "a\nb\n"
// gives "b", a text without a newline comes back whole, and an empty one stays empty.
std::string last_line(const std::string& text) {
  std::string line = text;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  const std::size_t start = line.rfind('\n');
  return start == std::string::npos ? line : line.substr(start + 1);
}

TEST(export_faults, a_model_that_cannot_be_read_ends_as_check_reports_it) {
  struct model_case {
    const char* name;
    std::string text;  // empty: no model file at all
  };
  const std::string model = example_model();
  std::string early_and_late = damaged("-45.9681", "-45.9z81");
  // Cutting just after the last space drops the final value and its newline, so 1.2.3 becomes the
  // last value of the last point while the earlier fault stays in place.
  early_and_late = early_and_late.substr(0, early_and_late.rfind(' ') + 1) + "1.2.3\n";
  const model_case cases[] = {
      {"missing file", ""},
      {"a bad header value", damaged("46 72", "4x 72")},
      {"a bad time-table field", damaged(" 4.50", " 4.5x")},
      {"a bad grid value", damaged("-45.9681", "-45.9z81")},
      {"a bad value in the last point", model.substr(0, model.rfind(' ') + 1) + "1.2.3\n"},
      {"a model cut short", model.substr(0, model.size() / 2)},
      {"a model cut short late", model.substr(0, model.size() * 7 / 8)},
      {"a header cut short", "15 90.0 0.0\n"},
      // Read in two parts, the first part's fault is the one shown, though the second
      // reader may meet its own first.
      {"bad values early and late", early_and_late},
  };
  for (const model_case& c : cases) {
    // Read in one part, and in two (chunks of one row of the 46 rows).
    for (const bool two_parts : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (two_parts ? ", two parts" : ""));
      // A new directory for each run keeps the count of names below exact.
      work_dir dir;
      dir.write("out.nc", "an older export");
      if (!c.text.empty()) dir.write("model.txt", c.text);
      // The check runs in the same directory with the same relative name, so both programs name
      // the model alike and their lines can be compared as they are.
      const tool_result check = info_test::run_info(dir, {"--check", "model.txt"});
      ASSERT_NE(check.exit_code(), 0);
      std::vector<std::string> arguments{"-o", "out.nc", "model.txt"};
      if (two_parts) arguments.insert(arguments.begin(), {"--chunk-rows", "1"});
      const tool_result exported = run_export(dir, arguments);
      EXPECT_EQ(exported.exit_code(), check.exit_code());
      // The check may print more before its verdict; the exporter must print that last line and
      // nothing else.
      EXPECT_EQ(exported.error, last_line(check.output) + "\n");
      EXPECT_EQ(exported.output, "");
      // The older output stays whole and no temporary file is left.
      EXPECT_EQ(dir.read("out.nc"), "an older export");
      // One name is out.nc alone, for the case without a model; two are out.nc and model.txt.
      EXPECT_EQ(names_in(dir.path()).size(), c.text.empty() ? 1u : 2u);
    }
  }
}

TEST(export_faults, bad_options_are_usage_errors) {
  work_dir dir;
  // A readable model is needed even here: that level 16 is too high shows only against the 15
  // levels of this model.
  dir.write("model.txt", example_model());
  struct option_case {
    std::vector<std::string> arguments;
    const char* says;
  };
  const option_case cases[] = {
      {{}, "MODEL_FILE is required"},
      {{"--deflate", "10", "model.txt"}, "--deflate"},
      {{"--deflate", "-1", "model.txt"}, "--deflate"},
      {{"--deflate", "x", "model.txt"}, "--deflate"},
      {{"--variables", "change,speed", "model.txt"}, "\"speed\" is neither change nor value"},
      {{"--variables", "", "model.txt"}, "\"\" is neither change nor value"},
      {{"--levels", "0", "model.txt"}, "--levels: \"0\" is not a level number"},
      {{"--levels", "3-1", "model.txt"}, "--levels: the range \"3-1\" runs backwards"},
      {{"--levels", "16", "model.txt"}, "--levels: level 16 is beyond the model's 15 levels"},
      {{"--output", "", "model.txt"}, "--output is empty"},
      {{"--colour", "model.txt"}, "--colour"},
      {{"model.txt", "other.txt"}, "other.txt"},
      {{" "}, "MODEL_FILE is blank"},
  };
  for (const option_case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const tool_result result = run_export(dir, c.arguments);
    EXPECT_EQ(result.exit_code(), 2);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(result.error.rfind("defslice-export: ", 0), 0u) << result.error;
    EXPECT_NE(result.error.find(c.says), std::string::npos) << result.error;
    EXPECT_EQ(std::count(result.error.begin(), result.error.end(), '\n'), 1) << result.error;
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"model.txt"});
  }
  const tool_result help = run_export(dir, {"--help"});
  EXPECT_EQ(help.exit_code(), 0);
  EXPECT_NE(help.output.find("--levels"), std::string::npos);
}

TEST(export_faults, an_output_that_cannot_be_written_leaves_nothing_behind) {
  work_dir dir;
  dir.write("model.txt", example_model());
  ::mkdir(dir.file("folder").c_str(), 0777);
  ::mkdir(dir.file("locked").c_str(), 0555);
  struct output_case {
    const char* name;
    std::vector<std::string> arguments;
    // Mode 0555 does not stop a superuser from creating files, so the locked case needs an
    // unprivileged child to be refused even when the tests run as root.
    bool as_nobody;
    const char* says;
  };
  const output_case cases[] = {
      {"missing directory",
       {"-o", "no-such/out.nc", "model.txt"},
       false,
       "defslice-export: cannot write no-such/out.nc: cannot create a file in no-such: No such file or directory\n"},
      {"unwritable directory",
       {"-o", "locked/out.nc", "model.txt"},
       true,
       "defslice-export: cannot write locked/out.nc: cannot create a file in locked: Permission denied\n"},
      {"a directory as the output",
       {"-o", "folder", "model.txt"},
       false,
       "defslice-export: cannot write folder: it is a directory\n"},
  };
  for (const output_case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::child_options child;
    child.arguments = c.arguments;
    child.directory = dir.path();
    child.input_from_null = true;
    child.as_unprivileged_user = c.as_nobody;
    const tool_result result = testing::run_child(DEFSLICE_EXPORT_EXE, child);
    EXPECT_EQ(result.exit_code(), 1);
    EXPECT_EQ(result.error, c.says);
    // The exact list also shows that no-such was not created on the way.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder", "locked", "model.txt"}));
    EXPECT_TRUE(names_in(dir.file("folder")).empty());
    EXPECT_TRUE(names_in(dir.file("locked")).empty());
  }
}

TEST(export_faults, a_full_disk_keeps_the_older_output_whole) {
  // A file-size limit makes every write past it fail (EFBIG), as a full disk does.
  work_dir dir;
  // Undeflated, one level of one variable takes 90 x 180 x 4 = 64800 bytes, so two levels of
  // change and value hold 259200, beyond the largest limit below.
  ASSERT_EQ(run_program(DEFSLICE_MAKE_MODEL_EXE, dir, {"--nlat", "90", "--nlon", "180", "-o", "model.txt"}).exit_code(),
            0);
  dir.write("model.nc", "an older export");
  // The limits stop the writing at the first byte, early on, and after much data has gone out. The
  // directory is shared, so each run must leave it as the next expects it.
  for (const rlim_t limit : {rlim_t{0}, rlim_t{4096}, rlim_t{200000}}) {
    SCOPED_TRACE(limit);
    testing::child_options child;
    child.arguments = {"--deflate", "0", "model.txt"};
    child.directory = dir.path();
    child.input_from_null = true;
    child.file_size_limit = limit;
    const tool_result result = testing::run_child(DEFSLICE_EXPORT_EXE, child);
    // Passing the limit also raises SIGXFSZ, whose default action kills the process; an ordinary
    // status 1 needs the failed write to be reported as an error instead.
    EXPECT_EQ(result.exit_code(), 1);
    EXPECT_EQ(result.error.rfind("defslice-export: cannot write model.nc: ", 0), 0u) << result.error;
    EXPECT_EQ(std::count(result.error.begin(), result.error.end(), '\n'), 1) << result.error;
    EXPECT_EQ(dir.read("model.nc"), "an older export");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"model.nc", "model.txt"}));
  }
}

TEST(export_faults, a_model_without_levels_or_points_gives_nothing_to_export) {
  work_dir dir;
  // In these headers the first word is ntimes and the last two are nlat and nlon. With no levels,
  // a blank line stands where the time table would be.
  const std::pair<const char*, const char*> cases[] = {
      {"0 10 0 0 0 1 1 2 2\n\n",
       "defslice-export: model.txt: the model has no time levels (ntimes 0): nothing to export\n"},
      {"2 10 0 0 0 1 1 0 5\n  0.00  1.00\n",
       "defslice-export: model.txt: the model has no grid points (nlat 0, nlon 5): nothing to export\n"},
  };
  for (const auto& [model, says] : cases) {
    dir.write("model.txt", model);
    const tool_result result = run_export(dir, {"model.txt"});
    // The status is 1, not the 2 of a usage error: the options are fine and the model has nothing
    // to give.
    EXPECT_EQ(result.exit_code(), 1);
    EXPECT_EQ(result.error, says);
    EXPECT_FALSE(dir.exists("model.nc"));
  }
}

}  // namespace
}  // namespace defslice::export_test
