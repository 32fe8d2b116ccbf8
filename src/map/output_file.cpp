#include "map/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace defslice::map {
namespace {

constexpr const char* onto_the_export = "it is the export being read, which the slice text would overwrite";

// Why the file of `status` cannot take the slice text; empty when it can.
std::string refusal_for(const struct stat& status, const file_identity& input) {
  if (!S_ISREG(status.st_mode)) return "not a regular file: " + file_kind(status.st_mode);
  if (identity_of(status) == input) return onto_the_export;
  return {};
}

std::string cannot_write() { return std::string("cannot write: ") + std::strerror(errno); }

}  // namespace

std::string output_refusal(const std::string& path, const file_identity& input) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};  // made when opened, or its open says why not
  return refusal_for(status, input);
}

std::string standard_output_refusal(const file_identity& input) {
  struct stat status {};
  if (::fstat(STDOUT_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) return {};
  return identity_of(status) == input ? onto_the_export : std::string();
}

int open_output(const std::string& path, const file_identity& input, std::string& refusal) {
  // Opened without truncation and without waiting (a FIFO put in its place since it was
  // looked at has no reader, or is refused below): the file opened is the one checked.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    refusal = cannot_write();
    return -1;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    refusal = cannot_write();
  } else if (refusal = refusal_for(status, input); refusal.empty() && ::ftruncate(fd, 0) != 0) {
    refusal = cannot_write();
  }
  if (refusal.empty()) return fd;
  ::close(fd);
  return -1;
}

}  // namespace defslice::map
