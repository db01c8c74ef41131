// The character data as served: what the server knows about each character,
// stored in a data file that the data build writes (databuild/, the tool
// zv_make_wubi_data) and the server loads at start.
//
// File format (UTF-8): the header line kWubiDataHeader, then one line per
// character with twelve TAB-separated columns:
//   character, readings (space-separated, most common first), readings found
//   only in the historical dictionary, English definition, total strokes,
//   stroke order (letters h s p n z), Wubi 86 codes ("gghg:4 gg:2", level 4
//   being the full code), words ("五月:ggee", most common first), and the
//   character's Wubi 86 split in the one-line form of wubi::FormatSplit
//   ("-" when unresolved); then two columns of Wubi 98 data: the Wubi 98
//   codes in the form of the Wubi 86 ones ("-" when no Wubi 98 table was
//   available when the file was made, empty when the table does not list the
//   character), and the Wubi 98 codes of the words ("五月:ggee", the words of
//   the Wubi 86 column that the Wubi 98 table lists, in that order); last,
//   the character's Wubi 98 split into 码元 in the one-line form of
//   wubi::FormatSplit ("-" when unresolved or when there was no Wubi 98
//   table).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "wubi/code_table.h"
#include "wubi/split.h"

namespace zivorna::content {

using wubi::CharCodeTable;
using wubi::LeveledCode;
using wubi::WordCodeTable;

inline constexpr std::string_view kWubiDataHeader = "# zivorna wubi data 4";

struct CharInfo {
  char32_t cp = 0;
  std::vector<std::string> readings;       // pinyin with tone marks
  std::vector<std::string> otherReadings;  // historical-dictionary readings
  std::string definition;                  // English
  int totalStrokes = 0;
  std::string strokeOrder;                 // h s p n z
  std::vector<LeveledCode> codes86;        // full codes first
  std::vector<std::pair<std::string, std::string>> words;  // word, Wubi 86 code
  wubi::CharSplit split86;                 // unresolved unless proven
  // Wubi 98 codes, full codes first; nullopt when the data was made without
  // a Wubi 98 table, empty when the table does not list the character.
  std::optional<std::vector<LeveledCode>> codes98;
  std::vector<std::pair<std::string, std::string>> words98;  // word, Wubi 98 code
  wubi::CharSplit split98;  // the 98 码元 split; unresolved unless proven
};

// One data line for `info` (no line break).
[[nodiscard]] std::string FormatCharLine(const CharInfo& info);
// Parses one data line; nullopt when it is malformed.
[[nodiscard]] std::optional<CharInfo> ParseCharLine(std::string_view line);

// The loaded data file: kept whole in memory with an index from code point to
// line; a character's line is parsed when it is asked for.
class WubiData {
 public:
  // Null with `*error` set when the file is missing, has the wrong header or
  // holds no character.
  static std::unique_ptr<WubiData> Load(const std::string& path, std::string* error);
  // Builds the data from lines in memory (tests).
  static std::unique_ptr<WubiData> FromText(std::string text, std::string* error);

  [[nodiscard]] std::optional<CharInfo> Find(char32_t cp) const;
  [[nodiscard]] bool Contains(char32_t cp) const { return index_.count(cp) != 0; }
  [[nodiscard]] size_t size() const { return index_.size(); }
  // Whether the file was made with a Wubi 98 table (its first character
  // says so for all).
  [[nodiscard]] bool HasWubi98() const { return hasWubi98_; }
  // Every character, in file order (code point order for generated files).
  [[nodiscard]] const std::vector<char32_t>& Characters() const { return order_; }

 private:
  std::string text_;
  std::unordered_map<char32_t, std::pair<size_t, size_t>> index_;  // offset, length
  std::vector<char32_t> order_;
  bool hasWubi98_ = false;
};

// The path of the character data file: the installed one under the program's
// prefix, or the one in the build tree when the program runs from there
// (platform/data_files.h).
[[nodiscard]] std::string DefaultDataPath();

}  // namespace zivorna::content
