/*
 * Runs generated number texts through the conversions and through the exact reference, and
 * collects the differences in one differential_report. run_number_parse_differential draws the
 * texts and hands them to the compare functions, which share that report: they raise its counters
 * and pass a description of a difference to note. Real conversions are made once with the
 * floating-point mode clear and once with it set, against a single reference result. Values are
 * compared by their bits.
 */
#include "textio/convert/number_parse_differential.h"

#include <bit>
#include <cstdio>

#include "support/conversion_status_name.h"
#include "textio/convert/number_parse.h"
#include "textio/convert/number_parse_reference.h"
#include "textio/convert/number_text_generator.h"
#include "textio/run/floating_point_mode.h"
#include "textio/scan/token_scanner.h"

namespace defslice::testing {
namespace {

// Shows a text unambiguously in a report: quotes, backslashes and unprintable bytes become \xHH,
// so a tab reads \x09 and an embedded NUL stays visible.
std::string printable(const std::string& text) {
  std::string out = "\"";
  // Unsigned, so that a byte of 0x80 or above formats as two hex digits and not as a sign-extended
  // int.
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out + "\"";
}

// What `call` returns when made with the run's floating-point mode set (ftz) or clear.
template <typename call_type>
auto in_mode(bool ftz, call_type call) {
  // Destroyed after the result of `call` has been formed, so the whole conversion runs in the
  // chosen mode.
  const scoped_floating_point_mode mode(ftz);
  return call();
}

void note(differential_report& report, const std::string& what) {
  ++report.mismatches;
  // Each difference is counted but only the first 20 descriptions are kept, which bounds memory
  // when a conversion fails on most texts.
  if (report.first_mismatches.size() < 20) report.first_mismatches.push_back(what);
}

bool same_real32(real32_result got, const reference_real32& want) {
  if (got.status != want.status) return false;
  // Comparing bits tells -0 from +0 and lets equal NaNs match, which == on floats would not. On
  // overflow the value must agree too; for an invalid text it is ignored.
  return want.status == conversion_status::invalid || std::bit_cast<std::uint32_t>(got.value) == want.bits;
}

void compare_real32(differential_report& report, const generated_real_text& g) {
  // Computed once outside the loop: the expected result does not depend on the mode.
  const reference_real32 want = reference_text_to_real32(g.text, g.implied_decimals, g.scale_factor, g.blanks);
  for (const bool ftz : {false, true}) {
    const real32_result got = in_mode(ftz, [&] {
      return text_to_real32(g.text.data(), g.text.size(), g.implied_decimals, g.scale_factor, g.blanks);
    });
    // A text that fails in both modes adds two mismatches, while real32_texts below grows by one.
    if (!same_real32(got, want)) {
      char line[160];
      std::snprintf(line, sizeof line, " d=%d k=%d %s ftz=%d: got %08X %s, want %08X %s", g.implied_decimals,
                    g.scale_factor, g.blanks == blank_mode::ignored ? "ignored" : "as_zero", ftz,
                    std::bit_cast<std::uint32_t>(got.value), conversion_status_name(got.status), want.bits,
                    conversion_status_name(want.status));
      note(report, "real32 " + printable(g.text) + line);
    }
  }
  ++report.real32_texts;
}

// The reader converts a common number text from the digits that its scan accumulated.
void compare_digit_entry(differential_report& report, const std::string& text) {
  const common_number number = scan_common_number(text.data(), text.data() + text.size());
  // Texts that the scan does not take, or whose digits it could not hold exactly, are left out and
  // not counted.
  if (number.length == 0 || !number.exact) return;
  // The scan may stop before the end of the text, so the reference gets just the part that was
  // taken.
  const std::string taken = text.substr(0, number.length);
  const reference_real32 want = reference_text_to_real32(taken, 0, 0, blank_mode::as_zero);
  for (const bool ftz : {false, true}) {
    const real32_result got =
        in_mode(ftz, [&] { return decimal_to_real32(number.digits, number.scale, number.negative); });
    if (!same_real32(got, want)) {
      char line[160];
      std::snprintf(line, sizeof line, " digits=%llu scale=%d ftz=%d: got %08X %s, want %08X %s",
                    static_cast<unsigned long long>(number.digits), number.scale, ftz,
                    std::bit_cast<std::uint32_t>(got.value), conversion_status_name(got.status), want.bits,
                    conversion_status_name(want.status));
      note(report, "digit entry " + printable(taken) + line);
    }
  }
  ++report.digit_entry_texts;

  // The short form, as the reader meets it at the end of a padded record.
  const std::string padded = taken + '\n' + std::string(text_padding, '9');
  short_form form;
  // Not of the short form: the text stays counted under digit_entry_texts, so the short texts are
  // a subset of those.
  if (match_padded_short_text(padded.data(), padded.data() + taken.size(), form) == nullptr) return;
  for (const bool ftz : {false, true}) {
    const float got = in_mode(ftz, [&] { return short_form_to_real32(form); });
    // The short conversion returns a bare float, so it is paired with ok; a reference status other
    // than ok is then a mismatch.
    if (!same_real32({got, conversion_status::ok}, want)) {
      char line[160];
      std::snprintf(line, sizeof line, " joined=%016llX point=%u ftz=%d: got %08X, want %08X %s",
                    static_cast<unsigned long long>(form.joined), form.point, ftz, std::bit_cast<std::uint32_t>(got),
                    want.bits, conversion_status_name(want.status));
      note(report, "short entry " + printable(taken) + line);
    }
  }
  ++report.short_entry_texts;
}

void compare_real64(differential_report& report, const std::string& text) {
  const reference_real64 want = reference_text_to_real64(text);
  for (const bool ftz : {false, true}) {
    const real64_result got = in_mode(ftz, [&] { return text_to_real64(text.data(), text.size()); });
    // Same rule as same_real32: the bits count unless the text is invalid.
    const bool same = got.status == want.status && (want.status == conversion_status::invalid ||
                                                    std::bit_cast<std::uint64_t>(got.value) == want.bits);
    if (!same) {
      char line[128];
      std::snprintf(line, sizeof line, ": got %016llX %s, want %016llX %s",
                    static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(got.value)),
                    conversion_status_name(got.status), static_cast<unsigned long long>(want.bits),
                    conversion_status_name(want.status));
      note(report, "real64 " + printable(text) + line);
    }
  }
  ++report.real64_texts;
}

void compare_int32(differential_report& report, const std::string& text) {
  const reference_int32 want = reference_text_to_int32(text);
  const int32_result got = text_to_int32(text.data(), text.size());
  // Stricter on status than on value: the number is compared only when the reference says ok, so
  // whatever accompanies an overflow is ignored. No mode loop is needed for an integer result.
  const bool same = got.status == want.status && (want.status != conversion_status::ok || got.value == want.value);
  if (!same) {
    char line[96];
    std::snprintf(line, sizeof line, ": got %d %s, want %d %s", got.value, conversion_status_name(got.status),
                  want.value, conversion_status_name(want.status));
    note(report, "int32 " + printable(text) + line);
  }
  ++report.int32_texts;
}

}  // namespace

differential_report run_number_parse_differential(std::uint64_t seed, std::uint64_t count) {
  differential_report report;
  number_text_generator generator(seed);
  for (std::uint64_t i = 0; i < count; ++i) {
    const generated_real_text g = generator.next_real();
    compare_real32(report, g);
    compare_digit_entry(report, g.text);
    // With count = 10 this holds for i = 0, 4 and 8, giving 3 binary64 texts and 6 integer texts:
    // the real text itself and one made by next_integer each time.
    if (i % 4 == 0) {
      compare_real64(report, g.text);
      compare_int32(report, g.text);
      compare_int32(report, generator.next_integer());
    }
  }
  return report;
}

}  // namespace defslice::testing
