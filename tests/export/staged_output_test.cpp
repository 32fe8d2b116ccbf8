// The default output name, and the temporary file beside the target that becomes the
// target only when complete.
#include <dirent.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace defslice::exporter
