#include "textio/read/free_form_reader.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "textio/message_numbers.h"
#include "textio/convert/number_parse.h"
#include "textio/read/real_record.h"
#include "textio/scan/token_scanner.h"
#include "textio/units/unit_table.h"

namespace defslice {
namespace {

// Quoted text is copied here; it may hold at most one byte less than the area.
constexpr std::size_t work_area_size = 2050;
constexpr std::size_t quoted_text_limit = work_area_size - 1;

enum class token_kind : std::uint8_t { null_value, number, logical, quoted };

struct token {
  token_kind kind = token_kind::null_value;
  bool plain_integer = false;
  bool ended_at_star = false;
  bool logical_true = false;
  const char* text = nullptr;
  std::size_t length = 0;
};

bool is_logical_letter(char c) { return c == 'T' || c == 't' || c == 'F' || c == 'f'; }

int store_number(const token& value, float& item) {
  real32_result result = text_to_real32(value.text, value.length, 0, 0, blank_mode::as_zero);
  if (result.status != conversion_status::ok) return messages::input_conversion_error;
  item = result.value;
  return 0;
}

int store_number(const token& value, std::int32_t& item) {
  if (value.plain_integer) {
    int32_result result = text_to_int32(value.text, value.length);
    if (result.status != conversion_status::ok) return messages::input_conversion_error;
    item = result.value;
    return 0;
  }
  // A real text for an integer item is truncated toward zero; a value whose truncation
  // does not fit in 32 bits (or that is not finite) cannot be stored.
  real64_result result = text_to_real64(value.text, value.length);
  if (result.status != conversion_status::ok) return messages::input_conversion_error;
  if (!(result.value > -2147483649.0 && result.value < 2147483648.0)) return messages::input_conversion_error;
  item = static_cast<std::int32_t>(result.value);
  return 0;
}

// One value of take_common_reals_of, the text at `text` of any common form. Returns its
// length, or 0 when it is not a common number text whose value the digit entry gives.
template <bool padded>
[[gnu::noinline]] std::size_t take_common_real(const char* text, const char* end, float& item) {
  const common_number number = padded ? scan_padded_common_number(text, end) : scan_common_number(text, end);
  if (number.length == 0 || !number.exact) return 0;
  const real32_result result = decimal_to_real32(number.digits, number.scale, number.negative);
  if (result.status != conversion_status::ok) return 0;
  item = result.value;
  return number.length;
}

// Where a read stands in its item list: the next element to fill is element `element`
// of item `item`.
struct item_cursor {
  const input_item* item;
  std::size_t element;
};

// The loop of take_common_reals, with the position in a register: fills the elements
// of the real items from `at` on, item after item, while the next value is a common
// number text on this record with a value that the digit entry gives; stops at the
// first element that needs more, at an integer item or at `items_end`. Moves `pos`
// past the last text taken and `at` to the next element to fill; returns the number
// of elements filled. A short text of a padded record is taken right here; other
// texts one by one by take_common_real. A padded record is read up to a byte other
// than a space (its end byte is one); any other blank before a value ends the loop,
// and fill_one takes it from there.
template <bool padded>
[[gnu::noinline]] std::size_t take_common_reals_of(const char*& pos, const char* end, std::uint8_t blank_set,
                                                   item_cursor& at, const input_item* items_end) {
  const char* p = pos;
  std::size_t taken = 0;
  const input_item* input = at.item;
  std::size_t element = at.element;
  for (; input != items_end && input->type == item_type::real4; ++input, element = 0) {
    float* const first = static_cast<float*>(input->first);
    float* item = first + element;
    float* const last = first + input->count;
    for (; item != last; ++item) {
      const char* q = p;
      if constexpr (padded) {
        while (*q == ' ') ++q;
        short_form form;
        if (const char* const next = match_padded_short_text(q, end, form); next != nullptr) {
          *item = short_form_to_real32(form);
          p = next;
          continue;
        }
      } else {
        while (q < end && is_blank(*q, blank_set)) ++q;
      }
      const std::size_t length = take_common_real<padded>(q, end, *item);
      if (length == 0) break;
      p = q + length;
    }
    taken += static_cast<std::size_t>(item - (first + element));
    if (item != last) {
      element = static_cast<std::size_t>(item - first);
      break;
    }
  }
  pos = p;
  at = {input, element};
  return taken;
}

// The state of one free-form read. Nothing of it outlives the read.
class free_form_read {
 public:
  free_form_read(record_view first, const record_source& source, free_form_stop* stop)
      : source_(source),
        stop_(stop),
        blank_set_(source.internal ? byte_class::internal_blank : byte_class::file_blank),
        record_(first.data),
        pos_(first.data),
        end_(first.data + first.length) {}

  int fill(std::span<const input_item> items) {
    const input_item* const items_end = items.data() + items.size();
    item_cursor at{items.data(), 0};
    for (;;) {
      while (at.item != items_end && at.element == at.item->count) at = {at.item + 1, 0};
      if (at.item == items_end) {
        if (stop_ != nullptr) *stop_ = {pos_, 0};
        return 0;
      }
      int message;
      if (at.item->type == item_type::real4) {
        if (take_common_reals(at, items_end)) continue;
        message = fill_one(static_cast<float*>(at.item->first)[at.element]);
      } else {
        message = fill_one(static_cast<std::int32_t*>(at.item->first)[at.element]);
      }
      if (message != 0) {
        if (stop_ != nullptr) note_fault(message, items, at);
        return message;
      }
      if (slashed_) {
        // Nothing after the slash is a value of this read.
        if (stop_ != nullptr) *stop_ = {end_, 0};
        return 0;
      }
      ++at.element;
    }
  }

 private:
  // The text at `p` of the current record is the one being read.
  void mark_text(const char* p) {
    text_start_ = p;
    text_record_ = records_;
  }

  // Where the fault stands: the first byte of the text being read when it is on the
  // current record, else the current position; nowhere at the end of the file and for
  // a failure of the file's reading.
  void note_fault(int message, std::span<const input_item> items, item_cursor at) {
    std::size_t element = at.element;
    for (const input_item* item = items.data(); item != at.item; ++item) element += item->count;
    const char* place = text_start_ != nullptr && text_record_ == records_ ? text_start_ : pos_;
    if (message != messages::list_syntax_error && message != messages::input_conversion_error) place = nullptr;
    *stop_ = {place, element};
  }

  // The common case of a run of real elements: number texts after blanks on the current
  // record, each taken in one pass with the value made from the digits it accumulated,
  // over consecutive real items. Stops at the first element that needs more (another
  // record, a text of another form, a value out of the digit entry's reach, a pending
  // repeat) and moves `at` to it; returns whether it filled any element, and fill_one
  // takes the next one.
  bool take_common_reals(item_cursor& at, const input_item* items_end) {
    if (repeat_count_ != 0) return false;
    const std::size_t taken = source_.padded ? take_common_reals_of<true>(pos_, end_, blank_set_, at, items_end)
                                             : take_common_reals_of<false>(pos_, end_, blank_set_, at, items_end);
    if (taken == 0) return false;
    met_nonblank_ = true;
    new_record_ = false;
    return true;
  }

  // The common case, a number text after blanks on the same record, scanned and its
  // digits accumulated in one pass; a real item takes the value from those digits.
  template <typename T>
  int fill_one(T& item) {
    if (repeat_count_ == 0) {
      const char* p = pos_;
      while (p < end_ && is_blank(*p, blank_set_)) ++p;
      const common_number number = scan_common_number(p, end_);
      if (number.length != 0) {
        mark_text(p);
        met_nonblank_ = true;
        new_record_ = false;
        pos_ = p + number.length;
        if constexpr (std::is_same_v<T, float>) {
          const real32_result result = number.exact ? decimal_to_real32(number.digits, number.scale, number.negative)
                                                    : text_to_real32(p, number.length, 0, 0, blank_mode::as_zero);
          if (result.status != conversion_status::ok) return messages::input_conversion_error;
          item = result.value;
          return 0;
        } else {
          token value;
          value.kind = token_kind::number;
          value.plain_integer = number.plain_integer;
          value.text = p;
          value.length = number.length;
          return store(value, item);
        }
      }
    }
    return fill_one_in_full(item);
  }

  template <typename T>
  int fill_one_in_full(T& item) {
    token value;
    if (repeat_count_ > 0) {
      value = repeated_;
      --repeat_count_;
    } else {
      separator_taken_ = false;
      record_crossed_ = false;
      if (int message = find_value(value, false); message != 0) return message;
      if (slashed_) return 0;
      if (value.ended_at_star) {
        if (int message = apply_repeat(value); message != 0) return message;
        if (slashed_) return 0;
      }
    }
    new_record_ = false;
    return store(value, item);
  }

  template <typename T>
  int store(const token& value, T& item) {
    switch (value.kind) {
      case token_kind::null_value: return 0;
      case token_kind::number: return store_number(value, item);
      case token_kind::logical:
        // Only the internal record accepts a logical text: .T gives -1, .F gives 0.
        if (!source_.internal) return messages::input_conversion_error;
        item = static_cast<T>(value.logical_true ? -1 : 0);
        return 0;
      case token_kind::quoted: return messages::input_conversion_error;
    }
    return messages::input_conversion_error;
  }

  int next_record() {
    record_view record;
    if (int message = source_.next(source_.context, record); message != 0) return message;
    record_ = record.data;
    pos_ = record.data;
    end_ = record.data + record.length;
    ++records_;
    return 0;
  }

  bool last_nonblank_is_comma(const char* before) const {
    const char* p = before;
    while (p > record_ && is_blank(p[-1], blank_set_)) --p;
    return p > record_ && p[-1] == ',';
  }

  // Moves to the next non-blank byte, over ends of records in a file.
  int skip_blanks() {
    for (;;) {
      while (pos_ < end_ && is_blank(*pos_, blank_set_)) ++pos_;
      if (pos_ < end_) return 0;
      if (source_.internal) return messages::end_of_file;
      if (met_nonblank_) {
        record_crossed_ = true;
        // A comma that ends the record separates the value before it from the next one.
        if (!separator_taken_ && last_nonblank_is_comma(end_)) separator_taken_ = true;
      }
      if (int message = next_record(); message != 0) return message;
      new_record_ = true;
    }
  }

  bool comma_separates() {
    if (new_record_) {
      new_record_ = false;
      return record_crossed_ && !separator_taken_;
    }
    return !separator_taken_ && !last_nonblank_is_comma(pos_);
  }

  // Finds the next value and scans it into `value`; `at_byte` starts with the byte at
  // the current position instead of skipping blanks first. A "/" sets slashed_ and
  // leaves `value` a null.
  int find_value(token& value, bool at_byte) {
    for (;;) {
      if (!at_byte) {
        if (int message = skip_blanks(); message != 0) return message;
      }
      at_byte = false;
      met_nonblank_ = true;
      // A parenthesised pair is one text from its "(" on.
      if (!in_pair_) mark_text(pos_);
      const char c = *pos_;
      switch (c) {
        case ',': {
          if (in_pair_) return messages::list_syntax_error;
          const bool separates = comma_separates();
          ++pos_;
          if (separates) {
            separator_taken_ = true;
            continue;
          }
          value = token{};
          return 0;
        }
        case '/': slashed_ = true; return 0;
        case '(':
          if (in_pair_) return messages::list_syntax_error;
          in_pair_ = true;
          ++pos_;
          continue;
        case ')': return messages::list_syntax_error;
        case '\'':
        case '"':
          if (int message = scan_quoted(c, value); message != 0) return message;
          break;
        case 'T':
        case 't':
        case 'F':
        case 'f':
          if (source_.internal) {
            if (int message = scan_number(value); message != 0) return message;
          } else {
            take_logical(pos_, value);
          }
          break;
        case '.':
          if (pos_ + 1 < end_ && is_logical_letter(pos_[1])) {
            take_logical(pos_ + 1, value);
          } else if (int message = scan_number(value); message != 0) {
            return message;
          }
          break;
        default:
          if (int message = scan_number(value); message != 0) return message;
          break;
      }
      if (in_pair_) return finish_pair(value);
      return 0;
    }
  }

  int scan_number(token& value) {
    number_scan scan = scan_number_text(pos_, end_);
    if (scan.fault != 0) return scan.fault;
    value.kind = token_kind::number;
    value.plain_integer = scan.plain_integer;
    value.ended_at_star = scan.ended_at_star;
    value.text = pos_;
    value.length = scan.length;
    pos_ += scan.length;
    return 0;
  }

  void take_logical(const char* letter, token& value) {
    value.kind = token_kind::logical;
    value.logical_true = *letter == 'T' || *letter == 't';
    value.text = letter;
    value.length = scan_logical_text(letter, end_);
    pos_ = letter + value.length;
  }

  // A quoted text runs to the matching mark (a doubled mark stands for one); in a file
  // it may run on over records. It is held in the work area.
  int scan_quoted(char mark, token& value) {
    ++pos_;
    std::size_t length = 0;
    for (;;) {
      while (pos_ < end_) {
        const char c = *pos_++;
        if (c == mark) {
          if (pos_ == end_ || *pos_ != mark) {
            value.kind = token_kind::quoted;
            value.text = work_area_;
            value.length = length;
            return 0;
          }
          ++pos_;
        }
        if (length == quoted_text_limit) return messages::list_syntax_error;
        work_area_[length++] = c;
      }
      if (source_.internal) return messages::list_syntax_error;
      int message = next_record();
      if (message == messages::end_of_file) return messages::list_syntax_error;
      if (message != 0) return message;
    }
  }

  // The characters before the "*" are the count; the value follows the "*" at once.
  int apply_repeat(token& value) {
    int32_result count = text_to_int32(value.text, value.length);
    if (count.status != conversion_status::ok) return messages::input_conversion_error;
    ++pos_;
    token repeated;
    if (pos_ < end_ && (*pos_ == ' ' || *pos_ == '\t' || *pos_ == ',')) {
      ++pos_;
    } else if (pos_ < end_) {
      if (int message = find_value(repeated, true); message != 0) return message;
      if (slashed_) return 0;
    }
    value = repeated;
    repeated_ = repeated;
    repeat_count_ = count.value > 1 ? count.value - 1 : 0;
    return 0;
  }

  // After the first value of a pair: blanks, a comma, the second value (checked and
  // dropped), blanks and the closing parenthesis.
  int finish_pair(token& value) {
    in_pair_ = false;
    if (value.ended_at_star) return messages::list_syntax_error;
    if (int message = skip_blanks_in_pair(value); message != 0) return message;
    if (*pos_ != ',') return messages::list_syntax_error;
    ++pos_;
    if (int message = skip_blanks_in_pair(value); message != 0) return message;
    std::size_t second = scan_pair_second_value(pos_, end_);
    if (second == 0) return messages::list_syntax_error;
    pos_ += second;
    if (int message = skip_blanks_in_pair(value); message != 0) return message;
    if (*pos_ != ')') return messages::list_syntax_error;
    ++pos_;
    return 0;
  }

  // Blanks inside a pair, over ends of records in a file. The first value lives in the
  // record, so it moves to the work area before the record is left.
  int skip_blanks_in_pair(token& value) {
    for (;;) {
      while (pos_ < end_ && is_blank(*pos_, blank_set_)) ++pos_;
      if (pos_ < end_) return 0;
      if (source_.internal) return messages::end_of_file;
      if (value.kind == token_kind::number && value.text != work_area_) {
        if (value.length > work_area_size) return messages::list_syntax_error;
        std::memcpy(work_area_, value.text, value.length);
        value.text = work_area_;
      }
      if (int message = next_record(); message != 0) return message;
    }
  }

  const record_source& source_;
  free_form_stop* const stop_;
  const std::uint8_t blank_set_;
  const char* record_;
  const char* pos_;
  const char* end_;
  bool met_nonblank_ = false;
  bool new_record_ = true;
  bool record_crossed_ = false;
  bool separator_taken_ = false;
  bool slashed_ = false;
  bool in_pair_ = false;
  std::int32_t repeat_count_ = 0;
  token repeated_;
  // The start of the text being read, and the record it is on (records_ counts the
  // records taken after the first).
  const char* text_start_ = nullptr;
  std::uint64_t text_record_ = 0;
  std::uint64_t records_ = 0;
  char work_area_[work_area_size];
};

}  // namespace

int fill_free_form(record_view first, const record_source& source, std::span<const input_item> items,
                   free_form_stop* stop) {
  free_form_read read(first, source, stop);
  return read.fill(items);
}

bool read_plain_reals(unit_connection& connection, std::size_t skipped, std::size_t count,
                      std::span<const std::size_t> picks, float* values, record_view& record, std::size_t& size) {
  if (!peek_buffered_record(connection, record, size) &&
      !(buffer_more(connection) && peek_buffered_record(connection, record, size))) {
    return false;
  }
  if (!take_real_record(record.data, record.data + record.length, skipped, count, picks, values)) return false;
  pass_buffered_record(connection, size);
  return true;
}

bool read_plain_reals(int unit, std::size_t skipped, std::size_t count, std::span<const std::size_t> picks,
                      float* values) {
  unit_connection* connection = find_unit(unit);
  // The system reads only units that it has opened.
  if (connection == nullptr) std::abort();
  record_view record;
  std::size_t size;
  return read_plain_reals(*connection, skipped, count, picks, values, record, size);
}

}  // namespace defslice
