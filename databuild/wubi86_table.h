// Rime's Wubi 86 dictionary (wubi86.dict.yaml of the Debian package
// rime-data-wubi) as the data build reads it: every character's codes with
// their weights, and the words that the explanation page lists under each of
// their characters.
#pragma once

#include <istream>
#include <vector>

#include "databuild/collected.h"

namespace zivorna::databuild {

// Reads a Rime dictionary (wubi/code_table.h) into `chars` and returns its
// words:
// - an entry of one character adds its code and weight to that character's
//   codes (the character is added when new);
// - an entry of several Han characters whose code does not start with z (the
//   lookup key) is a word; a word listed twice keeps its heaviest code (the
//   first of equals), and each character of the table that the word holds
//   gets the word's index once;
// - other entries (punctuation, words with Latin letters, z codes) and text
//   that is not UTF-8 are skipped.
// "五\tgghg\t100\n五月\tggee\t80\n" gives chars[五].codes {{"gghg",100}} and
// the word 五月 ggee, listed under 五 (月 is not in that table).
[[nodiscard]] std::vector<Word> ReadWubi86Table(std::istream& in, CharTable* chars);

}  // namespace zivorna::databuild
