// The UTF-8 codec under the HTTP layers and the lookup server.
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace zivorna {
namespace {

// The first and last code point of each encoded length, and the code points
// around the surrogate block: each encodes to the bytes the standard gives
// and decodes back to itself.
TEST(Utf8, EncodesAndDecodesEveryLengthAtItsBounds) {
  const std::pair<char32_t, std::string> cases[] = {
      {0x00, std::string(1, '\0')}, {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},           {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},      {0xD7FF, "\xED\x9F\xBF"},
      {0xE000, "\xEE\x80\x80"},     {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [cp, bytes] : cases) {
    std::string encoded = "x";
    AppendUtf8(cp, &encoded);
    EXPECT_EQ(encoded, "x" + bytes) << std::hex << static_cast<unsigned>(cp);
    std::u32string decoded = U"stale";
    EXPECT_TRUE(DecodeUtf8(encoded, &decoded));
    EXPECT_EQ(decoded, (std::u32string{U'x', cp})) << std::hex << static_cast<unsigned>(cp);
  }
}

// Just past each bound the bytes are malformed; the decoder refuses them and
// keeps what it decoded before the fault.
TEST(Utf8, RefusesOverlongSurrogateAndOutOfRangeForms) {
  const char* const bad[] = {
      "\xC1\xBF",          // U+7F in two bytes
      "\xE0\x9F\xBF",      // U+7FF in three bytes
      "\xF0\x8F\xBF\xBF",  // U+FFFF in four bytes
      "\xED\xA0\x80",      // U+D800
      "\xED\xBF\xBF",      // U+DFFF
      "\xF4\x90\x80\x80",  // U+110000
      "\xF5\x80\x80\x80",  // lead byte beyond any code point
      "\xBF",              // continuation byte alone
      "\xF0\x90\x80",      // cut short at the end
      "\xE4\xBA\x20",      // cut short by an ASCII byte
  };
  for (const char* b : bad) {
    std::u32string decoded;
    EXPECT_FALSE(DecodeUtf8(std::string("ab") + b, &decoded))
        << ::testing::PrintToString(std::string(b));
    EXPECT_EQ(decoded, U"ab") << ::testing::PrintToString(std::string(b));
  }
}

TEST(Utf8, DecodesWellFormedTextAndRefusesMalformedBytes) {
  std::u32string cps;
  EXPECT_TRUE(DecodeUtf8("a五\xF0\xA0\x80\x80", &cps));
  EXPECT_EQ(cps, (std::u32string{U'a', U'五', U'\U00020000'}));
  for (const char* bad : {"\x80", "\xC0\xAF", "\xE4\xBA", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"}) {
    EXPECT_FALSE(DecodeUtf8(bad, &cps)) << "bytes: " << ::testing::PrintToString(std::string(bad));
  }
  EXPECT_EQ(SingleCodePoint("五"), U'五');
  EXPECT_EQ(SingleCodePoint("五月"), 0u);
  EXPECT_EQ(SingleCodePoint(""), 0u);
}

}  // namespace
}  // namespace zivorna
