// The outputs the exporter refuses before it reads the model: the model itself under any
// name, a directory, a device, a FIFO. Each refusal is one line and status 1, and leaves
// the model, the refused file and the directory as they were. Names of any legal length
// are written, and a name with a control byte keeps each message on one line.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "export/export_run.h"

namespace defslice::export_test {
namespace {

using testing::names_in;

std::string example_model() { return testing::read_file(std::string(DEFSLICE_EXAMPLES) + "/model.txt"); }

// The type bits of what `path` names itself (a link is not followed); 0 when nothing.
mode_t file_type(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

constexpr const char* refusal = "defslice-export: cannot write ";

TEST(export_outputs, an_output_that_is_the_model_or_not_a_regular_file_is_refused_before_reading) {
  struct output_case {
    const char* name;
    std::function<void(const work_dir&)> prepare;  // beside model.txt (the example model)
    std::vector<std::string> arguments;
    std::string says;                                  // after "defslice-export: cannot write "
    std::vector<std::string> names;                    // the directory afterwards
    std::vector<std::pair<const char*, mode_t>> kept;  // names that keep their type
  };
  const auto nothing = [](const work_dir&) {};
  const output_case cases[] = {
      {"the default output is the model",
       [](const work_dir& dir) { ::rename(dir.file("model.txt").c_str(), dir.file("m.nc").c_str()); },
       {"m.nc"},
       "m.nc: it is the model file being exported",
       {"m.nc"},
       {}},
      {"-o the model",
       nothing,
       {"-o", "model.txt", "model.txt"},
       "model.txt: it is the model file being exported",
       {"model.txt"},
       {}},
      // The model's name as the model reader takes it: outer blanks dropped.
      {"-o the model named with blanks",
       nothing,
       {"-o", "model.txt", " model.txt  "},
       "model.txt: it is the model file being exported",
       {"model.txt"},
       {}},
      {"-o a symbolic link to the model",
       [](const work_dir& dir) { ASSERT_EQ(::symlink("model.txt", dir.file("link.txt").c_str()), 0); },
       {"-o", "link.txt", "model.txt"},
       "link.txt: it is the model file being exported",
       {"link.txt", "model.txt"},
       {{"link.txt", S_IFLNK}}},
      {"-o a hard link to the model",
       [](const work_dir& dir) { ASSERT_EQ(::link(dir.file("model.txt").c_str(), dir.file("hard.txt").c_str()), 0); },
       {"-o", "hard.txt", "model.txt"},
       "hard.txt: it is the model file being exported",
       {"hard.txt", "model.txt"},
       {{"hard.txt", S_IFREG}}},
      {"-o a FIFO",
       [](const work_dir& dir) { ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0666), 0); },
       {"-o", "pipe", "model.txt"},
       "pipe: it is a FIFO, not a regular file",
       {"model.txt", "pipe"},
       {{"pipe", S_IFIFO}}},
      {"-o .", nothing, {"-o", ".", "model.txt"}, ".: it is a directory", {"model.txt"}, {}},
      {"-o a directory",
       [](const work_dir& dir) { ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0777), 0); },
       {"-o", "folder", "model.txt"},
       "folder: it is a directory",
       {"folder", "model.txt"},
       {{"folder", S_IFDIR}}},
      {"-o a directory/",
       [](const work_dir& dir) { ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0777), 0); },
       {"-o", "folder/", "model.txt"},
       "folder/: it is a directory",
       {"folder", "model.txt"},
       {{"folder", S_IFDIR}}},
      // The output is refused before the model is opened: its own fault is not met.
      {"-o a directory, the model missing",
       [](const work_dir& dir) { ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0777), 0); },
       {"-o", "folder", "missing.txt"},
       "folder: it is a directory",
       {"folder", "model.txt"},
       {}},
      // A control byte in the name: the line stays one line.
      {"-o a directory with a line feed in its name",
       [](const work_dir& dir) { ASSERT_EQ(::mkdir(dir.file("new\nline").c_str(), 0777), 0); },
       {"-o", "new\nline", "model.txt"},
       "\"new\\x0Aline\": it is a directory",
       {"model.txt", "new\nline"},
       {}},
      {"-o in a missing directory with a line feed in its name",
       nothing,
       {"-o", "no\nwhere/out.nc", "model.txt"},
       "\"no\\x0Awhere/out.nc\": cannot create a file in \"no\\x0Awhere\": No such file or directory",
       {"model.txt"},
       {}},
  };
  const std::string model = example_model();
  for (const output_case& c : cases) {
    SCOPED_TRACE(c.name);
    work_dir dir;
    dir.write("model.txt", model);
    c.prepare(dir);
    const std::string model_name = dir.exists("model.txt") ? "model.txt" : "m.nc";
    const tool_result result = run_export(dir, c.arguments);
    EXPECT_EQ(result.exit_code(), 1);
    EXPECT_EQ(result.error, refusal + c.says + "\n");
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(dir.read(model_name), model);
    EXPECT_EQ(file_type(dir.file(model_name)), S_IFREG);
    // Nothing new: no temporary file, no export.
    EXPECT_EQ(names_in(dir.path()), c.names);
    for (const auto& [name, type] : c.kept) EXPECT_EQ(file_type(dir.file(name)), type) << name;
    EXPECT_TRUE(names_in(dir.file("folder")).empty());
  }
}

TEST(export_outputs, a_character_device_stays_a_device) {
  work_dir dir;
  // /dev/full's numbers; making a node needs the privilege to.
  if (::mknod(dir.file("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "cannot make a device node here (needs root)";
  }
  dir.write("model.txt", example_model());
  const tool_result result = run_export(dir, {"-o", "full", "model.txt"});
  EXPECT_EQ(result.exit_code(), 1);
  EXPECT_EQ(result.error, std::string(refusal) + "full: it is a character device, not a regular file\n");
  EXPECT_EQ(file_type(dir.file("full")), S_IFCHR);
  EXPECT_EQ(dir.read("model.txt"), example_model());
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"full", "model.txt"}));
}

TEST(export_outputs, names_of_every_legal_length_are_written) {
  work_dir dir;
  dir.write("model.txt", example_model());
  const long name_max = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
  ASSERT_GE(name_max, 255);
  // 253 and 255 bytes ("x...x.nc"), and 255 bytes of two-byte characters and one "a".
  std::string accented;
  for (int k = 0; k < 127; ++k) accented += "\xC3\xA9";
  for (const std::string& name : {std::string(250, 'x') + ".nc", std::string(252, 'y') + ".nc", accented + "a"}) {
    SCOPED_TRACE(name.size());
    const tool_result result = run_export(dir, {"--levels", "1", "-o", name, "model.txt"});
    EXPECT_EQ(result.exit_code(), 0) << result.error;
    EXPECT_EQ(result.output, "defslice-export: 1 level of 46 x 72 points written to " + name + "\n");
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"model.txt", name}));
    EXPECT_EQ(dir.read(name).substr(1, 3), "HDF");
    ::unlink(dir.file(name).c_str());
  }
}

TEST(export_outputs, a_name_with_a_control_byte_is_shown_quoted_on_one_line) {
  work_dir dir;
  const std::string model = example_model();
  dir.write("model.txt", model);
  const tool_result written = run_export(dir, {"--levels", "2", "-o", "new\nline.nc", "model.txt"});
  EXPECT_EQ(written.exit_code(), 0) << written.error;
  EXPECT_EQ(written.output, "defslice-export: 1 level of 46 x 72 points written to \"new\\x0Aline.nc\"\n");
  EXPECT_TRUE(dir.exists("new\nline.nc"));

  // The model's name in the exporter's own lines.
  dir.write("empty\tmodel.txt", "0 10 0 0 0 1 1 2 2\n\n");
  const tool_result empty = run_export(dir, {"empty\tmodel.txt"});
  EXPECT_EQ(empty.exit_code(), 1);
  EXPECT_EQ(empty.error,
            "defslice-export: \"empty\\tmodel.txt\": the model has no time levels (ntimes 0): nothing to export\n");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"empty\tmodel.txt", "model.txt", "new\nline.nc"}));
}

}  // namespace
}  // namespace defslice::export_test
