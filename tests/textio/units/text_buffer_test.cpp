/*
 * Checks that text is fitted to a 180-byte buffer by padding or cutting.
 */
#include "textio/units/text_buffer.h"

#include <gtest/gtest.h>

namespace defslice {
namespace {

TEST(text_buffer, short_text_is_blank_padded_and_long_text_cut) {
  text_buffer padded = make_text_buffer("ab");
  EXPECT_EQ(std::string(padded.data(), 3), "ab ");
  EXPECT_EQ(padded[179], ' ');
  std::string long_text(200, 'x');
  // Index 179 is the last byte kept; a cut one byte early would lose this mark.
  long_text[179] = 'y';
  text_buffer cut = make_text_buffer(long_text);
  EXPECT_EQ(cut[179], 'y');
}

TEST(text_buffer, blank_buffer_equals_empty_text) {
  EXPECT_TRUE(is_blank(make_text_buffer("")));
  EXPECT_TRUE(is_blank(make_text_buffer("   ")));
  EXPECT_FALSE(is_blank(make_text_buffer("  a")));
}

}  // namespace
}  // namespace defslice
