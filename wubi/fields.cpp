/*
 * Small parsing helpers: splitting text at a separator, checking a run of stroke kinds, and
 * decoding the first UTF-8 code point.
 */
#include "wubi/fields.h"

namespace zivorna::wubi {

std::vector<std::string_view> SplitFields(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t i = 0;
  for (;;) {
    // Each separator found closes a piece, and the piece after the last one runs to the end, so n
    // separators give n+1 pieces.
    const size_t j = s.find(sep, i);
    out.push_back(s.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
    if (j == std::string_view::npos) return out;
    i = j + 1;
  }
}

bool IsStrokeKinds(std::string_view s) {
  return !s.empty() && s.find_first_not_of("hspnz") == std::string_view::npos;
}

char32_t FirstCodePoint(std::string_view s, size_t* length) {
  if (length != nullptr) *length = 0;
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  size_t len = 0;
  char32_t cp = 0;
  // The lead byte gives the length, 1 to 4, and its own payload bits. A byte that fits no pattern,
  // such as a stray continuation byte, gives 0.
  if (b0 < 0x80) {
    len = 1;
    cp = b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text, or broken by a byte that is not 10xxxxxx, gives
  // 0, and `length` stays 0.
  if (s.size() < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (length != nullptr) *length = len;
  return cp;
}

}  // namespace zivorna::wubi
