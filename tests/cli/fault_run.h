// Running the built defslice under injected faults: resource limits set in the child,
// or the process driven while it runs (killed at a chosen moment).
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

#include "cli/tool_run.h"

namespace defslice::robustness {

using cli::work_dir;

struct fault_options {
  rlim_t file_size_limit = RLIM_INFINITY;      // RLIMIT_FSIZE, bytes
  rlim_t address_space_limit = RLIM_INFINITY;  // RLIMIT_AS, bytes
  bool ignore_file_size_signal = false;        // SIGXFSZ ignored: a write past the limit fails with EFBIG
};

inline testing::child_options fault_child_options(const work_dir& dir, const std::vector<std::string>& arguments,
                                                  const fault_options& options) {
  testing::child_options child;
  child.arguments = arguments;
  child.directory = dir.path();
  child.umask_value.reset();
  child.input_from_null = true;
  child.file_size_limit = options.file_size_limit;
  child.address_space_limit = options.address_space_limit;
  child.ignore_file_size_signal = options.ignore_file_size_signal;
  return child;
}

// A started tool, with its standard output and error on pipes; wait() collects it.
class started_tool : public testing::child_process {
 public:
  started_tool(const work_dir& dir, const std::vector<std::string>& arguments, const fault_options& options = {})
      : child_process(DEFSLICE_EXE, fault_child_options(dir, arguments, options)) {}
  cli::tool_result wait() { return finish(); }
};

inline cli::tool_result run_with_faults(const work_dir& dir, const std::vector<std::string>& arguments,
                                        const fault_options& options) {
  return testing::run_child(DEFSLICE_EXE, fault_child_options(dir, arguments, options));
}

}  // namespace defslice::robustness
