// The output written under a temporary name beside its target and renamed onto it only
// when complete: an existing file of the target's name stays whole until then, and the
// temporary name is removed on every other end (a failure, SIGINT, SIGTERM, SIGHUP).
// A target that is the model being read, or anything but a regular file, is never
// replaced.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/file_identity.h"

namespace defslice::exporter {

// Why `target` may not be replaced by the export of the file `input`: it is that file
// (under any name), a directory, or another file that is not a regular one (a device, a
// FIFO, a socket). Empty when it may (it is a regular file or there is none).
std::string target_refusal(const std::string& target, const std::optional<file_identity>& input);

// The mkstemp pattern of the temporary file for `target`, in the same directory: its
// base name with a dot before it and ".part-XXXXXX" after it, the base cut (never in
// the middle of a UTF-8 character) so that the name takes at most `name_max` bytes.
std::string temporary_pattern(const std::string& target, std::size_t name_max);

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
  // make its own file of that name. Empty, or the reason it cannot (target_refusal's
  // first, for the file `input` that is exported).
  std::string create(const std::string& target, const std::optional<file_identity>& input = std::nullopt);
  const std::string& temporary() const { return temporary_; }

  // Replacing a file, ext4 writes the whole new file out when it is renamed onto it (as
  // for any file renamed over another), which took a fifth of an export of 226 MB. Called
  // as the writer goes on, this starts that writing out for what is written so far, so
  // that it overlaps the rest of the work; nothing when no file is to be replaced.
  void write_out();

  // Renames the temporary file onto the target, checked again just before with
  // target_refusal (the target may have changed since create). Empty, or the reason it
  // cannot (the temporary file is then removed).
  std::string commit();
  // Removes the temporary file.
  void discard();

 private:
  void stop_writing_out();

  std::string target_;
  std::optional<file_identity> input_;
  std::string temporary_;
  bool replacing_ = false;
  int written_ = -1;  // the temporary file, open for write_out
};

}  // namespace defslice::exporter
