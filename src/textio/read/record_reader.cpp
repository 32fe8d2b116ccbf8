#include "textio/read/record_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "textio/message_numbers.h"
#include "textio/run/signal_marks.h"
#include "textio/units/units.h"

namespace defslice {
namespace {

constexpr char end_of_file_mark = 0x1A;

// Makes room behind the buffered bytes: unconsumed bytes move to the front, and a buffer
// that is full of one unfinished record doubles. Returns 0 or 98.
int make_room(input_buffer& input) {
  if (input.start > 0) {
    std::size_t kept = input.end - input.start;
    std::memmove(input.data, input.data + input.start, kept);
    input.start = 0;
    input.end = kept;
  }
  if (input.end < input.capacity) return 0;

  std::size_t capacity = input.capacity == 0 ? initial_input_buffer_size : input.capacity * 2;
  if (capacity < input.capacity) return messages::no_buffer_memory;
  char* grown;
  {
    memory_operation mark;
    grown = capacity + input_padding < capacity
                ? nullptr
                : static_cast<char*>(std::realloc(input.data, capacity + input_padding));
  }
  if (grown == nullptr) return messages::no_buffer_memory;
  input.data = grown;
  input.capacity = capacity;
  return 0;
}

// Reads into the free part of the buffer. Returns 0 or 39. The padding after the bytes
// read is cleared: a record that ends at the end of the file is followed by a NUL byte.
int fill(unit_connection& connection) {
  input_buffer& input = connection.input;
  for (;;) {
    ssize_t got = ::read(connection.fd, input.data + input.end, input.capacity - input.end);
    if (got >= 0) {
      input.end += static_cast<std::size_t>(got);
      input.end_of_file = got == 0;
      std::memset(input.data + input.end, 0, input_padding);
      return 0;
    }
    if (errno == EINTR) continue;
    connection.system_error = errno;
    return messages::read_error;
  }
}

}  // namespace

int fetch_record(unit_connection& connection, record_view& record) {
  input_buffer& input = connection.input;
  const char split = connection.terminator == record_terminator::cr ? '\r' : '\n';

  // Bytes before `searched` (counted from `start`) are known to hold no split character.
  std::size_t searched = 0;
  const char* first;
  std::size_t length;
  for (;;) {
    std::size_t unsearched = input.end - input.start - searched;
    if (unsearched > 0) {
      const char* from = input.data + input.start + searched;
      const void* found = std::memchr(from, split, unsearched);
      if (found != nullptr) {
        first = input.data + input.start;
        length = static_cast<std::size_t>(static_cast<const char*>(found) - first);
        input.start += length + 1;
        break;
      }
      searched += unsearched;
    }
    if (input.end_of_file) {
      if (input.end == input.start) return messages::end_of_file;
      // A final line without a terminator is a record like any other.
      first = input.data + input.start;
      length = input.end - input.start;
      input.start = input.end;
      break;
    }
    if (int message = make_room(input); message != 0) return message;
    if (int message = fill(connection); message != 0) return message;
  }

  if (split == '\n') length = line_record_length(first, length);
  if (length == 1 && first[0] == end_of_file_mark) return messages::end_of_file;
  record = {first, length};
  return 0;
}

bool peek_buffered_record(const unit_connection& connection, record_view& record, std::size_t& size) {
  const input_buffer& input = connection.input;
  if (connection.terminator == record_terminator::cr || input.start == input.end) return false;
  const char* const first = input.data + input.start;
  const void* found = std::memchr(first, '\n', input.end - input.start);
  if (found == nullptr) return false;
  const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - first);
  size = length + 1;
  record = {first, line_record_length(first, length)};
  return true;
}

void pass_buffered_record(unit_connection& connection, std::size_t size) { connection.input.start += size; }

bool buffer_more(unit_connection& connection) {
  input_buffer& input = connection.input;
  if (connection.terminator == record_terminator::cr || input.end_of_file) return false;
  const std::size_t buffered = input.end - input.start;
  if (make_room(input) != 0 || fill(connection) != 0) return false;
  return input.end - input.start > buffered;
}

int fetch_record_of(void* connection, record_view& record) {
  return fetch_record(*static_cast<unit_connection*>(connection), record);
}

}  // namespace defslice
