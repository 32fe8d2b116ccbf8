// The default output name, and the temporary file beside the target that becomes the
// target only when complete.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "export/staged_output.h"
#include "support/temp_dir.h"

namespace defslice::exporter {
namespace {

using testing::names_in;

TEST(staged_output, default_name_is_the_base_name_with_nc) {
  const std::pair<const char*, const char*> cases[] = {
      {"model.txt", "model.nc"},
      {"data/model.txt", "model.nc"},
      {"/srv/models/itrf.2020.def", "itrf.2020.nc"},  // the last extension only
      {"model", "model.nc"},
      {".model", ".model.nc"},      // a leading dot is not an extension
      {"dir.d/model", "model.nc"},  // a dot in the folder is not the file's extension
      {"models/", "models.nc"},
      {"/", "model.nc"},
      {"..", "model.nc"},
  };
  for (const auto& [model, output] : cases) EXPECT_EQ(default_output_name(model), output) << model;
}

TEST(staged_output, the_target_appears_only_at_commit_and_nothing_else_stays) {
  testing::temporary_directory dir;
  const std::string target = dir.file("out.nc");
  dir.write("out.nc", "old and whole");
  {
    staged_output staged;
    ASSERT_EQ(staged.create(target), "");
    EXPECT_EQ(staged.temporary().rfind(dir.file(".out.nc.part-"), 0), 0u) << staged.temporary();
    testing::write_file(staged.temporary(), "new");
    EXPECT_EQ(dir.read("out.nc"), "old and whole");
    // Dropped without a commit (a failure): the target as it was, no temporary file.
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.nc"});
  EXPECT_EQ(dir.read("out.nc"), "old and whole");

  staged_output staged;
  ASSERT_EQ(staged.create(target), "");
  struct stat status {};
  ASSERT_EQ(::stat(staged.temporary().c_str(), &status), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
  testing::write_file(staged.temporary(), "new");
  EXPECT_EQ(staged.commit(), "");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.nc"});
  EXPECT_EQ(dir.read("out.nc"), "new");
}

TEST(staged_output, a_missing_directory_is_refused_with_its_reason) {
  testing::temporary_directory dir;
  staged_output staged;
  const std::string why = staged.create(dir.file("no-such-folder/out.nc"));
  EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;
  EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(staged_output, the_temporary_name_fits_the_longest_name_of_its_directory) {
  const std::string long_name = std::string(253, 'x');
  struct pattern_case {
    std::string target;
    std::size_t name_max;
    std::string pattern;
  };
  const pattern_case cases[] = {
      {"out.nc", 255, ".out.nc.part-XXXXXX"},
      {"d/out.nc", 255, "d/.out.nc.part-XXXXXX"},
      {"/out.nc", 255, "/.out.nc.part-XXXXXX"},
      // Cut to 20 bytes, 7 of them the base's; the directory is not counted.
      {"abcdefghij", 20, ".abcdefg.part-XXXXXX"},
      {"dir/abcdefghij", 20, "dir/.abcdefg.part-XXXXXX"},
      {"abcdefg", 20, ".abcdefg.part-XXXXXX"},
      // Never in the middle of a character: e-acute is 0xC3 0xA9.
      {"abcdef\xC3\xA9z", 20, ".abcdef.part-XXXXXX"},
      {"abcde\xC3\xA9z", 20, ".abcde\xC3\xA9.part-XXXXXX"},
      {long_name, 255, "." + std::string(242, 'x') + ".part-XXXXXX"},
  };
  for (const pattern_case& c : cases) EXPECT_EQ(temporary_pattern(c.target, c.name_max), c.pattern) << c.target;

  testing::temporary_directory dir;
  staged_output staged;
  ASSERT_EQ(staged.create(dir.file(long_name)), "");
  EXPECT_EQ(staged.temporary().rfind(dir.file("." + std::string(242, 'x') + ".part-"), 0), 0u);
  EXPECT_EQ(staged.commit(), "");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{long_name});
}

TEST(staged_output, a_target_that_became_the_input_or_a_fifo_is_not_replaced_at_commit) {
  struct commit_case {
    const char* name;
    bool fifo;  // the target made a FIFO after create; else a link to the input
    const char* says;
  };
  const commit_case cases[] = {
      {"a FIFO", true, "it is a FIFO, not a regular file"},
      {"a symbolic link to the input", false, "it is the model file being exported"},
  };
  for (const commit_case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::temporary_directory dir;
    dir.write("model.txt", "the model");
    staged_output staged;
    ASSERT_EQ(staged.create(dir.file("out.nc"), identity_of(dir.file("model.txt"))), "");
    testing::write_file(staged.temporary(), "new");
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(dir.file("out.nc").c_str(), 0666), 0);
    } else {
      ASSERT_EQ(::symlink("model.txt", dir.file("out.nc").c_str()), 0);
    }
    EXPECT_EQ(staged.commit(), c.says);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"model.txt", "out.nc"}));
    struct stat status {};
    ASSERT_EQ(::lstat(dir.file("out.nc").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & S_IFMT, c.fifo ? S_IFIFO : S_IFLNK);
    EXPECT_EQ(dir.read("model.txt"), "the model");
  }
}

}  // namespace
}  // namespace defslice::exporter
