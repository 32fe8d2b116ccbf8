// Running the built defslice in a fresh temporary directory and collecting what it
// leaves: standard output, standard error, the exit status and the files it wrote.
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/report_checks.h"

namespace defslice::cli {

using testing::is_diagnostic;
using testing::read_file;
using testing::write_file;
using tool_result = testing::child_result;

// The tool runs in the "work" subdirectory; its standard output and error go beside it.
class work_dir : public testing::temporary_directory {
 public:
  work_dir() : temporary_directory("work") {}
};

struct run_options {
  std::vector<std::string> environment;  // NAME=value entries added to the tool's environment
  rlim_t address_space_limit = RLIM_INFINITY;
};

// Runs the tool in `dir` with standard input from /dev/null and standard output and
// error in regular files.
inline tool_result run_tool(const work_dir& dir, const std::vector<std::string>& arguments,
                            const run_options& options = {}) {
  testing::child_options child;
  child.arguments = arguments;
  testing::add_environment(child, options.environment);
  child.directory = dir.path();
  child.umask_value.reset();
  child.input_from_null = true;
  child.output_file = dir.root() + "/stdout";
  child.error_file = dir.root() + "/stderr";
  child.address_space_limit = options.address_space_limit;
  return testing::run_child(DEFSLICE_EXE, child);
}

// Runs `executable` in `dir` with standard input from /dev/null; its standard output and
// error go to regular files `stem`-stdout and `stem`-stderr beside the directory.
inline tool_result run_in_work_dir(const std::string& executable, const work_dir& dir,
                                   const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& environment, const std::string& stem) {
  testing::child_options child;
  child.arguments = arguments;
  testing::add_environment(child, environment);
  child.directory = dir.path();
  child.input_from_null = true;
  child.output_file = dir.root() + "/" + stem + "-stdout";
  child.error_file = dir.root() + "/" + stem + "-stderr";
  return testing::run_child(executable, child);
}

}  // namespace defslice::cli
