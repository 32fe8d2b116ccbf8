#include "textio/units/units.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "textio/run/diagnostics.h"
#include "textio/write/record_writer.h"
#include "textio/units/settings.h"
#include "textio/units/unit_table.h"

namespace defslice {
namespace {

int open_failure_message(int error) {
  switch (error) {
    case ENOENT: return 29;
    case EACCES:
    case EROFS: return 9;
    case EEXIST: return 10;
    case ENOTDIR:
    case ENAMETOOLONG: return 43;
    case ENXIO: return 42;
    default: return 30;
  }
}

bool is_terminal_pipe_or_socket(int fd, const struct stat& status) {
  return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || isatty(fd);
}

// connect_by_name with its reports and the connection settings: the common part of
// open_unit and of the redirection of unit 6.
void open_by_name(unit_connection& connection, const char* name, std::size_t length, open_status status) {
  if (int message = connect_by_name(connection, name, length, status); message != 0) {
    report_unit_condition(message, connection);
  }
  apply_connection_settings(connection, true);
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
      return 108;
    }
  } else {
    connection.cut_after_first_write = !is_terminal_pipe_or_socket(fd, file_status);
  }

  if (status == open_status::replace) {
    if (::access(connection.path, W_OK) != 0 && errno == EACCES) return 38;
    connection.cut_after_first_write = false;
    off_t offset = ::lseek(fd, 0, SEEK_CUR);
    if (::ftruncate(fd, offset < 0 ? 0 : offset) != 0 && errno != EINVAL) {
      connection.system_error = errno;
      return 38;
    }
  }
  return 0;
}

int resolve_file_name(const char* name, std::size_t length, char* path, std::size_t& path_length) {
  std::size_t first = 0;
  while (first < length && name[first] == ' ') ++first;
  std::size_t last = length;
  while (last > first && (name[last - 1] == ' ' || name[last - 1] == '\0')) --last;
  if (first == last) return 43;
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
    if (::getcwd(directory, sizeof directory) == nullptr) return 121;
    std::size_t begin = 0;
    std::size_t end = std::strlen(directory);
    while (begin < end && directory[begin] == ' ') ++begin;
    while (end > begin && directory[end - 1] == ' ') --end;
    used = end - begin;
    std::memcpy(path, directory + begin, used);
    if (used == 0 || path[used - 1] != '/') path[used++] = '/';
  }
  if (used + home_length + rest_length > max_path_length) return 43;
  std::memcpy(path + used, home, home_length);
  used += home_length;
  std::memcpy(path + used, rest, rest_length);
  used += rest_length;
  path[used] = '\0';
  path_length = used;
  return 0;
}

void refuse_file_name(int unit, const char* name) {
  char shown[max_path_length + 1] = {};
  if (name != nullptr) std::strncpy(shown, name, max_path_length);
  report_condition(43, {message_value::of(unit), message_value::of(shown)});
  end_run(43);
}

unit_connection& open_unit(int unit, const text_buffer& name, open_status status) {
  unit_connection& connection = enter_unit(unit);
  open_by_name(connection, name.data(), name.size(), status);
  return connection;
}

void close_unit(int unit) {
  unit_connection* connection = find_unit(unit);
  if (connection == nullptr) return;
  if (int error = write_out_held_output(*connection); error != 0) {
    connection->system_error = error;
    report_unit_condition(38, *connection);
  }
  // The connection lets go of its descriptor before closing it, so that neither the
  // exit sequence after a failed close nor a signal's report arriving just after the
  // close closes it a second time (and fails, or closes a descriptor opened since).
  const int fd = connection->fd;
  connection->fd = -1;
  if (fd > 2 && ::close(fd) != 0) {
    connection->system_error = errno;
    report_unit_condition(28, *connection);
  }
  release_unit(*connection);
}

unit_connection& connect_standard_output() {
  unit_connection* found = find_unit(standard_output_unit);
  unit_connection& connection = found != nullptr ? *found : enter_unit(standard_output_unit);
  if (connection.fd >= 0) return connection;
  const run_settings& settings = current_run_settings();
  if (settings.unit6_redirected) {
    const char* name = settings.unit6_name != nullptr ? settings.unit6_name : "";
    open_by_name(connection, name, std::strlen(name), open_status::keep);
    return connection;
  }
  connection.fd = 1;
  char* terminal = ::isatty(1) ? ::ttyname(1) : nullptr;
  if (terminal != nullptr && std::strlen(terminal) <= max_path_length) {
    connection.path_length = std::strlen(terminal);
    std::memcpy(connection.path, terminal, connection.path_length + 1);
  } else {
    char pid[24];
    int digits = 0;
    for (long value = ::getpid(); value > 0 || digits == 0; value /= 10) pid[digits++] = char('0' + value % 10);
    std::size_t used = 0;
    auto append = [&](const char* text, std::size_t n) {
      std::memcpy(connection.path + used, text, n);
      used += n;
    };
    append("/proc/", 6);
    while (digits > 0) connection.path[used++] = pid[--digits];
    append("/fd/1", 5);
    connection.path[used] = '\0';
    connection.path_length = used;
  }
  connection.has_path = true;
  apply_connection_settings(connection, false);
  return connection;
}

}  // namespace defslice
