// The three text-to-number conversions on arbitrary texts and parameters.
//
// Input: byte 0 gives the implied decimal places (low 7 bits), byte 1 the scale factor
// (a signed byte), byte 2 the blank mode (low bit); the rest is the text.
//
// Properties checked:
// - each result and status is the same on a second call and with flush-to-zero and
//   denormals-are-zero set, as the tool's arithmetic runs;
// - an ok real is finite unless the text (after white space and a sign) is a special
//   word, and a real that is not a NaN carries the text's sign;
// - the 32-bit integer agrees with a plain digit-by-digit reading of the text;
// - for plain decimal texts, the binary64 conversion equals strtod (correctly rounded
//   where at most 17 significant digits leave no near-tie), and the binary32 conversion
//   equals strtod rounded to binary32 where the decimal value is an integer of at most
//   15 digits times a power of ten up to 10^22 (every step of the binary64 sequence is
//   then exact but the last).
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "in_process_run.h"
#include "support/conversion_status_name.h"
#include "textio/convert/number_parse.h"
#include "textio/run/floating_point_mode.h"

namespace {

using defslice::blank_mode;
using defslice::conversion_status;
using defslice::testing::conversion_status_name;

bool same(const defslice::real32_result& a, const defslice::real32_result& b) {
  if (a.status != b.status) return false;
  return a.status != conversion_status::ok ||
         std::bit_cast<std::uint32_t>(a.value) == std::bit_cast<std::uint32_t>(b.value);
}

bool same(const defslice::real64_result& a, const defslice::real64_result& b) {
  if (a.status != b.status) return false;
  return a.status != conversion_status::ok ||
         std::bit_cast<std::uint64_t>(a.value) == std::bit_cast<std::uint64_t>(b.value);
}

bool same(const defslice::int32_result& a, const defslice::int32_result& b) {
  return a.status == b.status && (a.status != conversion_status::ok || a.value == b.value);
}

// Where the text's sign and first letter are: after leading white space (0x09 to 0x0D
// and blanks) and an optional sign, within the part before any NUL byte.
struct text_start {
  bool negative = false;
  char first = '\0';
};

text_start start_of(const std::string& text) {
  text_start start;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= 0x09 && text[i] <= 0x0D))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) start.negative = text[i++] == '-';
  if (i < text.size()) start.first = text[i];
  return start;
}

bool is_special_letter(char c) { return c == 'i' || c == 'I' || c == 'n' || c == 'N'; }

// The 32-bit integer reading, straight from its rules: blanks skipped everywhere, a tab
// or any byte other than a digit or a blank after the optional sign is invalid, a
// magnitude beyond 2^63 - 1 or a value beyond 32 bits is overflow.
defslice::int32_result reference_int32(const std::string& text) {
  if (text.find('\t') != std::string::npos) return {0, conversion_status::invalid};
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned __int128 magnitude = 0;
  const unsigned __int128 cap = (static_cast<unsigned __int128>(1) << 64);
  for (; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    if (text[i] < '0' || text[i] > '9') return {0, conversion_status::invalid};
    magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
    if (magnitude > cap) magnitude = cap;
  }
  if (magnitude > static_cast<unsigned __int128>(INT64_MAX)) return {0, conversion_status::overflow};
  if (magnitude > (negative ? 2147483648u : 2147483647u)) return {0, conversion_status::overflow};
  const long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  return {static_cast<std::int32_t>(value), conversion_status::ok};
}

// A plain decimal text: optional sign, digits with at most one point (at least one
// digit), optional "e" or "E", optional sign and 1 to 6 exponent digits.
struct plain_decimal {
  bool plain = false;
  int significant = 0;  // from the first non-zero mantissa digit to the last digit
  long long power = 0;  // the exponent minus the digits after the point
};

plain_decimal classify(const std::string& text) {
  plain_decimal d;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  int mantissa_digits = 0;
  int after_point = 0;
  bool point = false;
  bool nonzero_seen = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    ++mantissa_digits;
    if (point) ++after_point;
    if (c != '0') nonzero_seen = true;
    if (nonzero_seen) ++d.significant;
  }
  if (mantissa_digits == 0) return d;
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t first = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (i - first == 6) return d;
      exponent = exponent * 10 + (text[i++] - '0');
    }
    if (i == first) return d;
    if (negative) exponent = -exponent;
  }
  if (i != text.size()) return d;
  d.plain = true;
  d.power = exponent - after_point;
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int decimals = data[0] & 0x7F;
  const int scale = static_cast<std::int8_t>(data[1]);
  const blank_mode blanks = (data[2] & 1) != 0 ? blank_mode::ignored : blank_mode::as_zero;
  // A copy of exactly the text's length, so that a read past it is caught.
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  const char* bytes = text.data();
  const std::size_t length = text.size();

  const defslice::floating_point_state state_at_start = defslice::save_floating_point_state();
  defslice::set_run_floating_point_mode(false);
  const auto real32 = defslice::text_to_real32(bytes, length, decimals, scale, blanks);
  const auto real32_plain = defslice::text_to_real32(bytes, length, 0, 0, blank_mode::as_zero);
  const auto real64 = defslice::text_to_real64(bytes, length);
  const auto int32 = defslice::text_to_int32(bytes, length);

  FUZZ_CHECK(same(real32, defslice::text_to_real32(bytes, length, decimals, scale, blanks)), "real32 unstable");
  FUZZ_CHECK(same(real64, defslice::text_to_real64(bytes, length)), "real64 unstable");
  FUZZ_CHECK(same(int32, defslice::text_to_int32(bytes, length)), "int32 unstable");

  defslice::set_run_floating_point_mode(true);
  const auto real32_ftz = defslice::text_to_real32(bytes, length, decimals, scale, blanks);
  const auto real64_ftz = defslice::text_to_real64(bytes, length);
  defslice::restore_floating_point_state(state_at_start);
  FUZZ_CHECK(same(real32, real32_ftz), "real32 depends on flush-to-zero: %08x %s / %08x %s",
             std::bit_cast<std::uint32_t>(real32.value), conversion_status_name(real32.status),
             std::bit_cast<std::uint32_t>(real32_ftz.value), conversion_status_name(real32_ftz.status));
  FUZZ_CHECK(same(real64, real64_ftz), "real64 depends on flush-to-zero");

  // The real conversions look at the text up to its first NUL byte.
  const std::string before_nul = text.substr(0, text.find('\0'));
  const text_start start = start_of(before_nul);
  for (const auto* result : {&real32, &real32_plain}) {
    if (result->status != conversion_status::ok) continue;
    FUZZ_CHECK(std::isfinite(result->value) || is_special_letter(start.first), "non-finite real32 from a number text");
    FUZZ_CHECK(std::isnan(result->value) || std::signbit(result->value) == start.negative, "real32 sign");
  }
  if (real64.status == conversion_status::ok) {
    FUZZ_CHECK(std::isfinite(real64.value) || is_special_letter(start.first), "non-finite real64 from a number text");
    FUZZ_CHECK(std::isnan(real64.value) || std::signbit(real64.value) == start.negative, "real64 sign");
  }

  const auto expected_int32 = reference_int32(text);
  FUZZ_CHECK(same(int32, expected_int32), "int32 %d %s, reference %d %s", int32.value,
             conversion_status_name(int32.status), expected_int32.value, conversion_status_name(expected_int32.status));

  const plain_decimal plain = classify(text);
  if (plain.plain) {
    errno = 0;
    const double reference = std::strtod(text.c_str(), nullptr);
    const bool out_of_range = std::isinf(reference);
    if (plain.significant <= 17) {
      if (out_of_range) {
        FUZZ_CHECK(real64.status == conversion_status::overflow, "real64 of a text beyond binary64 is %s",
                   conversion_status_name(real64.status));
      } else {
        FUZZ_CHECK(real64.status == conversion_status::ok &&
                       std::bit_cast<std::uint64_t>(real64.value) == std::bit_cast<std::uint64_t>(reference),
                   "real64 %a %s, strtod %a", real64.value, conversion_status_name(real64.status), reference);
      }
    }
    if (plain.significant >= 1 && plain.significant <= 15 && plain.power >= 0 && plain.power <= 22) {
      constexpr double x_max = std::bit_cast<double>(std::uint64_t{0x47EFFFFFEFFFFFFF});
      if (std::fabs(reference) > x_max) {
        FUZZ_CHECK(real32_plain.status == conversion_status::overflow, "real32 beyond binary32 is %s",
                   conversion_status_name(real32_plain.status));
      } else {
        const float expected = static_cast<float>(reference);
        FUZZ_CHECK(real32_plain.status == conversion_status::ok &&
                       std::bit_cast<std::uint32_t>(real32_plain.value) == std::bit_cast<std::uint32_t>(expected),
                   "real32 %a %s, strtod rounded %a", static_cast<double>(real32_plain.value),
                   conversion_status_name(real32_plain.status), static_cast<double>(expected));
      }
    }
  }
  return 0;
}
