// Base64 against the test vectors of RFC 4648, section 10.
#include <gtest/gtest.h>

#include <string>

#include "platform/base64.h"

namespace tsb {
namespace {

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
  EXPECT_EQ(Encode("\xFB\xFF\xBF"), "+/+/");
  EXPECT_EQ(Encode(std::string("\0\0\0", 3)), "AAAA");
}

}  // namespace
}  // namespace tsb
