// Every GB2312 character has a page with six fields, its Wubi 86 full code
// on the page is the one the dictionary itself gives, its Wubi 98 codes are
// the packaged Wubi 98 table's, and every label field fits whole.
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include <gtest/gtest.h>

#include "content/pages.h"
#include "wubi/code_table.h"
#include "tests/content/char_data_util.h"

namespace zivorna::content {
namespace {

using testing::BuiltData;
using testing::CharCount;
using testing::FieldsAsUtf8;

// The dictionary read independently of the server's code: for each single
// character, its longest code (z codes excluded).
std::unordered_map<std::string, std::string> LongestCodes(const std::string& path) {
  std::unordered_map<std::string, std::string> longest;
  std::ifstream in(path);
  std::string line;
  bool body = false;
  while (std::getline(in, line)) {
    if (!body) {
      body = line == "...";
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    const size_t t1 = line.find('\t');
    if (t1 == std::string::npos) continue;
    const size_t t2 = line.find('\t', t1 + 1);
    const std::string text = line.substr(0, t1);
    const std::string code = line.substr(t1 + 1, t2 == std::string::npos ? std::string::npos : t2 - t1 - 1);
    if (CharCount(text) != 1 || code.empty() || code[0] == 'z') continue;
    std::string& best = longest[text];
    if (code.size() > best.size()) best = code;
  }
  return longest;
}

// The GB2312 characters, in UTF-8.
std::vector<std::string> Gb2312Characters() {
  std::vector<std::string> out;
  for (int lead = 0xB0; lead <= 0xF7; ++lead) {
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      if (lead == 0xD7 && trail >= 0xFA) continue;  // unassigned in GB2312
      out.push_back(platform::GbkToUtf8(std::string{static_cast<char>(lead), static_cast<char>(trail)}));
    }
  }
  return out;
}

// The dumped Wubi 98 table read independently of the server's code: each
// single character's codes, in table order.
std::unordered_map<std::string, std::vector<std::string>> DumpCodes(const std::string& path) {
  std::unordered_map<std::string, std::vector<std::string>> codes;
  std::ifstream in(path);
  std::string line;
  bool data = false;
  while (std::getline(in, line)) {
    if (line == "[Data]") {
      data = true;
      continue;
    }
    const size_t space = line.find(' ');
    if (!data || space == std::string::npos) continue;
    const std::string text = line.substr(space + 1);
    if (CharCount(text) == 1) codes[text].push_back(line.substr(0, space));
  }
  return codes;
}

// A character's codes as its page should give them: the longest codes
// (three or four letters) are full codes, shorter ones simple codes of their
// length, each once.
struct ExpectedCodes {
  // Field 5: "tgsh 简tgs", the first full code and the leading simple codes,
  // as many as fit beside the label's prefix.
  std::string summary;
  std::string all;  // the explanation: "tgsh（全码）、tgs（三级简码）"
};

ExpectedCodes Expect(const std::vector<std::string>& codes) {
  static const char* const kLevel[] = {"", "一级简码", "二级简码", "三级简码"};
  size_t longest = 0;
  for (const std::string& c : codes) longest = std::max(longest, c.size());
  if (longest < 3) longest = 0;
  std::vector<std::string> seen;
  ExpectedCodes out;
  std::string full;
  std::string simple;
  auto add = [&](const std::string& code, const char* level) {
    if (std::find(seen.begin(), seen.end(), code) != seen.end()) return false;
    seen.push_back(code);
    out.all += (out.all.empty() ? "" : "、") + code + "（" + level + "）";
    return true;
  };
  for (const std::string& c : codes) {
    if (c.size() == longest && add(c, "全码") && full.empty()) full = c;
  }
  for (size_t level = 1; level <= 3; ++level) {
    for (const std::string& c : codes) {
      if (c.size() == level && level != longest && add(c, kLevel[level])) {
        const std::string more = simple + (simple.empty() ? " 简" : "/") + c;
        if (LabelWidth((full.empty() ? "无全码" : full) + more) <= LabelFieldMaxWidth(5)) simple = more;
      }
    }
  }
  out.summary = (full.empty() ? "无全码" : full) + simple;
  return out;
}

TEST(Coverage, EveryGb2312CharacterListedInTheWubi98TableHasItsCodesOnItsPage) {
  const std::string dump = ZV_WUBI98_DUMP;
  if (!std::filesystem::exists(dump)) {
    GTEST_SKIP() << "the packaged Wubi 98 table is not installed (fcitx5-table-wubi98 from "
                    "bookworm-backports, and libime-bin): no " << dump;
  }
  const auto table = DumpCodes(dump);
  ASSERT_FALSE(table.empty()) << dump;
  ASSERT_TRUE(BuiltData().HasWubi98()) << "the data was made without the Wubi 98 table";
  int listed = 0;
  for (const std::string& utf8 : Gb2312Characters()) {
    const std::optional<CharInfo> info = BuiltData().Find(SingleCodePoint(utf8));
    ASSERT_TRUE(info.has_value()) << utf8;
    const std::vector<std::string> f = FieldsAsUtf8(BuildCharacterPage(info->cp, BuildFields(*info, nullptr)));
    ASSERT_EQ(f.size(), 6u) << utf8;
    const auto it = table.find(utf8);
    if (it == table.end()) {
      EXPECT_EQ(f[4], "98版码表未收此字") << utf8;
      continue;
    }
    ++listed;
    const ExpectedCodes expected = Expect(it->second);
    EXPECT_EQ(f[4], expected.summary) << utf8;
    const size_t at = f[5].find("98版编码：");
    ASSERT_NE(at, std::string::npos) << utf8;
    const size_t from = at + std::string("98版编码：").size();
    EXPECT_EQ(f[5].substr(from, f[5].find("<br>", from) - from), expected.all) << utf8;
  }
  EXPECT_GT(listed, 6000) << "the table lists nearly all of GB2312";
}

// Stroke names as the standard stroke numbers, by a table of their own.
std::string NamesAsNumbers(const std::string& names) {
  static const std::unordered_map<std::string, char> kNumber = {
      {"横", '1'}, {"竖", '2'}, {"撇", '3'}, {"点", '4'}, {"捺", '4'}, {"折", '5'}};
  std::string out;
  for (size_t i = 0; i + 3 <= names.size(); i += 3) {
    const auto it = kNumber.find(names.substr(i, 3));
    out += it == kNumber.end() ? '?' : it->second;
  }
  return out;
}

// The explanation's stroke order, "横竖折横（1251）": the names, and the
// numbers beside them equal the names; field 3 is the names, the numbers or
// (when neither fits) the stroke count.
void CheckStrokeOrder(const std::string& utf8, const std::vector<std::string>& f) {
  const std::string mark = "，笔顺 ";
  const size_t at = f[5].find(mark);
  ASSERT_NE(at, std::string::npos) << utf8;
  const size_t open = f[5].find("（", at);
  const size_t close = f[5].find("）", open);
  ASSERT_NE(close, std::string::npos) << utf8;
  const std::string names = f[5].substr(at + mark.size(), open - at - mark.size());
  const std::string numbers = f[5].substr(open + 3, close - open - 3);
  EXPECT_EQ(NamesAsNumbers(names), numbers) << utf8;
  const bool countForm = f[2].find("画，笔顺见解释") != std::string::npos;
  EXPECT_TRUE(f[2] == names || f[2] == numbers || countForm) << utf8 << ": " << f[2];
  EXPECT_EQ(f[2] == names, LabelWidth(names) <= LabelFieldMaxWidth(3))
      << utf8 << ": the names stand whenever they fit";
  if (countForm) {
    EXPECT_GT(LabelWidth(numbers), LabelFieldMaxWidth(3)) << utf8;
  }
}

TEST(Coverage, EveryGb2312CharacterHasAPageWithItsDictionaryFullCode) {
  const auto dictionary = LongestCodes(ZV_RIME_WUBI86);
  ASSERT_FALSE(dictionary.empty());
  int characters = 0;
  for (int lead = 0xB0; lead <= 0xF7; ++lead) {
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      if (lead == 0xD7 && trail >= 0xFA) continue;  // unassigned in GB2312
      ++characters;
      const std::string gbk{static_cast<char>(lead), static_cast<char>(trail)};
      const std::u16string u16 = platform::GbkToUtf16(gbk);
      ASSERT_EQ(u16.size(), 1u);
      const std::string utf8 = platform::GbkToUtf8(gbk);
      const std::optional<CharInfo> info = BuiltData().Find(u16[0]);
      ASSERT_TRUE(info.has_value()) << "no data for " << utf8;
      const std::string page = BuildCharacterPage(info->cp, BuildFields(*info, nullptr));
      ASSERT_TRUE(platform::IsValidGbk(page)) << utf8;
      const std::vector<std::string> f = FieldsAsUtf8(page);
      ASSERT_EQ(f.size(), 6u) << utf8;
      const auto expected = dictionary.find(utf8);
      ASSERT_NE(expected, dictionary.end()) << utf8;
      EXPECT_EQ(f[3].substr(0, f[3].find(' ')), expected->second) << utf8;
      CheckStrokeOrder(utf8, f);
      for (size_t i = 0; i < 5; ++i) {
        EXPECT_FALSE(f[i].empty()) << utf8 << " field " << i + 1;
        EXPECT_LE(LabelWidth(f[i]), LabelFieldMaxWidth(static_cast<int>(i) + 1))
            << utf8 << " field " << i + 1 << ": " << f[i];
        EXPECT_EQ(f[i].find("…"), std::string::npos) << utf8 << " field " << i + 1 << ": " << f[i];
      }
    }
  }
  EXPECT_EQ(characters, 6763);
}

}  // namespace
}  // namespace zivorna::content
