#include "textio/units/units.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "textio/message_numbers.h"

// The opening of a file by name without the reports: the name resolved into a path,
// the file opened and its descriptor's marks set. The reporting shell around it
// (open_unit) is in units.cpp.

namespace defslice {
namespace {

int open_failure_message(int error) {
  switch (error) {
    case ENOENT: return messages::file_not_found;
    case EACCES:
    case EROFS: return messages::permission_denied;
    case EEXIST: return messages::cannot_overwrite;
    case ENOTDIR:
    case ENAMETOOLONG: return messages::file_name_error;
    case ENXIO: return messages::no_such_device;
    default: return messages::open_failure;
  }
}

bool is_terminal_pipe_or_socket(int fd, const struct stat& status) {
  return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || isatty(fd);
}

}  // namespace

int connect_by_name(unit_connection& connection, const char* name, std::size_t length, open_status status) {
  if (int message = resolve_file_name(name, length, connection.path, connection.path_length); message != 0) {
    return message;
  }
  connection.has_path = true;

  const int create = status == open_status::old ? 0 : O_CREAT;
  // An existing file is opened for reading and writing, and for reading only when that
  // is refused. A FIFO to be read is opened for reading only from the start: opened for
  // writing too, the connection would be a writer of its own FIFO, and a read would wait
  // forever instead of meeting the end of the file once the real writer has gone.
  struct stat name_status;
  const bool fifo_to_read =
      status == open_status::old && ::stat(connection.path, &name_status) == 0 && S_ISFIFO(name_status.st_mode);
  int fd = fifo_to_read ? -1 : ::open(connection.path, O_RDWR | create | O_CLOEXEC, 0666);
  if (fifo_to_read || (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))) {
    fd = ::open(connection.path, O_RDONLY | create | O_CLOEXEC, 0666);
    if (fd >= 0) connection.read_only = true;
  }
  if (fd < 0) {
    connection.system_error = errno;
    return open_failure_message(errno);
  }
  connection.fd = fd;

  struct stat file_status;
  if (::fstat(fd, &file_status) != 0) {
    if (errno != EOPNOTSUPP) {
      connection.system_error = errno;
      return messages::cannot_stat;
    }
  } else {
    connection.cut_after_first_write = !is_terminal_pipe_or_socket(fd, file_status);
  }

  if (status == open_status::replace) {
    if (::access(connection.path, W_OK) != 0 && errno == EACCES) return messages::write_error;
    connection.cut_after_first_write = false;
    off_t offset = ::lseek(fd, 0, SEEK_CUR);
    if (::ftruncate(fd, offset < 0 ? 0 : offset) != 0 && errno != EINVAL) {
      connection.system_error = errno;
      return messages::write_error;
    }
  }
  return 0;
}

int resolve_file_name(const char* name, std::size_t length, char* path, std::size_t& path_length) {
  std::size_t first = 0;
  while (first < length && name[first] == ' ') ++first;
  std::size_t last = length;
  while (last > first && (name[last - 1] == ' ' || name[last - 1] == '\0')) --last;
  if (first == last) return messages::file_name_error;
  const char* rest = name + first;
  std::size_t rest_length = last - first;

  // "~/" stands for HOME (or for nothing when HOME is unset or empty).
  const char* home = "";
  std::size_t home_length = 0;
  if (rest_length >= 2 && rest[0] == '~' && rest[1] == '/') {
    const char* value = std::getenv("HOME");
    if (value != nullptr) {
      home = value;
      home_length = std::strlen(value);
    }
    ++rest;
    --rest_length;
  }

  const bool absolute = home_length > 0 ? home[0] == '/' : rest[0] == '/';
  std::size_t used = 0;
  if (!absolute) {
    char directory[max_path_length];
    if (::getcwd(directory, sizeof directory) == nullptr) return messages::no_working_directory;
    std::size_t begin = 0;
    std::size_t end = std::strlen(directory);
    while (begin < end && directory[begin] == ' ') ++begin;
    while (end > begin && directory[end - 1] == ' ') --end;
    used = end - begin;
    std::memcpy(path, directory + begin, used);
    if (used == 0 || path[used - 1] != '/') path[used++] = '/';
  }
  if (used + home_length + rest_length > max_path_length) return messages::file_name_error;
  std::memcpy(path + used, home, home_length);
  used += home_length;
  std::memcpy(path + used, rest, rest_length);
  used += rest_length;
  path[used] = '\0';
  path_length = used;
  return 0;
}

}  // namespace defslice
