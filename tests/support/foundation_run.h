// Running the foundation driver: its path, and the options of a run in a directory.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/report_checks.h"

namespace defslice::testing {

inline const std::string driver_path = FOUNDATION_DRIVER;

inline child_options in_directory(const std::string& directory, std::vector<std::string> arguments) {
  child_options options;
  options.directory = directory;
  options.arguments = std::move(arguments);
  return options;
}

}  // namespace defslice::testing
