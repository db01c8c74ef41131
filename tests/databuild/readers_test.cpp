// The data build's readers of upstream formats: the text dump of the Wubi 98
// table and our corrections of the stroke table, on small inputs written here.
#include <sstream>

#include <gtest/gtest.h>

#include "databuild/stroke_table.h"
#include "databuild/table_dump.h"

namespace zivorna::databuild {
namespace {

using wubi::IsWordCode;
using wubi::RimeEntry;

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

TEST(StrokeFixes, ParsesCorrectionsAndRefusesMalformedLines) {
  std::string error;
  const auto fixes = ParseStrokeFixes("# comment\n\n舢\tppznhnszh\tppznhnszs\r\n龟\tpzhzhhz\tpzszhhz\n", &error);
  ASSERT_TRUE(fixes.has_value()) << error;
  EXPECT_EQ(*fixes, (std::vector<StrokeFix>{{U'舢', "ppznhnszh", "ppznhnszs"}, {U'龟', "pzhzhhz", "pzszhhz"}}));
  struct Bad {
    const char* text;
    const char* why;
  };
  for (const Bad& bad : std::vector<Bad>{
           {"舢\tppznhnszh\tppznhnsz\n", "another length"},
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
