/*
 * Turns environment text into checked numbers, then into the values that one connection gets.
 * read_run_settings parses the run-wide variables through make_run_settings and stores the result
 * in a file-level object that current_run_settings hands out by reference, so it must run before
 * the first connection is made. A bad value is not reported here: its message number waits in
 * run_settings until settings_for_connection returns it as the failure. Terminator values take a
 * separate path, parsed into unit ranges that terminator_for_unit searches.
 */
#include "textio/units/settings.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "textio/message_numbers.h"
#include "textio/run/environment.h"
#include "textio/run/signal_marks.h"

namespace defslice {
namespace {

constexpr std::size_t block_granule = 512;
constexpr std::int64_t largest_block_size = 2147467264;  // the largest multiple of 512 accepted
constexpr int largest_buffer_count = 127;

run_settings settings;
// Owns the copy that settings.unit6_name normally points to. read_run_settings frees it before
// making the next one, so a name taken from the settings lasts only until that call.
char* unit6_name_copy = nullptr;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal unit number at `text`; advances past its digits.
bool read_unit_number(std::string_view text, std::size_t& at, std::int32_t& number) {
  const std::size_t first = at;
  std::int64_t value = 0;
  while (at < text.size() && is_digit(text[at])) {
    value = value * 10 + (text[at] - '0');
    // Checking after each digit keeps value small enough that the next multiplication cannot
    // overflow 64 bits; 2147483647 passes and 2147483648 fails.
    if (value > INT32_MAX) return false;
    ++at;
  }
  number = static_cast<std::int32_t>(value);
  // False when no digit was found, which is how the caller notices an empty list item.
  return at > first;
}

// Reads one of "CRLF", "CR", "LF" followed by `mark`; advances past it when found.
bool read_terminator_word(std::string_view text, std::size_t& at, char mark, record_terminator& terminator) {
  struct word {
    std::string_view text;
    record_terminator terminator;
  };
  static constexpr word words[] = {
      {"CRLF", record_terminator::crlf}, {"CR", record_terminator::cr}, {"LF", record_terminator::lf}};
  for (const word& candidate : words) {
    const std::string_view rest = text.substr(at);
    // The mark must follow the word directly, so "CR" does not match the start of "CRLF;". The
    // strict size test guarantees that the mark's position exists. Without a match, neither `at`
    // nor `terminator` changes, so the caller can ignore the result and keep its default.
    if (rest.size() > candidate.text.size() && rest.substr(0, candidate.text.size()) == candidate.text &&
        rest[candidate.text.size()] == mark) {
      terminator = candidate.terminator;
      at += candidate.text.size() + 1;
      return true;
    }
  }
  return false;
}

}  // namespace

integer_setting parse_integer_setting(const char* text) {
  using state = integer_setting::state_type;
  if (text == nullptr) return {state::unset, 0};
  // A variable that is set but empty holds no integer: it is malformed, not unset.
  if (text[0] == '\0') return {state::malformed, 0};
  const char* p = text;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // A sign alone has no digits: "-" is malformed, while "-0" is the value 0.
  if (*p == '\0') return {state::malformed, 0};
  // Magnitudes past 2^62 are all "too large" for every setting; keep them there.
  constexpr std::int64_t ceiling = std::int64_t{1} << 62;
  std::int64_t magnitude = 0;
  for (; *p != '\0'; ++p) {
    if (!is_digit(*p)) return {state::malformed, 0};
    // Tests before multiplying, so the arithmetic cannot overflow. Once at the ceiling the
    // magnitude stays there, but the loop goes on so that a later non-digit still makes the text
    // malformed.
    magnitude = magnitude > (ceiling - 9) / 10 ? ceiling : magnitude * 10 + (*p - '0');
  }
  return {state::value, negative ? -magnitude : magnitude};
}

run_settings make_run_settings(const char* record_length, const char* block_size, const char* buffer_count) {
  using state = integer_setting::state_type;
  run_settings result;

  const integer_setting length = parse_integer_setting(record_length);
  // Zero passes this test and leaves record_length at 0, which settings_for_connection treats like
  // an unset variable.
  if (length.state == state::malformed || (length.state == state::value && length.value < 0)) {
    result.record_length_error = messages::record_length_setting;
  } else if (length.state == state::value) {
    // The wrap margin is one column more than the record length and must stay a
    // 32-bit integer too.
    if (length.value >= INT32_MAX) {
      result.record_length_error = messages::record_length_setting;
    } else {
      result.record_length = static_cast<int>(length.value);
    }
  }

  const integer_setting block = parse_integer_setting(block_size);
  if (block.state == state::malformed ||
      (block.state == state::value && (block.value < 0 || block.value > largest_block_size))) {
    result.block_size_error = messages::block_size_setting;
  } else if (block.state == state::value && block.value > 0) {
    const std::size_t size = static_cast<std::size_t>(block.value);
    // Rounds up to a whole granule: 1000 gives (1000 + 511) / 512 = 2 granules, or 1024, and 1024
    // stays 1024. The upper limit is itself a multiple, so rounding cannot pass it.
    result.block_size = (size + block_granule - 1) / block_granule * block_granule;
  }

  const integer_setting count = parse_integer_setting(buffer_count);
  if (count.state == state::malformed ||
      (count.state == state::value && (count.value < 0 || count.value > largest_buffer_count))) {
    result.buffer_count_error = messages::buffer_count_setting;
  } else if (count.state == state::value && count.value > 0) {
    result.buffer_count = static_cast<int>(count.value);
  }
  return result;
}

void read_run_settings() {
  run_settings fresh =
      make_run_settings(std::getenv("TXU_FMT_RECL"), std::getenv("TXU_BLOCKSIZE"), std::getenv("TXU_BUFFERCOUNT"));
  // The name is copied: a later change of the environment must not change it.
  const char* unit6 = std::getenv("TXU6");
  {
    memory_operation mark;
    std::free(unit6_name_copy);
    unit6_name_copy = unit6 != nullptr ? strdup(unit6) : nullptr;
  }
  // Tests the variable, not the copy: TXU6 set to an empty value still counts as a redirection.
  if (unit6 != nullptr) {
    fresh.unit6_redirected = true;
    // Without memory for the copy, the value itself serves.
    fresh.unit6_name = unit6_name_copy != nullptr ? unit6_name_copy : unit6;
  }
  settings = fresh;
}

const run_settings& current_run_settings() { return settings; }

std::optional<terminator_setting> parse_terminator_setting(std::string_view value) {
  terminator_setting result;
  if (value.empty() || value == "LF") return result;
  if (value == "CR" || value == "CRLF") {
    result.default_terminator = value == "CR" ? record_terminator::cr : record_terminator::crlf;
    return result;
  }

  // For "CR;CRLF:10,20-30" the default becomes CR, the exception CRLF and the ranges 10-10 and
  // 20-30, so unit 25 gets CRLF and unit 5 gets CR.
  std::size_t at = 0;
  read_terminator_word(value, at, ';', result.default_terminator);
  read_terminator_word(value, at, ':', result.exception_terminator);
  while (true) {
    // Reached only when another item must follow, so a list of exactly 64 items has already
    // returned and a 65th is refused.
    if (result.range_count == max_terminator_ranges) return std::nullopt;
    unit_range range;
    // At least one number is required here, so "CR;" alone and a list ending in a comma both fail.
    if (!read_unit_number(value, at, range.low)) return std::nullopt;
    range.high = range.low;
    if (at < value.size() && value[at] == '-') {
      ++at;
      if (!read_unit_number(value, at, range.high) || range.high < range.low) return std::nullopt;
    }
    result.ranges[result.range_count++] = range;
    if (at == value.size()) return result;
    if (value[at] != ',') return std::nullopt;
    ++at;
  }
}

record_terminator terminator_for_unit(const terminator_setting& setting, int unit) {
  for (int i = 0; i < setting.range_count; ++i) {
    // Both ends are inclusive. Ranges may overlap, since they all lead to the same exception
    // terminator.
    if (unit >= setting.ranges[i].low && unit <= setting.ranges[i].high) return setting.exception_terminator;
  }
  return setting.default_terminator;
}

connection_settings settings_for_connection(const run_settings& run, bool no_wrap_margin, bool holds_output,
                                            const char* buffering_threshold) {
  connection_settings result;
  // The order of these checks decides which message appears when several variables are bad: record
  // length, then block size, then buffer count.
  if (run.record_length_error != 0) return {run.record_length_error};
  if (run.block_size_error != 0) return {run.block_size_error};
  if (run.buffer_count_error != 0) return {run.buffer_count_error};

  std::size_t record_buffer;
  if (run.record_length > 0) {
    result.record_length = run.record_length;
    // Cannot overflow, because make_run_settings refuses a record length of INT32_MAX.
    result.wrap_margin = run.record_length + 1;
    record_buffer = static_cast<std::size_t>(run.record_length) + 1;
  } else {
    record_buffer = static_cast<std::size_t>(default_record_length) + 2;
  }
  result.output_block_size = run.block_size * static_cast<std::size_t>(run.buffer_count);
  // The block must hold one whole record plus 4 bytes. A record length of 200 needs at least 205
  // bytes, so a block of 512 stays, while a length of 1000 raises it to 1005.
  if (result.output_block_size < record_buffer + 4) result.output_block_size = record_buffer + 4;
  // Must follow the final block size, which replaces any margin derived from the record length.
  // Two buffers of 2147467264 bytes exceed an int, so the margin is then held at INT_MAX.
  if (no_wrap_margin) {
    result.wrap_margin = result.output_block_size > static_cast<std::size_t>(INT_MAX)
                             ? INT_MAX
                             : static_cast<int>(result.output_block_size);
  }

  if (holds_output) {
    // Holding needs a threshold: a count of at least 1. Unset fails as well.
    const integer_setting threshold = parse_integer_setting(buffering_threshold);
    // The threshold is only checked; its value is not passed on in the result.
    if (threshold.state != integer_setting::state_type::value || threshold.value < 1) {
      return {messages::buffering_threshold_setting};
    }
    result.holds_output = true;
  }
  return result;
}

}  // namespace defslice
