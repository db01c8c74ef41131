// The Wubi 98 table from its libime text dump (see table_dump.h).
#include "databuild/table_dump.h"

#include "text/utf8.h"

namespace zivorna::databuild {

Wubi98Table ReadWubi98Table(std::istream& in) {
  Wubi98Table table;
  std::u32string cps;
  ReadTableDump(in, [&](const wubi::RimeEntry& e) {
    if (!DecodeUtf8(e.text, &cps) || cps.empty()) return;
    if (cps.size() == 1) {
      table.chars[cps[0]].emplace_back(e.code, 0.0);
    } else if (wubi::IsWordCode(e.code)) {
      table.words.emplace(e.text, e.code);
    }
  });
  return table;
}

}  // namespace zivorna::databuild
