/*
 * Reads a model file record by record over one connection and keeps the line number, the bytes
 * consumed and the shape of the last line, so that a fault can be given a line and column. Nothing
 * can be read until open has succeeded. Records cut by next_record and those taken by
 * read_plain_reals both go through count_record, which keeps the counts in step. Places are worked
 * out from the last record counted, so they must be asked for before another one is read.
 */
#include "info/model_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "slice/model.h"
#include "textio/units/settings.h"
#include "textio/units/text_buffer.h"

namespace defslice::info {

model_file::model_file() { connection_.unit = model_unit; }

model_file::~model_file() {
  // Descriptors 0 to 2 are the standard streams and are left open, as is a negative one.
  if (connection_.fd > 2) ::close(connection_.fd);
  std::free(connection_.input.data);
}

int model_file::open(std::string_view name) {
  // The tool takes the name from a 180-byte argument buffer and refuses one that does
  // not fit, naming it as typed.
  if (name.size() > text_buffer_length && name.find_first_not_of(' ', text_buffer_length) != std::string_view::npos) {
    const std::size_t shown = std::min(name.size(), max_path_length);
    std::memcpy(connection_.path, name.data(), shown);
    connection_.path[shown] = '\0';
    connection_.path_length = shown;
    connection_.has_path = true;
    return 43;
  }
  const text_buffer buffer = make_text_buffer(name);
  if (int message = connect_by_name(connection_, buffer.data(), buffer.size(), open_status::old); message != 0) {
    return message;
  }
  struct stat file_status;
  // Only a regular file has a size worth keeping; for a pipe, or when fstat fails, opening still
  // succeeds without one.
  if (::fstat(connection_.fd, &file_status) == 0 && S_ISREG(file_status.st_mode)) {
    regular_ = true;
    size_ = static_cast<std::uint64_t>(file_status.st_size);
  }
  // The records of the file end where the tool's end them: TXR_FMT_TERMINATOR for unit
  // 10 (a value that cannot be read leaves the default; the tool warns of it). The
  // tool's other connection settings concern its output.
  const char* terminators = std::getenv("TXR_FMT_TERMINATOR");
  const std::optional<terminator_setting> setting =
      parse_terminator_setting(terminators != nullptr ? terminators : "");
  connection_.terminator = terminator_for_unit(setting.value_or(terminator_setting{}), model_unit);
  return 0;
}

// consumed includes the terminator: "abc" with its line feed gives 4 bytes consumed and a last
// line of 3, while "abc" cut off by the end of the file gives 3 and 3.
void model_file::count_record(const record_view& record, std::size_t consumed) {
  record_ = record;
  ++line_;
  offset_ += consumed;
  const char split = connection_.terminator == record_terminator::cr ? '\r' : '\n';
  last_terminated_ = consumed > 0 && record.data[consumed - 1] == split;
  last_line_bytes_ = consumed - (last_terminated_ ? 1 : 0);
}

int model_file::next_record(record_view& record) {
  const input_buffer& input = connection_.input;
  // Both values must be taken before the fetch, which changes the buffer that input refers to.
  const std::size_t pending = input.end - input.start;
  const bool ended_before = input.end_of_file;
  const int message = fetch_record(connection_, record);
  if (message == 0) {
    count_record(record, static_cast<std::size_t>(input.data + input.start - record.data));
    return 0;
  }
  // A record was cut and then refused: the end-of-file mark, a line of its own.
  if (message == 24 && (pending > 0 || (!ended_before && input.start > 0))) {
    ++line_;
    mark_met_ = true;
  }
  return message;
}

bool model_file::read_plain_reals(std::size_t skipped, std::size_t count, std::span<const std::size_t> picks,
                                  float* values) {
  record_view record;
  std::size_t size;
  // The qualified name reaches the free function, as the plain one would find this member. On
  // false no record is counted.
  if (!defslice::read_plain_reals(connection_, skipped, count, picks, values, record, size)) return false;
  count_record(record, size);
  return true;
}

int model_file::next_for_reader(void* context, record_view& record) {
  return static_cast<model_file*>(context)->next_record(record);
}

int model_file::read_values(std::span<const input_item> items, value_stop& stop) {
  stop = value_stop{};
  record_view first;
  if (int message = next_record(first); message != 0) {
    // No item was begun, so the stop keeps its initial element, marked as known.
    stop.element_known = true;
    return message;
  }
  free_form_stop where{nullptr, 0};
  const int message = fill_free_form(first, source(), items, &where);
  stop.at = where.at;
  stop.element = where.element;
  stop.element_known = message != 0;
  return message;
}

int model_file::read_fields(const char* layout, std::size_t layout_length, std::span<float> items,
                            fixed_field_stop& stop) {
  stop = {0, nullptr, 0, 0};
  return fill_fixed_fields(source(), layout, layout_length, items, &stop);
}

file_place model_file::place_of(const char* at) const {
  // The pointer must lie in the last counted record; its first byte is column 1.
  return {line_, static_cast<std::uint64_t>(at - record_.data) + 1};
}

file_place model_file::end_place() const {
  if (mark_met_) return {line_, 1};
  if (line_ == 0 || last_terminated_) return {line_ + 1, 1};
  return {line_, last_line_bytes_ + 1};
}

}  // namespace defslice::info
