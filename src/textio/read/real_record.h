// A record that holds a whole group of real values on its own, in the plainest free form:
// number texts of the common form separated by spaces and tabs. Such a record gives the
// same values read this way as read by the free-form reader, without its general state.
#pragma once

#include <cstddef>
#include <span>

namespace defslice {

// Reads the first `skipped + count` values of the record `record`..`end` when they are
// all there and all plain: blanks (spaces, tabs), then common number texts (an optional
// sign, digits with at most one point, an optional exponent) that end at a blank or at
// `end`, each with a value that the digit entry gives. The first `skipped` values are
// dropped; of the next `count`, the ones at the places `picks` (ascending, each below
// `count`, counted from 0) are stored in values[0], values[1] ..., and the others are
// only checked. What follows them on the record is not looked at. The record must be
// padded (its end byte is a line feed, a carriage return or a NUL byte, and
// text_padding bytes from `end` on can be read).
//
// Returns false, and then `values` may hold some of the values, when the record has
// fewer values, or any other byte or form before the last of them (a comma, a slash, a
// repeat count, a quoted or logical text, INF or NAN, more digits than the digit entry
// takes, a carriage return inside the record). For a record this takes, a free-form
// read of `skipped + count` reals that starts at the record takes exactly these values
// and leaves the rest of the record unread.
bool take_real_record(const char* record, const char* end, std::size_t skipped, std::size_t count,
                      std::span<const std::size_t> picks, float* values);

// The machine code of take_real_record: one for any x86-64 processor, one that checks
// the texts of 64 bytes at a time with AVX2. take_real_record runs the last one that
// the processor can run. Both give the same results. The AVX2 code is built only for
// x86-64 without DEFSLICE_PORTABLE; elsewhere no processor can run it.
enum class real_record_code { portable, avx2 };
inline constexpr real_record_code every_real_record_code[] = {real_record_code::portable, real_record_code::avx2};

// Whether this processor can run `code`.
bool can_run(real_record_code code);

// take_real_record in the given code (one that can_run), for checking both.
bool take_real_record_as(real_record_code code, const char* record, const char* end, std::size_t skipped,
                         std::size_t count, std::span<const std::size_t> picks, float* values);

}  // namespace defslice
