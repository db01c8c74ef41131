// UTF-8 encoding and strict decoding of Unicode code points, shared by the
// HTTP layers and the lookup server. What to do with text that does not
// decode is the caller's choice: the decoder only says that it did not.
#pragma once

#include <string>
#include <string_view>

namespace zivorna {

// Appends the UTF-8 form of `cp` (one to four bytes) to `out`.
// AppendUtf8(U'五', &s) appends "\xE4\xBA\x94".
void AppendUtf8(char32_t cp, std::string* out);

// Decodes a well-formed UTF-8 text into code points, replacing `*out`.
// False at the first malformed sequence (a stray or cut-short sequence, an
// overlong form, an encoded surrogate, a value beyond U+10FFFF); `*out` then
// holds the code points before it.
[[nodiscard]] bool DecodeUtf8(std::string_view utf8, std::u32string* out);

// The one code point of a UTF-8 text holding exactly one well-formed
// character; 0 otherwise. SingleCodePoint("五") == U'五'; "五月" and "" give 0.
[[nodiscard]] char32_t SingleCodePoint(std::string_view utf8);

}  // namespace zivorna
