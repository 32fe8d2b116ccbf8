// The output written under a temporary name beside its target and renamed onto it only
// when complete: an existing file of the target's name stays whole until then, and the
// temporary name is removed on every other end (a failure, SIGINT, SIGTERM, SIGHUP).
#pragma once

#include <string>
#include <string_view>

namespace defslice::exporter {

// The default output of a model named `model`: its base name with its extension (from
// its last dot, when not the first byte) replaced by ".nc", in the current directory.
std::string default_output_name(std::string_view model);

class staged_output {
 public:
  staged_output() = default;
  ~staged_output();
  staged_output(const staged_output&) = delete;
  staged_output& operator=(const staged_output&) = delete;

  // Makes a new empty file under a temporary name in the directory of `target`, with
  // the permissions a new file gets, which takes the name: the writer may remove it and
  // make its own file of that name. Empty, or the reason it cannot.
  std::string create(const std::string& target);
  const std::string& temporary() const { return temporary_; }

  // Renames the temporary file onto the target. Empty, or the reason it cannot (the
  // temporary file is then removed).
  std::string commit();
  // Removes the temporary file.
  void discard();

 private:
  std::string target_;
  std::string temporary_;
};

}  // namespace defslice::exporter
