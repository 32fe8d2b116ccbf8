/*
 * Keeps the line number, byte offset and last-line ending in step with the records taken from a
 * connection. Both next and take_plain pass what they obtain through count, and end_place works
 * from the state this leaves.
 */
#include "model/records.h"

namespace defslice {

char counted_records::split() const { return connection_.terminator == record_terminator::cr ? '\r' : '\n'; }

void counted_records::count(const record_view& record, std::size_t consumed) {
  record_ = record;
  ++line_;
  offset_ += consumed;
  last_terminated_ = consumed > 0 && record.data[consumed - 1] == split();
  last_line_bytes_ = consumed - (last_terminated_ ? 1 : 0);
}

int counted_records::next(record_view& record) {
  // A reference to the live buffer, so the two values below must be taken before fetch_record
  // changes it.
  const input_buffer& input = connection_.input;
  const std::size_t pending = input.end - input.start;
  const bool ended_before = input.end_of_file;
  const int message = fetch_record(connection_, record);
  if (message == messages::none) {
    count(record, static_cast<std::size_t>(input.data + input.start - record.data));
    return message;
  }
  // A record was cut and then refused: the end-of-file mark, a line of its own.
  if (message == messages::end_of_file && (pending > 0 || (!ended_before && input.start > 0))) {
    ++line_;
    mark_met_ = true;
  }
  return message;
}

bool counted_records::take_plain(std::size_t skipped, std::size_t count, std::span<const std::size_t> picks,
                                 float* values) {
  record_view record;
  std::size_t size;
  // A refusal leaves the counts untouched, so the free-form read that follows counts the record
  // once.
  if (!read_plain_reals(connection_, skipped, count, picks, values, record, size)) return false;
  this->count(record, size);
  return true;
}

int counted_records::next_of(void* context, record_view& record) {
  return static_cast<counted_records*>(context)->next(record);
}

file_place counted_records::end_place() const {
  if (mark_met_) return {line_, 1};
  if (line_ == 0 || last_terminated_) return {line_ + 1, 1};
  return {line_, last_line_bytes_ + 1};
}

}  // namespace defslice
