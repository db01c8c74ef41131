// Rime's Wubi 86 table as the data build reads it: character codes, and
// which entries are words listed under their characters.
#include <sstream>

#include <gtest/gtest.h>

#include "databuild/wubi86_table.h"

namespace zivorna::databuild {
namespace {

using Codes = std::vector<std::pair<std::string, double>>;

TEST(ReadWubi86Table, CollectsCodesAndLinksWordsToTheirCharacters) {
  std::istringstream in(
      "# Rime dictionary\n"
      "---\n"
      "name: wubi86\n"
      "...\n"
      "日月\tjeee\t5\n"  // before its characters: linked all the same
      "五\tgghg\t100\n"
      "五\tgg\t50\n"
      "月\teeee\t90\n"
      "五月\tggee\t80\n"
      "五月\tggef\t90\n"  // heavier: its code wins
      "五月\tgggg\t90\n"  // as heavy: the first stays
      "五五\tgggg\t5\n"   // 五 twice: listed once under it
      "五a\tggaa\t9\n"    // not all Han
      "五月\tzgg\t99\n"   // z is the lookup key
      "。\tzzzz\t1\n");
  CharTable chars;
  const std::vector<Word> words = ReadWubi86Table(in, &chars);

  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].text, "日月");
  EXPECT_EQ(words[1].text, "五月");
  EXPECT_EQ(words[1].code, "ggef");
  EXPECT_EQ(words[1].weight, 90);
  EXPECT_EQ(words[2].text, "五五");

  EXPECT_EQ(chars.size(), 3u) << "五 月 。";
  EXPECT_EQ(chars.at(U'五').codes, (Codes{{"gghg", 100}, {"gg", 50}}));
  EXPECT_EQ(chars.at(U'。').codes, (Codes{{"zzzz", 1}})) << "codes are classified later";
  EXPECT_EQ(chars.at(U'五').words, (std::vector<size_t>{1, 2}));
  EXPECT_EQ(chars.at(U'月').words, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(chars.count(U'日'), 0u) << "a word adds no character";
}

}  // namespace
}  // namespace zivorna::databuild
