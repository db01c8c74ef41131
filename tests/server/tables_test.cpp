// Reading Rime tables and sorting a character's codes into full and simple
// codes, on small tables written here.
#include "server/wubi_tables.h"

#include <sstream>

#include <gtest/gtest.h>

#include "server/wubi_data.h"

namespace zivorna::server {
namespace {

using Codes = std::vector<std::pair<std::string, double>>;
using Leveled = std::vector<LeveledCode>;

// Codes come as (code, weight) pairs. A code of three or four letters becomes the full code, at
// level 4, as 了's bnh shows. Every shorter code is a simple code whose level is its length. Simple
// codes follow the full code by length, whatever their weight, so 五 gives gghg, gg, ggh. When
// there are two full codes, the heavier comes first.
TEST(ClassifyCodes, FullCodeIsTheLongestAndShorterCodesAreSimpleCodesOfTheirLength) {
  struct Case {
    const char* name;
    Codes codes;
    Leveled expected;
  };
  // In these cases codes starting with z are dropped, as are duplicates beyond the first. Codes of
  // one or two letters never become the full code, and any code that is empty, not all lowercase
  // letters, or over four letters is dropped.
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
  // The whole vector is compared, so both the order and the levels count.
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyCodes(c.codes), c.expected) << "case: " << c.name;
  }
}

TEST(LoadCharCodes, ReadsTheBodyOfARimeFileAndKeepsSingleCharacters) {
  // The text between `---` and `...` is a header: the 五 entry inside it must be ignored. In the
  // body, lines starting with # are skipped and a trailing `\r` is stripped. Columns after the
  // weight are ignored, and an entry without a weight is still read.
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
  // Entries of several characters go into `words`, which keeps each word's heaviest code: for 五月,
  // gged with weight 7 beats ggee with weight 3. A z code such as 五月天's gives no word.
  ASSERT_TRUE(LoadCharCodes(in, &table, &error, &words)) << error;
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table[U'五'], (Leveled{{"gghg", 4}, {"gg", 2}}));
  EXPECT_EQ(table[U'啊'], (Leveled{{"kbsk", 4}}));
  EXPECT_EQ(table.count(U'王'), 0u) << "a commented entry is not part of the table";
  EXPECT_EQ(words, (WordCodeTable{{"五月", "gged"}}))
      << "a word keeps its heaviest code; a z code is no word code";
}

// Only lines between `[Data]` and the next section header are entries. Each entry's code and text
// are split at the space, and a line without a space is skipped. Codes are passed on as they
// stand, including "@wu", and each entry goes to the callback in file order.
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
  // Only "@wu" is not a word code. The codes made of lowercase letters all are.
  for (const auto& [code, text] : expected) {
    EXPECT_EQ(IsWordCode(code), code != "@wu") << code;
  }
}

TEST(LoadCharCodes, ReadsABareListWithoutHeader) {
  std::istringstream in("五\tgghg\t1\n啊\tkbsk\t1\n");
  CharCodeTable table;
  // The error pointer may be null, and without a `---` header the whole input is read as entries.
  ASSERT_TRUE(LoadCharCodes(in, &table, nullptr));
  EXPECT_EQ(table.size(), 2u);
}

TEST(LoadCharCodes, RefusesATableWithoutCharacters) {
  // An empty input, a header with no body, text that is not a table, and a table with only words
  // all fail. Each failure must also fill in `error`.
  for (const char* text : {"", "---\nname: x\n...\n", "not a table\n", "五月\tggee\t1\n"}) {
    std::istringstream in(text);
    CharCodeTable table;
    std::string error;
    EXPECT_FALSE(LoadCharCodes(in, &table, &error)) << "table: " << text;
    EXPECT_FALSE(error.empty());
  }
}

TEST(Utf8, DecodesWellFormedTextAndRefusesMalformedBytes) {
  std::u32string cps;
  EXPECT_TRUE(DecodeUtf8("a五\xF0\xA0\x80\x80", &cps));
  EXPECT_EQ(cps, (std::u32string{U'a', U'五', U'\U00020000'}));
  // Each string is malformed UTF-8 in a different way, and each must make `DecodeUtf8` return
  // false.
  for (const char* bad : {"\x80", "\xC0\xAF", "\xE4\xBA", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"}) {
    EXPECT_FALSE(DecodeUtf8(bad, &cps)) << "bytes: " << ::testing::PrintToString(std::string(bad));
  }
  // `SingleCodePoint` returns 0 unless the text is exactly one code point, so an empty string and
  // a two-character word both give 0.
  EXPECT_EQ(SingleCodePoint("五"), U'五');
  EXPECT_EQ(SingleCodePoint("五月"), 0u);
  EXPECT_EQ(SingleCodePoint(""), 0u);
}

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
  // Each root gives its form, key letter, stroke kinds and stroke indices. The split is verified,
  // uses the with-identifier rule, and has h as its identifier key.
  info.split86 = {wubi::SplitStatus::kVerified,
                  {{"彳", 't', "pps", {0, 1, 2}, ""}, {"二", 'f', "hh", {3, 4}, ""}, {"丨", 'h', "s", {5}, "竖"}},
                  wubi::Rule::kWithId,
                  'h'};
  // The Wubi 98 columns: no table, a table without the character, and codes.
  struct Case {
    const char* name;
    std::optional<Leveled> codes98;
    std::vector<std::pair<std::string, std::string>> words98;
  };
  // An absent `codes98` (no table) and an empty one (a table without this character) must stay
  // different after a format-and-parse round trip.
  const std::vector<Case> cases = {
      {"made without a Wubi 98 table", std::nullopt, {}},
      {"the Wubi 98 table does not list it", Leveled{}, {}},
      {"Wubi 98 codes and word codes", Leveled{{"tgsh", 4}, {"tgs", 3}}, {{"进行", "fjtg"}}},
  };
  for (const Case& c : cases) {
    // The same `info` is reused, and only the two Wubi 98 members change from case to case.
    info.codes98 = c.codes98;
    info.words98 = c.words98;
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
  }
}

TEST(WubiData, RefusesFilesThatAreNotCharacterData) {
  std::string error;
  // A file must start with `kWubiDataHeader` and have at least one data line. A failed `Load` puts
  // the path into `error`.
  EXPECT_EQ(WubiData::FromText("五\t\t\t\t0\t\tgghg:4\t\n", &error), nullptr) << "no header line";
  EXPECT_EQ(WubiData::FromText(std::string(kWubiDataHeader) + "\n", &error), nullptr) << "no lines";
  EXPECT_EQ(WubiData::Load("/nonexistent/wubi_data.tsv", &error), nullptr);
  EXPECT_NE(error.find("/nonexistent/wubi_data.tsv"), std::string::npos);

  // This line has eleven tab-separated columns. The "bad line" after it is skipped instead of
  // failing the file, so one character is loaded. A "-" in the tenth column with an empty eleventh
  // gives no Wubi 98 data.
  auto data = WubiData::FromText(std::string(kWubiDataHeader) +
                                     "\n五\twǔ\t\tfive\t4\thszh\tgghg:4\t\t-\t-\t\nbad line\n",
                                 &error);
  ASSERT_NE(data, nullptr) << error;
  EXPECT_EQ(data->size(), 1u);
  EXPECT_TRUE(data->Find(U'五').has_value());
  EXPECT_FALSE(data->Find(U'啊').has_value());
  EXPECT_FALSE(data->HasWubi98());

  const std::string line = "五\twǔ\t\tfive\t4\thszh\tgghg:4\t\t-";
  struct Bad {
    const char* name;
    std::string line;
  };
  // `ParseCharLine` refuses nine or twelve columns. It also refuses a Wubi 98 code without
  // ":level", a level of 5, and a Wubi 98 word with no code after it.
  const std::vector<Bad> bad = {
      {"the nine columns of the previous format", line},
      {"a Wubi 98 code without its level", line + "\tgghg\t"},
      {"a Wubi 98 code of level 5", line + "\tgghg:5\t"},
      {"a Wubi 98 word without its code", line + "\tgghg:4\t五月"},
      {"a twelfth column", line + "\t-\t\t"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(ParseCharLine(b.line).has_value()) << "case: " << b.name;
  }
  // Codes in the tenth column, written code:level, make `HasWubi98` true, and they are read back
  // in order.
  auto with98 = WubiData::FromText(std::string(kWubiDataHeader) + "\n" + line + "\tgghg:4 gg:2\t\n",
                                   &error);
  ASSERT_NE(with98, nullptr) << error;
  EXPECT_TRUE(with98->HasWubi98());
  EXPECT_EQ(with98->Find(U'五')->codes98, (Leveled{{"gghg", 4}, {"gg", 2}}));
}

TEST(StrokeFixes, ParsesCorrectionsAndRefusesMalformedLines) {
  std::string error;
  // Each line holds a character, its old stroke order and its corrected order, separated by tabs.
  // Comments and blank lines are skipped, and a trailing `\r` is stripped.
  const auto fixes = ParseStrokeFixes("# comment\n\n舢\tppznhnszh\tppznhnszs\r\n龟\tpzhzhhz\tpzszhhz\n", &error);
  ASSERT_TRUE(fixes.has_value()) << error;
  EXPECT_EQ(*fixes, (std::vector<StrokeFix>{{U'舢', "ppznhnszh", "ppznhnszs"}, {U'龟', "pzhzhhz", "pzszhhz"}}));
  struct Bad {
    const char* text;
    const char* why;
  };
  // A fix is refused when the corrected order has a different length, changes nothing, or uses a
  // letter that is not a stroke kind. It is also refused for more than one character, or for too
  // few or too many columns.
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
}  // namespace zivorna::server
