// Running defslice-info and defslice on the same model file, and model files written
// out by hand for them.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "cli/tool_run.h"

namespace defslice::info_test {

using cli::tool_result;
using cli::work_dir;

// Runs defslice-info in `dir` with the arguments.
inline tool_result run_info(const work_dir& dir, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment = {}) {
  return cli::run_in_work_dir(DEFSLICE_INFO_EXE, dir, arguments, environment, "info");
}

// defslice-info --json with `options` on model.txt in `dir`, its output parsed.
inline nlohmann::json info_json(const work_dir& dir, const std::vector<std::string>& options, int* status = nullptr) {
  std::vector<std::string> arguments = options;
  arguments.push_back("--json");
  arguments.push_back("model.txt");
  const tool_result result = run_info(dir, arguments);
  if (status != nullptr) *status = result.exit_code();
  EXPECT_EQ(result.error, "");
  return nlohmann::json::parse(result.output);
}

// A model text: the header line, the time table in 6-column fields (ten per record),
// then the grid records.
inline std::string model_text(const std::string& header, const std::vector<std::string>& fields,
                              const std::vector<std::string>& grid) {
  std::string text = header + "\n";
  std::string record;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    record += std::string(6 - std::min<std::size_t>(6, fields[i].size()), ' ') + fields[i];
    if (i % 10 == 9 || i + 1 == fields.size()) {
      text += record + "\n";
      record.clear();
    }
  }
  if (fields.empty()) text += "\n";
  for (const std::string& line : grid) text += line + "\n";
  return text;
}

}  // namespace defslice::info_test
