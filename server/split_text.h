// How pages and the export table present a character's Wubi 86 split.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "server/wubi_data.h"
#include "wubi/split.h"

namespace zivorna::server {

// The name a GBK page gives a root: its label, else its form.
[[nodiscard]] const std::string& RootDisplay(const wubi::SplitRoot& root);

// The name a picture's legend gives a root: its form where the picture's
// font draws every character of it (`drawable`), else its label (𥃭 is
// shown as 具头), else the form all the same.
[[nodiscard]] const std::string& RootPictureText(const wubi::SplitRoot& root,
                                                 const std::function<bool(char32_t)>& drawable);

// The label's radicals line (field 2), plain text within the label's field
// width: 国 "囗 王 丶 + i", 五 "五（成字字根）", 王 "王（键名）"; an unresolved
// split says "拆分待定" beside the keys of the full code.
[[nodiscard]] std::string SplitLine(const CharInfo& info);

// The explanation's 拆分 section (HTML, text escaped): each root with its
// key, the rule that makes the code, and the simple codes.
[[nodiscard]] std::string SplitSection(const CharInfo& info);

// The header line of the export table, without line break.
[[nodiscard]] std::string SplitTableHeader();
// One line of the export table for `info`, without line break: char,
// code86, short86, roots86, keys86, root_strokes86, stroke_groups86, rule86,
// id_key, status86, TAB-separated.
[[nodiscard]] std::string SplitTableRow(const CharInfo& info);

// Writes the whole table for every character of `data` to `path` (UTF-8),
// through a temporary file renamed into place, so a failed export leaves no
// half-written table; "-" writes to standard output. False with `*error`
// set when the file cannot be written.
[[nodiscard]] bool WriteSplitTable(const WubiData& data, const std::string& path, std::string* error);

}  // namespace zivorna::server
