// Base64 against the test vectors of RFC 4648, section 10.
#include <gtest/gtest.h>

#include <string>

#include "platform/base64.h"

namespace tsb {
namespace {

// Encodes known texts with Base64Encode, then checks that Base64EncodeTo writes the same
// characters into a caller's buffer and returns the length that Base64EncodedSize foretells.
std::string Encode(std::string_view text) {
  return Base64Encode(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(Base64Test, Rfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Encode(in), out) << in;
}

TEST(Base64Test, HighBytesUseTheWholeAlphabet) {
  // The bits regroup as 111110 111111 111110 111111, or 62 63 62 63, the last two characters of
  // the alphabet.
  EXPECT_EQ(Encode("\xFB\xFF\xBF"), "+/+/");
  // The explicit length is needed, as a plain literal would end at its first zero byte.
  EXPECT_EQ(Encode(std::string("\0\0\0", 3)), "AAAA");
}

TEST(Base64Test, EncodingIntoABufferWritesTheSameText) {
  const char* cases[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar", "\xFB\xFF\xBF"};
  for (const char* text : cases) {
    const std::string_view in(text);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(in.data()),
                                              in.size());
    // One character more than needed: the final # must survive, or the encoder wrote too far.
    std::string out(Base64EncodedSize(in.size()) + 1, '#');
    EXPECT_EQ(Base64EncodeTo(bytes, out.data()), Base64EncodedSize(in.size())) << text;
    EXPECT_EQ(out.back(), '#') << text;
    out.pop_back();
    EXPECT_EQ(out, Encode(in)) << text;
  }
  EXPECT_EQ(Base64EncodedSize(0), 0u);
  EXPECT_EQ(Base64EncodedSize(1), 4u);
  EXPECT_EQ(Base64EncodedSize(3), 4u);
  EXPECT_EQ(Base64EncodedSize(4), 8u);
}

}  // namespace
}  // namespace tsb
