// The character data file: lines formatted and parsed back, and files that
// are not character data refused.
#include "content/wubi_data.h"

#include <gtest/gtest.h>

namespace zivorna::content {
namespace {

using Leveled = std::vector<LeveledCode>;

// Round trip: one CharInfo is formatted and then parsed back, and must match field by field. The
// Wubi 86 data stay fixed while each case swaps only the three Wubi 98 members.
TEST(WubiData, DataLinesSurviveFormattingAndParsing) {
  CharInfo info;
  info.cp = U'行';
  info.readings = {"xíng", "háng"};
  info.otherReadings = {"hèng"};
  info.definition = "go; walk";
  info.totalStrokes = 6;
  info.strokeOrder = "ppshhs";
  info.codes86 = {{"tfhh", 4}, {"tf", 2}};
  info.words = {{"进行", "fjtf"}, {"行为", "tfyl"}};
  info.split86 = {wubi::SplitStatus::kVerified,
                  {{"彳", 't', "pps", {0, 1, 2}, ""}, {"二", 'f', "hh", {3, 4}, ""}, {"丨", 'h', "s", {5}, "竖"}},
                  wubi::Rule::kWithId,
                  'h'};
  // 行 in 98: 彳 二 丨 on the same keys; its 丨 stands on a label of its own.
  const wubi::CharSplit split98 = {
      wubi::SplitStatus::kVerified,
      {{"彳", 't', "pps", {0, 1, 2}, ""}, {"二", 'f', "hh", {3, 4}, ""}, {"丨", 'h', "s", {5}, "竖"}},
      wubi::Rule::kWithId,
      'h',
      true};
  // The Wubi 98 columns: no table, a table without the character, codes
  // with the split unresolved, and codes with a split (groups undecided).
  struct Case {
    const char* name;
    // std::nullopt means the data were made without a Wubi 98 table, while an empty vector means
    // the table lacks the character; the parsed line must keep these two apart.
    std::optional<Leveled> codes98;
    std::vector<std::pair<std::string, std::string>> words98;
    wubi::CharSplit split98;
  };
  const std::vector<Case> cases = {
      {"made without a Wubi 98 table", std::nullopt, {}, {}},
      {"the Wubi 98 table does not list it", Leveled{}, {}, {}},
      {"Wubi 98 codes and word codes", Leveled{{"tgsh", 4}, {"tgs", 3}}, {{"进行", "fjtg"}}, {}},
      {"a Wubi 98 split", Leveled{{"tfhh", 4}}, {{"进行", "fjtf"}}, split98},
  };
  // Every case overwrites all three 98 members of the same info, so nothing left over from an
  // earlier case can reach the comparison.
  for (const Case& c : cases) {
    info.codes98 = c.codes98;
    info.words98 = c.words98;
    info.split98 = c.split98;
    // ASSERT stops the case before parsed is dereferenced if the line is refused.
    const auto parsed = ParseCharLine(FormatCharLine(info));
    ASSERT_TRUE(parsed.has_value()) << "case: " << c.name;
    EXPECT_EQ(parsed->cp, info.cp);
    EXPECT_EQ(parsed->readings, info.readings);
    EXPECT_EQ(parsed->otherReadings, info.otherReadings);
    EXPECT_EQ(parsed->definition, info.definition);
    EXPECT_EQ(parsed->totalStrokes, 6);
    EXPECT_EQ(parsed->strokeOrder, info.strokeOrder);
    EXPECT_EQ(parsed->codes86, info.codes86);
    EXPECT_EQ(parsed->words, info.words);
    EXPECT_EQ(parsed->split86, info.split86);
    EXPECT_EQ(parsed->codes98, info.codes98) << "case: " << c.name;
    EXPECT_EQ(parsed->words98, info.words98) << "case: " << c.name;
    EXPECT_EQ(parsed->split98, info.split98) << "case: " << c.name;
  }
}

TEST(WubiData, RefusesFilesThatAreNotCharacterData) {
  std::string error;
  // A well-formed data line still fails when no header line comes first.
  EXPECT_EQ(WubiData::FromText("五\t\t\t\t0\t\tgghg:4\t\n", &error), nullptr) << "no header line";
  // A header alone, with no data lines, is refused.
  EXPECT_EQ(WubiData::FromText(std::string(kWubiDataHeader) + "\n", &error), nullptr) << "no lines";
  // A header of the previous format is refused even though it is followed by a line shaped like
  // data.
  EXPECT_EQ(WubiData::FromText("# zivorna wubi data 3\n五\twǔ\t\tfive\t4\thszh\tgghg:4\t\t-\t-\t\n",
                               &error),
            nullptr)
      << "the previous format's header";
  // A missing file fails, and the error text names the path.
  EXPECT_EQ(WubiData::Load("/nonexistent/wubi_data.tsv", &error), nullptr);
  EXPECT_NE(error.find("/nonexistent/wubi_data.tsv"), std::string::npos);

  // Twelve columns: the last four, "-", "", "" and "-", are the empty Wubi 98 codes, words and
  // split. The trailing "bad line" does not fail the load; the count of 1 shows it is left out.
  auto data = WubiData::FromText(std::string(kWubiDataHeader) +
                                     "\n五\twǔ\t\tfive\t4\thszh\tgghg:4\t\t-\t-\t\t-\nbad line\n",
                                 &error);
  ASSERT_NE(data, nullptr) << error;
  EXPECT_EQ(data->size(), 1u);
  EXPECT_TRUE(data->Find(U'五').has_value());
  EXPECT_FALSE(data->Find(U'啊').has_value());
  // "-" in the 98 codes column means no Wubi 98 table, so HasWubi98 is false.
  EXPECT_FALSE(data->HasWubi98());

  // The first nine columns, ending with the 86 split "-"; each bad case appends its own 98
  // columns.
  const std::string line = "五\twǔ\t\tfive\t4\thszh\tgghg:4\t\t-";
  struct Bad {
    const char* name;
    std::string line;
  };
  const std::vector<Bad> bad = {
      {"the nine columns of an earlier format", line},
      {"the eleven columns of the previous format", line + "\t-\t"},
      {"a Wubi 98 code without its level", line + "\tgghg\t\t-"},
      {"a Wubi 98 code of level 5", line + "\tgghg:5\t\t-"},
      {"a Wubi 98 word without its code", line + "\tgghg:4\t五月\t-"},
      {"a malformed Wubi 98 split", line + "\tgghg:4\t\troot-char - 五:g"},
      {"a thirteenth column", line + "\t-\t\t-\t"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(ParseCharLine(b.line).has_value()) << "case: " << b.name;
  }
  // Wubi 98 codes are space-separated code:level pairs, and they come back in the order written.
  auto with98 = WubiData::FromText(std::string(kWubiDataHeader) + "\n" + line + "\tgghg:4 gg:2\t\t-\n",
                                   &error);
  ASSERT_NE(with98, nullptr) << error;
  EXPECT_TRUE(with98->HasWubi98());
  EXPECT_EQ(with98->Find(U'五')->codes98, (Leveled{{"gghg", 4}, {"gg", 2}}));
}

}  // namespace
}  // namespace zivorna::content
