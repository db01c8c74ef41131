// Small text helpers shared by the Wubi library's readers.
#pragma once

#include <string_view>
#include <vector>

namespace zivorna::wubi {

// `s` cut at every `sep`; an empty text gives one empty piece.
// SplitFields("a:b:", ':') == {"a", "b", ""}.
[[nodiscard]] std::vector<std::string_view> SplitFields(std::string_view s, char sep);

// The first code point of a UTF-8 text, and through `length` how many bytes
// it takes; 0 for an empty or malformed start.
[[nodiscard]] char32_t FirstCodePoint(std::string_view s, size_t* length = nullptr);

}  // namespace zivorna::wubi
