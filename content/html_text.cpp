#include "content/html_text.h"

#include <cstdio>

#include "platform/gbk.h"
#include "text/utf8.h"

namespace zivorna::content {

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

Text EncodeGbkWithReferences(std::string_view utf8) {
  bool lossless = false;
  Text whole = platform::Utf8ToGbk(utf8, &lossless);
  // A byte the program's GBK reading would reject (0x80, which one codec
  // gives the euro sign) counts as having no GBK form too.
  if (lossless && platform::IsValidGbk(whole)) return whole;
  // Some character has no GBK form: convert character by character.
  Text out;
  size_t i = 0;
  while (i < utf8.size()) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    if (b0 < 0x80) {
      out += static_cast<char>(b0);
      ++i;
      continue;
    }
    size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
    std::u32string cps;
    char32_t cp = 0xFFFD;
    if (i + len <= utf8.size() && DecodeUtf8(utf8.substr(i, len), &cps) && cps.size() == 1) {
      cp = cps[0];
    } else {
      len = 1;  // a stray byte: skip it alone
    }
    bool ok = false;
    Text gbk = cp == 0xFFFD ? Text() : platform::Utf8ToGbk(utf8.substr(i, len), &ok);
    if (ok && platform::IsValidGbk(gbk)) {
      out += gbk;
    } else {
      char ref[16];
      std::snprintf(ref, sizeof ref, "&#x%X;", static_cast<unsigned>(cp));
      out += ref;
    }
    i += len;
  }
  return out;
}

}  // namespace zivorna::content
