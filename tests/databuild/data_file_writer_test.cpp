// The last step of the data build: what was collected of a character becomes
// its data, and the written file loads back as the server loads it.
#include <sstream>

#include <gtest/gtest.h>

#include "content/wubi_data.h"
#include "databuild/data_file_writer.h"

namespace zivorna::databuild {
namespace {

using Strings = std::vector<std::string>;
using WordCodes = std::vector<std::pair<std::string, std::string>>;
using Splits = std::unordered_map<char32_t, wubi::CharSplit>;

CollectedChar WithReadings(Strings mandarin, Strings pinlu, Strings xhc, Strings tghz,
                           Strings hanyuPinyin) {
  CollectedChar c;
  c.mandarin = std::move(mandarin);
  c.pinlu = std::move(pinlu);
  c.xhc = std::move(xhc);
  c.tghz = std::move(tghz);
  c.hanyuPinyin = std::move(hanyuPinyin);
  return c;
}

CollectedChar WithCodes(std::vector<std::pair<std::string, double>> codes,
                        std::string strokeOrder = "") {
  CollectedChar c;
  c.codes = std::move(codes);
  c.strokeOrder = std::move(strokeOrder);
  return c;
}

// The four current lists are merged in the order mandarin, pinlu, xhc, tghz, and repeats are
// dropped. In the first case that gives xíng, háng, hàng, héng. Of hanyuPinyin, only xìng is new,
// so it alone goes to otherReadings. When the current lists are all empty, hanyuPinyin supplies
// the readings themselves.
TEST(MakeCharInfo, ReadingsInUseFirstAndHistoricalOnesApart) {
  const struct {
    const char* name;
    CollectedChar c;
    Strings readings;
    Strings otherReadings;
  } cases[] = {
      {"every list merged, each reading once, in order of the lists",
       WithReadings({"xíng"}, {"xíng", "háng"}, {"háng", "hàng"}, {"héng"},
                    {"xíng", "hàng", "héng", "xìng"}),
       {"xíng", "háng", "hàng", "héng"},
       {"xìng"}},
      {"only the historical dictionary: its readings are the readings",
       WithReadings({}, {}, {}, {}, {"a", "b"}),
       {"a", "b"},
       {}},
      {"no readings at all", {}, {}, {}},
  };
  for (const auto& c : cases) {
    // Words, splits and the Wubi 98 table are all left empty or null, so only the reading lists
    // decide the outcome.
    const content::CharInfo info = MakeCharInfo(U'行', c.c, {}, {}, nullptr);
    EXPECT_EQ(info.readings, c.readings) << "case: " << c.name;
    EXPECT_EQ(info.otherReadings, c.otherReadings) << "case: " << c.name;
  }
}

TEST(MakeCharInfo, StrokesCodesHeaviestWordsAndWubi98) {
  std::vector<Word> words;
  // Of the three codes, only gghg (level 4) and gg (level 2) are expected in codes86; zz does not
  // appear.
  CollectedChar c = WithCodes({{"gg", 50}, {"gghg", 100}, {"zz", 1}}, "hhsh");
  // Eight words are linked by their index in words. Their weights are 0, 10, …, 60, and then 60
  // again for 五7, so 五6 and 五7 tie.
  for (int i = 0; i < 8; ++i) {
    // 五0 weighs 0, 五1 10, ...; 五7 and 五6 weigh the same.
    words.push_back({"五" + std::to_string(i), "gg" + std::to_string(i), i == 7 ? 60.0 : i * 10.0});
    c.words.push_back(words.size() - 1);
  }
  Splits splits;
  splits[U'五'].status = wubi::SplitStatus::kVerified;

  // totalStrokes is not set yet, so the expected count of 4 is the length of "hhsh".
  content::CharInfo info = MakeCharInfo(U'五', c, words, splits, nullptr);
  EXPECT_EQ(info.totalStrokes, 4) << "without a Unihan count: the stroke order's length";
  EXPECT_EQ(info.codes86, (std::vector<wubi::LeveledCode>{{"gghg", 4}, {"gg", 2}}));
  // Six words are expected. 五6 comes before 五7 because they weigh the same and 五6 comes first in
  // the table. 五1 and 五0 are the lightest, so they are left out.
  EXPECT_EQ(info.words, (WordCodes{{"五6", "gg6"},
                                   {"五7", "gg7"},
                                   {"五5", "gg5"},
                                   {"五4", "gg4"},
                                   {"五3", "gg3"},
                                   {"五2", "gg2"}}))
      << kWordsPerCharacter << " heaviest, table order among equals";
  EXPECT_EQ(info.split86.status, wubi::SplitStatus::kVerified);
  EXPECT_FALSE(info.codes98.has_value()) << "no Wubi 98 table";

  // A collected stroke count of 5 now takes the place of the stroke order's length. Passing no
  // splits makes split86 unresolved.
  c.totalStrokes = 5;
  Wubi98Table wubi98;
  // Both 98 codes carry weight 0 and are listed gg first. They still come out leveled 4 and 2,
  // with gghg first.
  wubi98.chars[U'五'] = {{"gg", 0}, {"gghg", 0}};
  // 五0 has a 98 code but is not among the six listed words, so it does not reach words98.
  wubi98.words = {{"五5", "98a"}, {"五2", "98b"}, {"五0", "98c"}};
  info = MakeCharInfo(U'五', c, words, {}, &wubi98);
  EXPECT_EQ(info.totalStrokes, 5);
  EXPECT_EQ(info.split86.status, wubi::SplitStatus::kUnresolved);
  EXPECT_EQ(info.codes98, (std::vector<wubi::LeveledCode>{{"gghg", 4}, {"gg", 2}}));
  EXPECT_EQ(info.words98, (WordCodes{{"五5", "98a"}, {"五2", "98b"}}))
      << "the listed words the table has, in their order";

  // 月 is missing from chars, and the table has no codes for it. codes98 is then present but empty,
  // unlike the nullopt given when there is no table at all.
  info = MakeCharInfo(U'月', c, words, {}, &wubi98);
  EXPECT_EQ(info.codes98, std::vector<wubi::LeveledCode>()) << "a table without the character";
}

TEST(WriteDataFile, WritesTheCharactersToWriteAndLoadsBack) {
  CharTable chars;
  chars[U'五'] = WithCodes({{"gghg", 100}, {"gg", 50}}, "hhsh");
  chars[U'五'].mandarin = {"wǔ"};
  chars[U'五'].definition = "five";
  chars[U'五'].totalStrokes = 4;
  chars[U'五'].words = {0};
  chars[U'一'] = WithCodes({{"g", 10}, {"ggll", 5}}, "h");
  chars[U'。'] = WithCodes({{"zzzz", 1}});  // no usable code
  chars[U'𠀀'] = WithCodes({{"gggg", 1}});  // beyond the BMP
  const std::vector<Word> words = {{"五月", "ggee", 80}};

  // 。, whose only code is zzzz, and 𠀀, beyond the BMP, are both left out of the characters to
  // write. 一 comes before 五.
  const std::vector<char32_t> order = CharactersToWrite(chars);
  EXPECT_EQ(order, (std::vector<char32_t>{U'一', U'五'}));

  Wubi98Table wubi98;
  wubi98.chars[U'五'] = {{"gghg", 0}};
  // 五's 98 split goes to its line; 一 has none.
  const wubi::CharSplit wu98 = *wubi::ParseSplit("root-char - 五:g:hszh:0.1.2.3");
  const std::unordered_map<char32_t, wubi::CharSplit> splits98 = {{U'五', wu98}};
  std::ostringstream out;
  // Splits for Wubi 86 are passed empty. The text written is read back by FromText, which returns
  // null and fills error on failure.
  WriteDataFile(out, order, chars, words, {}, &wubi98, &splits98);
  std::string error;
  const auto data = content::WubiData::FromText(out.str(), &error);
  ASSERT_NE(data, nullptr) << error;
  EXPECT_EQ(data->Characters(), order);
  EXPECT_TRUE(data->HasWubi98());
  const std::optional<content::CharInfo> wu = data->Find(U'五');
  ASSERT_TRUE(wu.has_value());
  EXPECT_EQ(wu->readings, (Strings{"wǔ"}));
  EXPECT_EQ(wu->definition, "five");
  EXPECT_EQ(wu->words, (WordCodes{{"五月", "ggee"}}));
  EXPECT_EQ(wu->codes98, (std::vector<wubi::LeveledCode>{{"gghg", 4}}));
  EXPECT_EQ(wu->split98, wu98);
  EXPECT_EQ(wu->split86.status, wubi::SplitStatus::kUnresolved);
  const std::optional<content::CharInfo> yi = data->Find(U'一');
  ASSERT_TRUE(yi.has_value());
  // Nothing collected a stroke count for 一, so the count comes from the length of its order "h".
  EXPECT_EQ(yi->totalStrokes, 1);
  // The 98 table has no entry for 一, so its line carries empty 98 codes and an unresolved 98
  // split.
  EXPECT_EQ(yi->codes98, std::vector<wubi::LeveledCode>());
  EXPECT_EQ(yi->split98.status, wubi::SplitStatus::kUnresolved);
}

}  // namespace
}  // namespace zivorna::databuild
