#include "databuild/stroke_table.h"

#include "text/utf8.h"
#include "wubi/fields.h"

namespace zivorna::databuild {

std::optional<std::vector<StrokeFix>> ParseStrokeFixes(std::string_view text, std::string* error) {
  std::vector<StrokeFix> fixes;
  int lineNo = 0;
  for (std::string_view line : wubi::SplitFields(text, '\n')) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string_view> cols = wubi::SplitFields(line, '\t');
    StrokeFix fix;
    if (cols.size() == 3) {
      fix = {SingleCodePoint(cols[0]), std::string(cols[1]), std::string(cols[2])};
    }
    if (fix.ch == 0 || !wubi::IsStrokeKinds(fix.from) || !wubi::IsStrokeKinds(fix.to) ||
        fix.from.size() != fix.to.size() || fix.from == fix.to) {
      if (error != nullptr) {
        *error = "line " + std::to_string(lineNo) +
                 ": want a character, its stroke order and the corrected order of the same length";
      }
      return std::nullopt;
    }
    fixes.push_back(std::move(fix));
  }
  return fixes;
}

}  // namespace zivorna::databuild
