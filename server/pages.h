// The server's pages: the six fields of a character and the GBK page that
// carries them, the probe page and the not-found page.
//
// Page format: each field stands between "：</span>" (full-width colon) and
// the next "<bR>", in the order pinyin, Wubi radicals, stroke order, Wubi 86
// code, Wubi 98 code, explanation. Nothing else on the page contains either
// marker: field texts are HTML-escaped (so they hold no "<"), and the markup
// around them and inside the explanation uses other spellings ("<br>").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/wubi_data.h"
#include "server/wubi_tables.h"
#include "wubi/split.h"
#include "text/text.h"

namespace zivorna::server {

// Fields 1 to 5 are shown one line each in the program's label: 256 pixels
// wide, 16-pixel font (DejaVu Sans, with WenQuanYi Micro Hei for Chinese
// characters, each 16 pixels wide). Fields 1 to 3 follow a prefix of seven
// Chinese characters such as "五的汉语拼音：" (112 pixels), fields 4 and 5
// the prefix "86版五笔输入：" (116.34 pixels). Each field is kept within the
// width left beside its prefix, so that no line wraps and all five fit the
// label's height; what does not fit goes into the explanation only, and no
// field is cut.
inline constexpr int kLabelWidth = 256;
// The width every field keeps to (the one beside the wider prefix).
inline constexpr int kLabelFieldMaxWidth = 139;
// The width field `field` (1 to 5) may take.
[[nodiscard]] constexpr int LabelFieldMaxWidth(int field) {
  return field <= 3 ? kLabelWidth - 7 * 16 : kLabelFieldMaxWidth;
}

// The width in pixels that `utf8` takes in the label's 16-pixel font, as
// the label shows it (characters without a GBK form as their reference),
// rounded up.
[[nodiscard]] int LabelWidth(std::string_view utf8);

// The six fields of a character, as UTF-8 HTML fragments (text escaped).
// `table98` and `words98` are a Wubi 98 table the user gave (its characters
// and its words), null when none: it wins over the Wubi 98 codes in `info`.
// Without either, field 5 says that no Wubi 98 table is installed.
[[nodiscard]] std::vector<std::string> BuildFields(const CharInfo& info,
                                                   const CharCodeTable* table98,
                                                   const WordCodeTable* words98 = nullptr);

// The character's page in GBK, carrying `fields` (as BuildFields gives them).
[[nodiscard]] Text BuildCharacterPage(char32_t cp, const std::vector<std::string>& fields);

// The page served at "/" (UTF-8; it carries the UTF-8 bytes of "百度一下",
// the marker the program's connectivity probe looks for).
[[nodiscard]] std::string BuildProbePage();
// The short GBK page of a 404 answer.
[[nodiscard]] Text BuildNotFoundPage();
// The body of a 405 answer (GBK).
[[nodiscard]] Text BuildMethodNotAllowedPage();

// UTF-8 to GBK where every character without a GBK form becomes a numeric
// character reference ("&#x1E3F;"); malformed UTF-8 bytes become U+FFFD's
// reference. EncodeGbkWithReferences("a五") == "a\xCE\xE5".
[[nodiscard]] Text EncodeGbkWithReferences(std::string_view utf8);

// Escapes &, <, > and " for HTML text and attribute values.
[[nodiscard]] std::string EscapeHtml(std::string_view text);

// A verified split as coloured text, each 字根 in its picture colour
// (split_palette.h) followed by its key, then the 识别码 in grey after its
// name, so that it is not read as a 字根. Empty for an unresolved split.
// 好 (with-id g, 女 v, 子 b) ->
//   <font color="#0060C0">女 V</font> <font color="#D03000">子 B</font>
//   ＋识别码 <font color="#303030">G</font>
// (one line). Uses <font> only, which the program's view renders and which
// holds neither of the page's field markers.
[[nodiscard]] std::string SplitColourHtml(const wubi::CharSplit& split);

// Stroke letters (h s p n z) as stroke names: "hszh" -> "横竖折横".
[[nodiscard]] std::string StrokeNames(std::string_view letters);
// Stroke letters as the standard stroke numbers (横1 竖2 撇3 点/捺4 折5):
// "szhzshszhs" (啊) -> "2515212512". Other letters are skipped.
[[nodiscard]] std::string StrokeNumbers(std::string_view letters);

}  // namespace zivorna::server
