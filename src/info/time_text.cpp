#include "info/time_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "textio/message_numbers.h"
#include "textio/read/free_form_reader.h"
#include "textio/units/text_buffer.h"

namespace defslice::info {
namespace {

// A positive decimal: its significant digits (no leading or trailing zeros) and the
// power of ten of the first one.
struct decimal {
  std::string digits;
  int exponent;
};

// The exact decimal value of a positive finite binary32 value.
decimal exact_decimal(float magnitude) {
  // 120 digits hold every binary32 value exactly (the longest needs 105).
  char text[160];
  const auto result =
      std::to_chars(text, text + sizeof text, static_cast<double>(magnitude), std::chars_format::scientific, 120);
  const std::string_view written(text, static_cast<std::size_t>(result.ptr - text));
  const std::size_t e = written.find('e');
  decimal value;
  for (char c : written.substr(0, e)) {
    if (c != '.') value.digits += c;
  }
  std::from_chars(written.data() + e + 1 + (written[e + 1] == '+'), written.data() + written.size(), value.exponent);
  while (value.digits.size() > 1 && value.digits.back() == '0') value.digits.pop_back();
  return value;
}

// `value` with its last digit raised by one (the digits as one integer, plus one).
decimal next_up(decimal value) {
  std::size_t i = value.digits.size();
  while (i > 0 && value.digits[i - 1] == '9') value.digits[--i] = '0';
  if (i == 0) {
    value.digits.insert(value.digits.begin(), '1');
    ++value.exponent;
  } else {
    ++value.digits[i - 1];
  }
  while (value.digits.size() > 1 && value.digits.back() == '0') value.digits.pop_back();
  return value;
}

// The plain spelling of a decimal ("8100.0005", "0.65", "21000"), or the exponent one
// ("1.5e30") when the plain one would need more than five zeros beyond the digits.
// The free-form reader reads both.
std::string spell(const decimal& value, bool negative) {
  const std::string& s = value.digits;
  const int n = static_cast<int>(s.size());
  const int e = value.exponent;
  std::string text = negative ? "-" : "";
  if (e >= n - 1 && e - (n - 1) <= 5) {
    text += s + std::string(static_cast<std::size_t>(e - (n - 1)), '0');
  } else if (e >= 0 && e < n - 1) {
    text += s.substr(0, static_cast<std::size_t>(e + 1)) + "." + s.substr(static_cast<std::size_t>(e + 1));
  } else if (e < 0 && e >= -6) {
    text += "0." + std::string(static_cast<std::size_t>(-e - 1), '0') + s;
  } else {
    text += s.substr(0, 1);
    if (n > 1) text += "." + s.substr(1);
    text += "e" + std::to_string(e);
  }
  return text;
}

bool selects(const std::string& text, float compared) {
  const std::optional<float> time = read_time_text(text);
  return time.has_value() && time_matches(*time, compared);
}

}  // namespace

namespace {

// A sentinel tells a read that stores nothing (a leading null or slash) from one that
// stores; no text reads as this NaN payload.
constexpr std::uint32_t unset_bits = 0x7FA5A5A5u;

// The time stage's read of `text` into `time` (which it leaves as it is when the read
// stores nothing): the message number, none when the read succeeded.
int read_first_value(const text_buffer& dummy, float& time) {
  const input_item items[] = {input_item::of(time)};
  const record_source internal{true, nullptr, nullptr, false};
  return fill_free_form({dummy.data(), dummy.size()}, internal, items);
}

}  // namespace

std::optional<float> read_time_text(std::string_view text) {
  float time = std::bit_cast<float>(unset_bits);
  if (read_first_value(make_text_buffer(text), time) != messages::none) return std::nullopt;
  if (std::bit_cast<std::uint32_t>(time) == unset_bits) return std::nullopt;
  return time;
}

time_argument read_time_argument(std::string_view text) {
  time_argument argument;
  const text_buffer dummy = make_text_buffer(text);
  if (is_blank(dummy)) {
    argument.blank = true;
    return argument;
  }
  argument.message = read_first_value(dummy, argument.time);
  return argument;
}

std::string shortest_time_text(float compared) {
  if (std::isnan(compared)) return {};
  const bool negative = std::signbit(compared);
  if (std::isinf(compared)) {
    std::string text = negative ? "-INF" : "INF";
    if (selects(text, compared)) return text;
  } else if (time_matches(0.0f, compared)) {
    if (selects("0", compared)) return "0";
  } else {
    const decimal exact = exact_decimal(std::fabs(compared));
    // The n-digit decimals on either side of the value, nearest first, for n = 1, 2,
    // ...: a reading that keeps the order of the texts' values reads a farther n-digit
    // text as the value only if it reads a nearer one so too.
    for (std::size_t n = 1; n <= exact.digits.size(); ++n) {
      decimal below{exact.digits.substr(0, n), exact.exponent};
      while (below.digits.size() > 1 && below.digits.back() == '0') below.digits.pop_back();
      const bool exact_here = n == exact.digits.size();
      if (exact_here) {
        const std::string text = spell(below, negative);
        if (selects(text, compared)) return text;
        break;
      }
      // The rest of the digits against one half of the last kept place.
      const char next = exact.digits[n];
      const bool above_half = next > '5' || (next == '5' && n + 1 < exact.digits.size());
      const bool half = next == '5' && n + 1 == exact.digits.size();
      const bool last_even = (exact.digits[n - 1] - '0') % 2 == 0;
      const decimal above = next_up({exact.digits.substr(0, n), exact.exponent});
      const bool above_first = above_half || (half && !last_even);
      const std::string first = spell(above_first ? above : below, negative);
      if (selects(first, compared)) return first;
      const std::string second = spell(above_first ? below : above, negative);
      if (selects(second, compared)) return second;
    }
  }
  // Not reached for any binary32 value that the reading can produce; kept as the
  // fallback that is at least the nearest text.
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, compared);
  return std::string(text, result.ptr);
}

std::vector<level_choice> choose_levels(std::span<const float> time_array) {
  std::vector<level_choice> levels(time_array.size());
  // The last level of each compared value, found from the end; +0 and -0 are one key.
  std::unordered_map<std::uint32_t, std::int32_t> last_of;
  for (std::size_t i = time_array.size(); i-- > 0;) {
    level_choice& choice = levels[i];
    choice.level = static_cast<std::int32_t>(i + 1);
    choice.table = time_array[i];
    choice.compared = compared_time(choice.table);
    choice.selectable = false;
    choice.shadowed_by = 0;
    if (std::isnan(choice.compared)) continue;
    // Zero and values that compare as zero share the key of +0.
    const std::uint32_t key = time_matches(0.0f, choice.compared) ? 0u : std::bit_cast<std::uint32_t>(choice.compared);
    const auto [at, fresh] = last_of.try_emplace(key, choice.level);
    if (!fresh) {
      choice.shadowed_by = at->second;
      continue;
    }
    choice.selectable = true;
    choice.time = shortest_time_text(choice.compared);
  }
  return levels;
}

}  // namespace defslice::info
