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

  // Replacing a file, ext4 writes the whole new file out when it is renamed onto it (as
  // for any file renamed over another), which took a fifth of an export of 226 MB. Called
  // as the writer goes on, this starts that writing out for what is written so far, so
  // that it overlaps the rest of the work; nothing when no file is to be replaced.
  void write_out();

  // Renames the temporary file onto the target. Empty, or the reason it cannot (the
  // temporary file is then removed).
  std::string commit();
  // Removes the temporary file.
  void discard();

 private:
  void stop_writing_out();

  std::string target_;
  std::string temporary_;
  bool replacing_ = false;
  int written_ = -1;  // the temporary file, open for write_out
};

}  // namespace defslice::exporter
