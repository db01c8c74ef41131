// The data build's readers of upstream formats: the text dump of the Wubi 98
// table, Rime's stroke table and our corrections of it, on small inputs
// written here.
#include <sstream>

#include <gtest/gtest.h>

#include "databuild/stroke_table.h"
#include "databuild/table_dump.h"
#include "wubi/code_table.h"

namespace zivorna::databuild {
namespace {

using wubi::IsWordCode;
using wubi::RimeEntry;

// The KeyCode, Length and Pinyin lines and the [Rule] and [Prompt] sections yield nothing. Inside
// [Data], the line without a space is dropped and the trailing \r of "gghg 五" is removed. "@wu" is
// passed on unchanged, and IsWordCode is false for it alone.
TEST(ReadTableDump, ReadsTheDataSectionOfADumpedTable) {
  std::istringstream in(
      "KeyCode=abcdefghijklmnopqrstuvwxy\n"
      "Length=4\n"
      "Pinyin=@\n"
      "[Rule]\n"
      "e2=p11+p12+p21+p22\n"
      "[Data]\n"
      "a 工\n"
      "gghg 五\r\n"
      "ggee 五月\n"
      "nospace\n"
      "@wu 五\n"
      "[Prompt]\n"
      "g 王\n");
  std::vector<std::pair<std::string, std::string>> entries;
  ReadTableDump(in, [&](const RimeEntry& e) { entries.emplace_back(e.code, e.text); });
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a", "工"}, {"gghg", "五"}, {"ggee", "五月"}, {"@wu", "五"}};
  EXPECT_EQ(entries, expected) << "only the [Data] section, codes as they are";
  for (const auto& [code, text] : expected) {
    EXPECT_EQ(IsWordCode(code), code != "@wu") << code;
  }
}

// Character codes are kept in file order, with weight 0. Of 五月's three lines, only its first code,
// ggee, ends up in words. The line whose text is not UTF-8 adds no character.
TEST(ReadWubi98Table, KeepsCharacterCodesInOrderAndTheFirstCodeOfEachWord) {
  std::istringstream in(
      "[Data]\n"
      "gghg 五\n"
      "gg 五\n"
      "ggee 五月\n"
      "ggef 五月\n"
      "@wu 五月\n"
      "zz 月\n"
      "ee \xff\xfe\n");
  const Wubi98Table table = ReadWubi98Table(in);
  using Codes = std::vector<std::pair<std::string, double>>;
  EXPECT_EQ(table.chars.at(U'五'), (Codes{{"gghg", 0}, {"gg", 0}}));
  EXPECT_EQ(table.chars.at(U'月'), (Codes{{"zz", 0}})) << "codes are classified later";
  EXPECT_EQ(table.chars.size(), 2u) << "text that is not UTF-8 is skipped";
  EXPECT_EQ(table.words, (wubi::WordCodeTable{{"五月", "ggee"}}));

  // A [Data] section holding only a word gives no character codes.
  std::istringstream empty("[Data]\nggee 五月\n");
  EXPECT_TRUE(ReadWubi98Table(empty).chars.empty());
}

// Lines before "..." are header. In the first section, 天 keeps hhpn, its first entry. 力's "zp x"
// is refused, so the later zp counts. 大小 is refused. The blank line and the comment run together
// start the second section, where hhnp replaces 天's order. In the third section, 乃's pzr is
// skipped and pz stays. The tabless line yields nothing.
TEST(ReadStrokeTable, LaterSectionsWinAndTheFirstEntryOfASectionCounts) {
  std::istringstream in(
      "---\n"
      "name: stroke\n"
      "天\tssss\n"  // in the header: not an entry
      "...\n"
      "# the first section\n"
      "天\thhpn\t100\n"
      "天\thhhh\n"  // a second entry in the same section
      "乃\tpz\n"
      "力\tzp x\n"  // not stroke kinds
      "力\tzp\n"
      "大小\thpn\n"  // two characters
      "\n"
      "# a run of comments\n"
      "# is one break\n"
      "天\thhnp\n"
      "# the third section\n"
      "乃\tpzr\n"  // skipped, so the earlier order stays
      "no tab here\n");
  const StrokeOrders orders = ReadStrokeTable(in);
  EXPECT_EQ(orders, (StrokeOrders{{U'天', "hhnp"}, {U'乃', "pz"}, {U'力', "zp"}}));

  // Without a "..." line, the whole input counts as header.
  std::istringstream noBody("天\thhpn\n");
  EXPECT_TRUE(ReadStrokeTable(noBody).empty()) << "nothing before the \"...\" line counts";
}

// A fix is applied only when the table holds exactly its old order. Fixes that do not match are
// returned. Fixes run in sequence, so in the last case szh→szn is applied first and then szn→szs.
TEST(ApplyStrokeFixes, AppliesMatchingFixesAndReturnsTheOthers) {
  struct Case {
    const char* name;
    StrokeOrders orders;
    std::vector<StrokeFix> fixes;
    StrokeOrders after;
    std::vector<StrokeFix> unmatched;
  };
  const StrokeFix shan{U'舢', "ppznhnszh", "ppznhnszs"};
  const std::vector<Case> cases = {
      {"the table still has the order", {{U'舢', "ppznhnszh"}}, {shan}, {{U'舢', "ppznhnszs"}}, {}},
      {"the table changed", {{U'舢', "ppznhnszs"}}, {shan}, {{U'舢', "ppznhnszs"}}, {shan}},
      {"the character is not in the table", {{U'山', "szs"}}, {shan}, {{U'山', "szs"}}, {shan}},
      {"fixes apply in order",
       {{U'山', "szh"}},
       {{U'山', "szh", "szn"}, {U'山', "szn", "szs"}},
       {{U'山', "szs"}},
       {}},
  };
  for (const Case& c : cases) {
    StrokeOrders orders = c.orders;
    EXPECT_EQ(ApplyStrokeFixes(c.fixes, &orders), c.unmatched) << c.name;
    EXPECT_EQ(orders, c.after) << c.name;
  }
}

// Comment lines, blank lines and the \r are skipped. The 龖 fix goes from 8 strokes to 7.
TEST(StrokeFixes, ParsesCorrectionsAndRefusesMalformedLines) {
  std::string error;
  // A correction may change the count (龖's second 龍 written with a stroke
  // too many).
  const auto fixes = ParseStrokeFixes(
      "# comment\n\n舢\tppznhnszh\tppznhnszs\r\n龟\tpzhzhhz\tpzszhhz\n龖\tshzhzhhh\thzhzhhh\n",
      &error);
  ASSERT_TRUE(fixes.has_value()) << error;
  EXPECT_EQ(*fixes, (std::vector<StrokeFix>{{U'舢', "ppznhnszh", "ppznhnszs"},
                                            {U'龟', "pzhzhhz", "pzszhhz"},
                                            {U'龖', "shzhzhhh", "hzhzhhh"}}));
  struct Bad {
    const char* text;
    const char* why;
  };
  for (const Bad& bad : std::vector<Bad>{
           {"舢\tppznhnszh\t\n", "an empty correction"},
           {"舢\tppznhnszh\tppznhnszh\n", "no change"},
           {"舢\tppznhnszh\tppznhnszx\n", "not a stroke kind"},
           {"舢山\tppz\tppn\n", "two characters"},
           {"舢\tppznhnszh\n", "no correction"},
           {"舢\tppznhnszh\tppznhnszs\textra\n", "a fourth column"},
       }) {
    error.clear();
    EXPECT_FALSE(ParseStrokeFixes(bad.text, &error).has_value()) << bad.why;
    EXPECT_NE(error.find("line 1"), std::string::npos) << bad.why << ": " << error;
  }
}

}  // namespace
}  // namespace zivorna::databuild
