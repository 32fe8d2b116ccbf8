/*
 * Finds the device and inode behind a path, and words a mode's file type for messages.
 */
#include "model/file_identity.h"

namespace defslice {

std::optional<file_identity> identity_of(const std::string& path) {
  struct stat status;
  // An empty path and a failed stat give the same empty result; the reason is not passed on.
  if (path.empty() || ::stat(path.c_str(), &status) != 0) return std::nullopt;
  return identity_of(status);
}

std::string file_kind(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

}  // namespace defslice
