// How pages and the export table present a character's Wubi 86 and Wubi 98
// splits.
#pragma once

#include <string>
#include <vector>

#include "content/wubi_data.h"
#include "wubi/split.h"

namespace zivorna::content {

// A verified split as coloured text, each 字根 in its picture colour
// (split_palette.h) followed by its key, then the 识别码 in grey after its
// name, so that it is not read as a 字根. Empty for an unresolved split.
// 好 (with-id g, 女 v, 子 b) ->
//   <font color="#0060C0">女 V</font> <font color="#D03000">子 B</font>
//   ＋识别码 <font color="#303030">G</font>
// (one line). Uses <font> only, which the program's view renders and which
// holds neither of the page's field markers.
[[nodiscard]] std::string SplitColourHtml(const wubi::CharSplit& split);

// The label's radicals line (field 2), plain text within the label's field
// width: 国 "囗 王 丶 + i", 五 "五（成字字根）", 王 "王（键名）"; an unresolved
// split says "拆分待定" beside the keys of the full code.
[[nodiscard]] std::string SplitLine(const CharInfo& info);

// The explanation's 拆分 section (HTML, text escaped): each root with its
// key, the rule that makes the code, and the simple codes.
[[nodiscard]] std::string SplitSection(const CharInfo& info);

// The explanation's 98版拆分 section, in the form of SplitSection: each 码元
// in its colour with its key, the rule with the 98 full code, and the 98
// simple codes; "98版拆分待定" with why when the 98 split is unresolved or
// the data has no Wubi 98 codes.
[[nodiscard]] std::string SplitSection98(const CharInfo& info);

// The header line of the export table, without line break.
[[nodiscard]] std::string SplitTableHeader();
// One line of the export table for `info`, without line break: char,
// code86, short86, roots86, keys86, root_strokes86, stroke_groups86, rule86,
// id_key, status86 (verified, verified-groups-undecided or unresolved), then
// the same for Wubi 98 (code98 … status98; all empty when the data was made
// without a Wubi 98 table), TAB-separated.
[[nodiscard]] std::string SplitTableRow(const CharInfo& info);

// Writes the whole table for every character of `data` to `path` (UTF-8),
// through a temporary file renamed into place, so a failed export leaves no
// half-written table; "-" writes to standard output. False with `*error`
// set when the file cannot be written.
[[nodiscard]] bool WriteSplitTable(const WubiData& data, const std::string& path, std::string* error);

}  // namespace zivorna::content
