/*
 * Opens the model file into a connection that the object owns until its destructor. A first open
 * checks the name, connects by it, notes the size of a regular file and sets the record
 * terminator. open_again takes path and terminator from an object opened that way, to give a
 * second reader a descriptor of its own. start_at has to come before the first read. open answers
 * with a message number, the other two with true or false.
 */
#include "model/model_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "model/model_header.h"
#include "textio/units/settings.h"
#include "textio/units/text_buffer.h"
#include "textio/units/units.h"

namespace defslice {

model_file::model_file() { connection_.unit = model_unit; }

model_file::~model_file() {
  // Descriptors 0 to 2 are the standard streams and stay open; a negative one fails the test too.
  if (connection_.fd > 2) ::close(connection_.fd);
  // The input buffer must come from malloc or realloc; free accepts null.
  std::free(connection_.input.data);
}

int model_file::open(std::string_view name) {
  if (int message = check_model_file_name(name); message != messages::none) {
    // Named as typed, cut to the longest path.
    const std::size_t shown = std::min(name.size(), max_path_length);
    // The name may be longer than the path buffer and has no terminating zero of its own, hence
    // the cut and the zero added after it.
    std::memcpy(connection_.path, name.data(), shown);
    connection_.path[shown] = '\0';
    connection_.path_length = shown;
    connection_.has_path = true;
    return message;
  }
  const text_buffer buffer = make_text_buffer(name);
  if (int message = connect_by_name(connection_, buffer.data(), buffer.size(), open_status::old);
      message != messages::none) {
    return message;
  }
  struct stat file_status;
  // Anything but a regular file still opens, but keeps size 0 and regular_ false, so open_again
  // refuses it later.
  if (::fstat(connection_.fd, &file_status) == 0 && S_ISREG(file_status.st_mode)) {
    regular_ = true;
    size_ = static_cast<std::uint64_t>(file_status.st_size);
  }
  // defslice's other connection settings concern its output.
  const char* terminators = std::getenv("TXR_FMT_TERMINATOR");
  const std::optional<terminator_setting> setting = parse_terminator_setting(terminators != nullptr ? terminators : "");
  connection_.terminator = terminator_for_unit(setting.value_or(terminator_setting{}), model_unit);
  return messages::none;
}

std::string model_file::resolved_path(std::string_view name) {
  if (check_model_file_name(name) != messages::none) return {};
  const text_buffer buffer = make_text_buffer(name);
  char path[max_path_length + 1];
  std::size_t length = 0;
  if (resolve_file_name(buffer.data(), buffer.size(), path, length) != messages::none) return {};
  return std::string(path, length);
}

// Call this on a newly made object: the descriptor set here replaces the one held before without
// closing it.
bool model_file::open_again(const model_file& first) {
  struct stat first_status;
  if (!first.regular_ || first.connection_.fd < 0 || ::fstat(first.connection_.fd, &first_status) != 0) return false;
  // A fresh open, unlike dup, has its own file offset, so the two readers do not move each other.
  const int fd = ::open(first.connection_.path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat file_status;
  // The path may name another file by now; device and inode are compared with those of the
  // descriptor `first` holds.
  if (::fstat(fd, &file_status) != 0 || file_status.st_dev != first_status.st_dev ||
      file_status.st_ino != first_status.st_ino) {
    ::close(fd);
    return false;
  }
  connection_.fd = fd;
  connection_.read_only = true;
  connection_.has_path = true;
  connection_.path_length = first.connection_.path_length;
  // One byte more than the length, to take the terminating zero along.
  std::memcpy(connection_.path, first.connection_.path, first.connection_.path_length + 1);
  connection_.terminator = first.connection_.terminator;
  regular_ = true;
  size_ = static_cast<std::uint64_t>(file_status.st_size);
  return true;
}

bool model_file::start_at(std::uint64_t offset) {
  const input_buffer& input = connection_.input;
  // Bytes already buffered would be handed out ahead of those at `offset`, so a connection that
  // has read is refused.
  if (connection_.fd < 0 || input.end != 0 || input.end_of_file) return false;
  return ::lseek(connection_.fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

}  // namespace defslice
