// Wubi code tables: reading a dictionary in Rime's format and sorting a
// character's codes into its full code and its simple codes (简码). The build
// reads Rime's Wubi 86 table with it, and the running server a Wubi 98 table
// the user gives, so it lives with the Wubi knowledge rather than with either.
//
// A Rime dictionary is a YAML header ending in a line "...", followed by one
// entry per line: text, TAB, code, optionally TAB and weight (further columns
// are ignored). Lines starting with '#' are comments; a commented entry is
// not part of the table.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/utf8.h"

namespace zivorna::wubi {

struct RimeEntry {
  std::string text;  // UTF-8: one character or a word
  std::string code;
  double weight = 0;
};

// Calls `onEntry` for every entry of the table, in file order: the lines
// outside the YAML header (from "---" to "..."), so a bare list of entries
// without any header is a table too. Comments, blank lines and entries
// without a code are skipped.
template <class OnEntry>
void ReadRimeTable(std::istream& in, OnEntry&& onEntry);

// One code of a character with its level: 1, 2, 3 for the simple codes of
// that length, 4 for the full code (whatever its length: a character of two
// roots has a three-letter full code with its final-stroke key).
struct LeveledCode {
  std::string code;
  int level = 0;
  friend bool operator==(const LeveledCode&, const LeveledCode&) = default;
};

// Sorts one character's table codes. Codes outside a..y are dropped (z is the
// wildcard and lookup key, and never part of a code). The longest codes are
// the full codes, provided they have three or four letters; shorter codes are
// simple codes of their own length. A code of one, two or three letters that
// equals the start of the full code is still a simple code: the table lists
// such prefixes explicitly because they select the character on their own.
// Result: full codes first (heaviest first), then simple codes by level;
// each code once.
// ClassifyCodes({{"gg",1},{"ggh",2},{"gghg",2}}) ==
//   {{"gghg",4},{"gg",2},{"ggh",3}}.
[[nodiscard]] std::vector<LeveledCode> ClassifyCodes(
    const std::vector<std::pair<std::string, double>>& codes);

// The single-character codes of a table, classified, by code point.
using CharCodeTable = std::unordered_map<char32_t, std::vector<LeveledCode>>;

// The codes of a table's words (entries of two or more characters), by the
// word's UTF-8 text: its heaviest code of a..y letters (the first of equals).
using WordCodeTable = std::unordered_map<std::string, std::string>;

// Reads a whole Rime table and keeps its single characters, and, when
// `words` is not null, its words' codes. False with `*error` set when the
// stream holds no character entry.
[[nodiscard]] bool LoadCharCodes(std::istream& in, CharCodeTable* table, std::string* error,
                                 WordCodeTable* words = nullptr);

// Whether `code` is one to four letters a..y, a code a table can use for a
// word (z is the wildcard and lookup key).
[[nodiscard]] bool IsWordCode(std::string_view code);


// --- implementation of the template ---

namespace internal {
bool ParseRimeLine(std::string_view line, RimeEntry* entry);
}

template <class OnEntry>
void ReadRimeTable(std::istream& in, OnEntry&& onEntry) {
  std::string line;
  // Lines before a YAML header ("---") are read as entries too, so that a
  // bare list of entries is a table; in a Rime file they are comments.
  bool inHeader = false;
  RimeEntry entry;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (inHeader) {
      if (line == "...") inHeader = false;
      continue;
    }
    if (line == "---") {
      inHeader = true;
      continue;
    }
    if (internal::ParseRimeLine(line, &entry)) onEntry(entry);
  }
}

}  // namespace zivorna::wubi
