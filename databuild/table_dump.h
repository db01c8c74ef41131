// The text dump of an input method table, as `libime_tabledict -d` writes
// it: the form in which the build reads the Wubi 98 table of the Debian
// package fcitx5-table-wubi98, and that table as the data build keeps it.
#pragma once

#include <istream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "wubi/code_table.h"

namespace zivorna::databuild {

// Calls `onEntry` for every entry of a table dumped to text by
// `libime_tabledict -d`: header lines ("KeyCode=...", a "[Rule]" section),
// then a "[Data]" line and one entry per line, code, a space and text
// (weight 0). Lines of other sections ("[Prompt]", "[ConstructPhrase]") and
// lines without a space are skipped; codes are passed on as they are.
template <class OnEntry>
void ReadTableDump(std::istream& in, OnEntry&& onEntry) {
  std::string line;
  bool inData = false;
  wubi::RimeEntry entry;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      inData = line == "[Data]";
      continue;
    }
    if (!inData) continue;
    const size_t space = line.find(' ');
    if (space == std::string::npos || space == 0 || space + 1 == line.size()) continue;
    entry.code.assign(line, 0, space);
    entry.text.assign(line, space + 1);
    entry.weight = 0;
    onEntry(entry);
  }
}

// The Wubi 98 table as read from its text dump: each character's codes in
// table order (the dump has no weights, so each weighs 0), and the first code
// of each word.
struct Wubi98Table {
  std::unordered_map<char32_t, std::vector<std::pair<std::string, double>>> chars;
  wubi::WordCodeTable words;
};

// Reads a dumped table (ReadTableDump): entries of one character add a code
// to it; entries of several characters whose code is a word code
// (wubi::IsWordCode) give the word its code, the first listed winning. Text
// that is not UTF-8 is skipped. A table without characters comes back with
// `chars` empty, for the caller to refuse.
[[nodiscard]] Wubi98Table ReadWubi98Table(std::istream& in);

}  // namespace zivorna::databuild
