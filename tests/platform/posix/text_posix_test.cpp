// Lenient conversions of the POSIX backend in a code page other than UTF-8:
// a character without a mapping is one "?" whatever its length in UTF-16,
// and a byte without a mapping becomes U+FFFD, as in the UTF-8 codec.
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace tsb {
namespace {

TEST(TextPosixTest, LenientAnsiConversionsReplaceEachCharacterOnce) {
  EXPECT_EQ(LenientToNarrow(936, u"a\U0001F3AE\u4E2D"), "a?\xD6\xD0");
  EXPECT_EQ(LenientToWide(936, "\xD6\xD0\xFF"), u"\u4E2D\uFFFD");
}

}  // namespace
}  // namespace tsb
