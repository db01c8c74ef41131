// Small text helpers shared by the Wubi library's readers.
#pragma once

#include <string_view>
#include <vector>

namespace zivorna::wubi {

// `s` cut at every `sep`; an empty text gives one empty piece.
// SplitFields("a:b:", ':') == {"a", "b", ""}.
[[nodiscard]] std::vector<std::string_view> SplitFields(std::string_view s, char sep);

// Whether `s` is a non-empty run of stroke kinds: h 横/提, s 竖, p 撇,
// n 点/捺, z 折. IsStrokeKinds("hszh") == true; IsStrokeKinds("") == false.
[[nodiscard]] bool IsStrokeKinds(std::string_view s);

// The first code point of a UTF-8 text, and through `length` how many bytes
// it takes; 0 for an empty or malformed start.
[[nodiscard]] char32_t FirstCodePoint(std::string_view s, size_t* length = nullptr);

}  // namespace zivorna::wubi
