// What the data build gathers about each character from its sources before
// the data file is written: each reader of an upstream table adds its part
// to a character's entry, and the writer turns the entry into a line of the
// character data file (content/wubi_data.h).
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zivorna::databuild {

// One character's entry, filled in by the readers.
struct CollectedChar {
  // Wubi 86 codes with their Rime weights, in table order.
  std::vector<std::pair<std::string, double>> codes;
  // Unihan readings by field: kMandarin, kHanyuPinlu (by falling frequency),
  // kXHC1983, kTGHZ2013, kHanyuPinyin.
  std::vector<std::string> mandarin, pinlu, xhc, tghz, hanyuPinyin;
  std::string definition;     // Unihan kDefinition, without tabs or line breaks
  int totalStrokes = 0;       // Unihan kTotalStrokes; 0 when unknown
  std::string strokeOrder;    // stroke kinds h s p n z; empty when unknown
  std::vector<size_t> words;  // indexes into the word list of the Wubi 86 table
};

// A word of the Wubi 86 table (two or more characters) with its heaviest code.
struct Word {
  std::string text;
  std::string code;
  double weight = 0;
};

// Every character of the Wubi 86 table, by code point. Only the Wubi 86
// reader adds characters; the other readers fill in those already there.
using CharTable = std::unordered_map<char32_t, CollectedChar>;

}  // namespace zivorna::databuild
