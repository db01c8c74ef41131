/*
 * Converts between Unicode code points and UTF-8 bytes: AppendUtf8 writes one code point as one to
 * four bytes, and DecodeUtf8 reads a whole text strictly, stopping at the first malformed
 * sequence. SingleCodePoint builds on DecodeUtf8 to accept only a text of exactly one character.
 */
#include "text/utf8.h"

namespace zivorna {

void AppendUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // The top bits go in the lead byte and the low six in a continuation byte: U+00E9 gives
    // 0xC0|0x03 = 0xC3, then 0x80|0x29 = 0xA9.
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool DecodeUtf8(std::string_view utf8, std::u32string* out) {
  out->clear();
  size_t i = 0;
  while (i < utf8.size()) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // Lead bytes 0xC0 and 0xC1 can only start overlong two-byte forms, and 0xF5 and above only
    // values beyond U+10FFFF. So they fall to the else branch, together with stray continuation
    // bytes 0x80 to 0xBF.
    if (b0 < 0x80) {
      len = 1, cp = b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (i + len > utf8.size()) return false;  // sequence cut short
    for (size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(utf8[i + k]);
      // Each continuation byte must have the form 10xxxxxx; its low six bits are shifted in.
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are malformed.
    if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    out->push_back(cp);
    i += len;
  }
  return true;
}

char32_t SingleCodePoint(std::string_view utf8) {
  std::u32string cps;
  // 0 is also the failure value, so a text holding only U+0000 cannot be told from a failure.
  if (!DecodeUtf8(utf8, &cps) || cps.size() != 1) return 0;
  return cps[0];
}

}  // namespace zivorna
