// Runs the writer's test driver in a scratch directory of its own, with a chosen
// environment, and collects what a user would see: standard output, standard error,
// the exit status and the files left behind.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/report_checks.h"

namespace defslice::testing {

using run_result = child_result;

struct run_options {
  // When the tests run as root, the driver runs as nobody, so that file permissions
  // apply to it.
  bool unprivileged = false;
  // Largest file size the driver may write (0: no limit); writes past it fail.
  rlim_t file_size_limit = 0;
};

class scratch_directory : public temporary_directory {
 public:
  // Runs the driver with `commands` in this directory. The environment is the test's own
  // without any of the tool's variables, plus `settings` ("NAME=value" each).
  run_result run(const std::vector<std::string>& commands, const std::vector<std::string>& settings = {},
                 const run_options& options = {}) const {
    child_options child;
    child.arguments = commands;
    add_environment(child, settings);
    child.directory = path();
    child.umask_value.reset();
    child.output_file = file(".stdout");
    child.error_file = file(".stderr");
    child.as_unprivileged_user = options.unprivileged && ::geteuid() == 0;
    if (options.file_size_limit > 0) child.file_size_limit = options.file_size_limit;
    return run_child(WRITER_DRIVER, child);
  }
};

}  // namespace defslice::testing
