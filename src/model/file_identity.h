// Which file a name or a descriptor stands for, and what kind of file it is: the checks
// that keep a program from writing onto its own input or replacing a device.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace defslice {

// A file as the system knows it, whatever its names and links.
struct file_identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const file_identity&) const = default;
};

inline file_identity identity_of(const struct stat& status) { return {status.st_dev, status.st_ino}; }

// The identity of the file that `path` names, symbolic links followed; none when no file
// can be found by that name.
std::optional<file_identity> identity_of(const std::string& path);

// What a file of mode `mode` is, for a message: "a regular file", "a directory", "a FIFO",
// "a character device", "a block device", "a socket".
std::string file_kind(mode_t mode);

}  // namespace defslice
