// What a character's page says: its six fields and the GBK page that carries
// them; and the fixed pages the server answers with (the probe page, the
// not-found and method-not-allowed pages).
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

#include "content/html_text.h"
#include "content/label_text.h"
#include "content/wubi_data.h"
#include "text/text.h"
#include "wubi/code_table.h"
#include "wubi/split.h"

namespace zivorna::content {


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

// Stroke letters (h s p n z) as stroke names: "hszh" -> "横竖折横".
[[nodiscard]] std::string StrokeNames(std::string_view letters);
// Stroke letters as the standard stroke numbers (横1 竖2 撇3 点/捺4 折5):
// "szhzshszhs" (啊) -> "2515212512". Other letters are skipped.
[[nodiscard]] std::string StrokeNumbers(std::string_view letters);

}  // namespace zivorna::content
