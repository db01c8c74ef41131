// Reading Rime tables and sorting a character's codes into full and simple
// codes, on small tables written here.
#include "wubi/code_table.h"

#include <sstream>

#include <gtest/gtest.h>

namespace zivorna::wubi {
namespace {

using Codes = std::vector<std::pair<std::string, double>>;
using Leveled = std::vector<LeveledCode>;

// Every code is graded by its letter count, and the longest code of three or four letters is
// graded 4 as the full code, so bnh and abc count as full. Full codes come first, heaviest weight
// first (abce 5 before abcd 1), then short codes shortest first. Codes starting with z are
// dropped, as are duplicates, empty codes, and codes with uppercase letters, digits or over four
// letters. A character whose codes stop at two letters gets no grade 4.
TEST(ClassifyCodes, FullCodeIsTheLongestAndShorterCodesAreSimpleCodesOfTheirLength) {
  struct Case {
    const char* name;
    Codes codes;
    Leveled expected;
  };
  const std::vector<Case> cases = {
      {"level-2 and level-3 codes beside the full code (五)",
       {{"gg", 72554824}, {"ggh", 796000000}, {"gghg", 796000000}},
       {{"gghg", 4}, {"gg", 2}, {"ggh", 3}}},
      {"three-letter full code with a final-stroke key (了)",
       {{"b", 1477224452}, {"bnh", 1690000000}},
       {{"bnh", 4}, {"b", 1}}},
      {"every level at once (经)",
       {{"x", 2}, {"xc", 2}, {"xca", 1}, {"xcag", 1}},
       {{"xcag", 4}, {"x", 1}, {"xc", 2}, {"xca", 3}}},
      {"z codes are lookup keys, not codes (丨)",
       {{"hhl", 2100000}, {"hhll", 2100000}, {"zzpp", 642}},
       {{"hhll", 4}, {"hhl", 3}}},
      {"two full codes, heaviest first", {{"abcd", 1}, {"abce", 5}}, {{"abce", 4}, {"abcd", 4}}},
      {"a code listed twice counts once", {{"kb", 1}, {"kb", 2}, {"kbsk", 1}},
       {{"kbsk", 4}, {"kb", 2}}},
      {"only short codes: no full code is made up", {{"tc", 1}, {"t", 2}}, {{"t", 1}, {"tc", 2}}},
      {"codes with other characters or over four letters are dropped",
       {{"ab1", 1}, {"ABCD", 1}, {"abcde", 9}, {"", 3}, {"abc", 1}},
       {{"abc", 4}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyCodes(c.codes), c.expected) << "case: " << c.name;
  }
}

// Only lines after the "..." that ends the header are entries, so the zz line inside the header is
// ignored. Lines starting with '#' are skipped and a trailing CR is stripped. A fourth column is
// ignored and a missing weight is accepted, as for kbsk. Multi-character texts go to the word
// table with their heaviest code (gged 7 beats ggee 3). A word whose only code starts with z gets
// no entry.
TEST(LoadCharCodes, ReadsTheBodyOfARimeFileAndKeepsSingleCharacters) {
  std::istringstream in(
      "# Rime dictionary\n"
      "---\n"
      "name: wubi98\n"
      "columns:\n"
      "  - text\n"
      "五\tzz\t1\n"  // inside the header: not an entry
      "...\n"
      "\n"
      "# a comment\n"
      "#王\tg\t99\n"
      "五\tgg\t10\r\n"
      "五\tgghg\t5\tstem\n"
      "五月\tggee\t3\n"
      "五月\tgged\t7\n"
      "五月天\tzgee\t9\n"
      "啊\tkbsk\n");
  CharCodeTable table;
  WordCodeTable words;
  std::string error;
  ASSERT_TRUE(LoadCharCodes(in, &table, &error, &words)) << error;
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table[U'五'], (Leveled{{"gghg", 4}, {"gg", 2}}));
  EXPECT_EQ(table[U'啊'], (Leveled{{"kbsk", 4}}));
  EXPECT_EQ(table.count(U'王'), 0u) << "a commented entry is not part of the table";
  EXPECT_EQ(words, (WordCodeTable{{"五月", "gged"}}))
      << "a word keeps its heaviest code; a z code is no word code";
}

// With no "---" line, the whole input is read as entries; a null error pointer and an omitted word
// table are both allowed.
TEST(LoadCharCodes, ReadsABareListWithoutHeader) {
  std::istringstream in("五\tgghg\t1\n啊\tkbsk\t1\n");
  CharCodeTable table;
  ASSERT_TRUE(LoadCharCodes(in, &table, nullptr));
  EXPECT_EQ(table.size(), 2u);
}

// Loading fails, with an error message, whenever no single-character entry results: empty input, a
// header alone, a line without tabs, or words only.
TEST(LoadCharCodes, RefusesATableWithoutCharacters) {
  for (const char* text : {"", "---\nname: x\n...\n", "not a table\n", "五月\tggee\t1\n"}) {
    std::istringstream in(text);
    CharCodeTable table;
    std::string error;
    EXPECT_FALSE(LoadCharCodes(in, &table, &error)) << "table: " << text;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace zivorna::wubi
