// The Wubi 98 码元 splits generated at build time, held against Debian's
// Wubi 98 table (the text dump of fcitx5-table-wubi98): every verified split
// gives the table's full code through the encoder's 98 rules and partitions
// the character's strokes, one 码元 of one stroke kind sits on one key in
// every row, the hard characters get their accepted split, and GB2312 keeps
// its verified share. Without the dump the tests skip and say why.
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/wubi_data.h"
#include "databuild/table_dump.h"
#include "platform/gbk.h"
#include "tests/wubi/split_checks.h"
#include "text/utf8.h"
#include "wubi/code_table.h"
#include "wubi/encoder.h"

namespace zivorna::wubi {
namespace {

const content::WubiData& Data() {
  static const std::unique_ptr<content::WubiData> data = [] {
    std::string error;
    auto d = content::WubiData::Load(ZV_SERVER_DATA_FILE, &error);
    if (!d) ADD_FAILURE() << error;
    return d;
  }();
  return *data;
}

// The full codes of each character in the dumped 98 table; empty when the
// dump is missing.
const std::map<char32_t, std::vector<std::string>>& FullCodes98() {
  static const std::map<char32_t, std::vector<std::string>> table = [] {
    std::ifstream in(ZV_WUBI98_DUMP);
    const databuild::Wubi98Table read = databuild::ReadWubi98Table(in);
    std::map<char32_t, std::vector<std::string>> full;
    for (const auto& [cp, codes] : read.chars) {
      for (const LeveledCode& c : ClassifyCodes(codes)) {
        if (c.level == 4) full[cp].push_back(c.code);
      }
    }
    return full;
  }();
  return table;
}

constexpr const char* kNoTable98 = "no Wubi 98 table at " ZV_WUBI98_DUMP
                                   ": install fcitx5-table-wubi98 (bookworm-backports) "
                                   "and libime-bin, as scripts/setup.sh does, and rebuild";

std::string Utf8(char32_t cp) {
  std::string s;
  AppendUtf8(cp, &s);
  return s;
}

// The encodings the 98 rules give a split of two or more 码元, by 字型.
std::vector<Encoding> Encodings98(const CharSplit& split) {
  std::vector<Root> roots;
  for (const SplitRoot& r : split.roots)
    roots.push_back({r.form, r.key, RootKind::kOther, r.strokes, 0, {}, ""});
  std::vector<const Root*> ptrs;
  for (const Root& r : roots) ptrs.push_back(&r);
  std::vector<Encoding> out;
  for (CharShape shape : {CharShape::kLeftRight, CharShape::kTopBottom, CharShape::kWhole}) {
    if (const auto e = EncodeSplit(ptrs, shape, Edition::kWubi98)) out.push_back(*e);
  }
  return out;
}

TEST(GeneratedSplits98, EveryVerifiedSplitGivesTheTablesCodeAndPartitionsTheStrokes) {
  if (FullCodes98().empty()) GTEST_SKIP() << kNoTable98;
  ASSERT_TRUE(Data().HasWubi98()) << "the data was made without the Wubi 98 table";
  int verified = 0;
  // One 码元 of one stroke kind sits on one key in every row.
  std::map<std::pair<std::string, std::string>, std::pair<char, std::string>> keyOf;
  for (char32_t cp : Data().Characters()) {
    const std::optional<content::CharInfo> info = Data().Find(cp);
    ASSERT_TRUE(info.has_value());
    const CharSplit& split = info->split98;
    const std::string ch = Utf8(cp);
    if (split.status != SplitStatus::kVerified) {
      EXPECT_TRUE(split.roots.empty()) << ch;
      continue;
    }
    ++verified;
    ASSERT_FALSE(split.roots.empty()) << ch;
    const auto table = FullCodes98().find(cp);
    ASSERT_NE(table, FullCodes98().end()) << ch << " is not in the 98 table";
    const std::vector<std::string>& full = table->second;
    if (split.roots.size() >= 2) {
      // The row's own rule and 识别码 give a code of the table.
      bool reproduced = false;
      for (const Encoding& e : Encodings98(split)) {
        reproduced = reproduced || (e.rule == split.rule && e.idKey == split.idKey &&
                                    std::find(full.begin(), full.end(), e.code) != full.end());
      }
      EXPECT_TRUE(reproduced) << ch << " " << FormatSplit(split);
    } else {
      Root alone{split.roots[0].form,
                 split.roots[0].key,
                 RootKind::kRootChar,
                 split.roots[0].strokes,
                 0,
                 {},
                 ""};
      if (split.rule == Rule::kKeyName) alone.kind = RootKind::kKeyName;
      if (split.rule == Rule::kSingleStroke) alone.kind = RootKind::kSingleStroke;
      const std::optional<Encoding> e = EncodeRootCharacter(alone, Edition::kWubi98);
      ASSERT_TRUE(e.has_value()) << ch;
      EXPECT_NE(std::find(full.begin(), full.end(), e->code), full.end()) << ch << " " << e->code;
    }
    for (const SplitRoot& r : split.roots) {
      const auto [at, fresh] =
          keyOf.emplace(std::make_pair(r.form, r.strokes), std::make_pair(r.key, ch));
      EXPECT_EQ(at->second.first, r.key)
          << r.form << " (" << r.strokes << ") in " << ch << " and in " << at->second.second;
    }
    testing::ExpectGroupsPartitionStrokes(split, info->strokeOrder, ch);
  }
  EXPECT_GT(verified, 0);
}

// Characters whose 98 split differs from their 86 split in a way the 98
// chart explains, with their stroke groups, each checked against the 98
// table before it is compared with the data.
TEST(GeneratedSplits98, HardCharactersGetTheirAccepted98Split) {
  if (FullCodes98().empty()) GTEST_SKIP() << kNoTable98;
  struct Case {
    const char* ch;
    const char* split;  // data-file form
  };
  const std::vector<Case> cases = {
      // The same 字根 on the same keys as in 86.
      {"国", "with-id i 囗:l:szh:0.1.7 王:g:hhsh:2.3.4.5 丶:y:n:6"},
      {"好", "with-id g 女:v:zph:0.1.2 子:b:zsh:3.4.5"},
      // 98 reads 戈 and 刀 by their strokes as written: 伐 way, 叨 kvt
      // (86: wat, kvn).
      {"伐", "with-id y 亻:w:ps:0.1 戈:a:hzpn:2.3.4.5"},
      {"叨", "with-id t 口:k:szh:0.1.2 刀:v:zp:3.4"},
      // 戋 is gone: 钱 is 钅 一 戈 (86 qgt).
      {"钱", "with-id y 钅:q:phhhz:0.1.2.3.4 一:g:h:5 戈:a:hzpn:6.7.8.9"},
      // 力 moved to E; 辶 still takes the final stroke of what it encloses.
      {"力", "root-char - 力:e:zp:0.1"},
      {"边", "with-id e 力:e:zp:0.1 辶:p:nzn:2.3.4"},
      // 马 and 鸟 without their foot are 码元 of their own, the foot 一.
      {"马", "with-id d 马头:c:zz:0.1:马失蹄 一:g:h:2"},
      {"鸟", "with-id d 鸟头:q:pznz:0.1.2.3 一:g:h:4"},
      {"骂", "four-plus - 口:k:szh:0.1.2 口:k:szh:3.4.5 马头:c:zz:6.7:马失蹄 一:g:h:8"},
      // New 成字码元: 毛 on E, 甘 on F, 夫 on G.
      {"毛", "root-char - 毛:e:phhz:0.1.2.3"},
      {"甘", "root-char - 甘:f:hsshh:0.1.2.3.4"},
      {"夫", "root-char - 夫:g:hhpn:0.1.2.3"},
      // 98 has no 刂 around 三: 非 is 丨 三 丨 三 (86 三 刂 三).
      {"非", "four-plus - 丨:h:s:0 三:d:hhh:1.2.3 丨:h:s:4 三:d:hhh:5.6.7"},
      // 戊 is a 码元 of 98, written around what it holds (hand-written),
      // and characters built on it split from their parts.
      {"成", "with-id v 戊:d:hpzpn:0.1.3.4.5 乙:n:z:2"},
      {"咸", "with-id d 戊:d:hpzpn:0.1.6.7.8 一:g:h:2 口:k:szh:3.4.5"},
      {"城", "with-id n 土:f:hsh:0.1.2 戊:d:hpzpn:3.4.6.7.8 乙:n:z:5"},
      // 弋 is gone: 式 is 七 around 工, then the dot; 试 is 讠 式.
      {"式", "with-id i 七:a:hz:0.4 工:a:hsh:1.2.3 丶:y:n:5"},
      {"试", "four-plus - 讠:y:nz:0.1 七:a:hz:2.6 工:a:hsh:3.4.5 丶:y:n:7"},
      // 龙 is ナ 匕 丶 (86: 大 匕); its 匕 takes the 丿 written after the 乚.
      {"龙", "with-id i ナ:d:hp:0.1 匕:x:pz:3.2 丶:y:n:4"},
      // Shapes 98 keeps from 86 that its chart draws inside others: the
      // foot of 辰 (𧘇 without its 丿 on top), 氺 under 了 in 函, the hooks
      // of 丝.
      {"辰", "with-id i 厂:d:hp:0.1 二:f:hh:2.3 𧘇:e:zpn:4.5.6:衣底"},
      {"函", "with-id k 了:b:zs:0.1 氺:i:nhpn:2.3.4.5 凵:b:zs:6.7"},
      {"丝", "with-id f 纟:x:zz:0.1 纟:x:zz:2.3 一:g:h:4"},
  };
  for (const Case& c : cases) {
    const char32_t cp = SingleCodePoint(c.ch);
    const std::optional<CharSplit> accepted = ParseSplit(c.split);
    ASSERT_TRUE(accepted.has_value()) << c.ch;
    const auto table = FullCodes98().find(cp);
    ASSERT_NE(table, FullCodes98().end()) << c.ch;
    if (accepted->roots.size() >= 2) {
      bool inTable = false;
      for (const Encoding& e : Encodings98(*accepted)) {
        inTable = inTable || (e.rule == accepted->rule && e.idKey == accepted->idKey &&
                              std::find(table->second.begin(), table->second.end(), e.code) !=
                                  table->second.end());
      }
      EXPECT_TRUE(inTable) << c.ch << ": the accepted split does not give a code of the 98 table";
    }
    const std::optional<content::CharInfo> info = Data().Find(cp);
    ASSERT_TRUE(info.has_value()) << c.ch;
    EXPECT_EQ(FormatSplit(info->split98), c.split) << c.ch;
  }
}

// The shares verified for 98 do not fall below what the build reaches now
// (at least 97% of GB2312, and 85% of the other characters that have a 98
// full code and a stroke order), so that a change that loses 98 splits
// shows up.
TEST(GeneratedSplits98, VerifiedSharesDoNotFall) {
  if (FullCodes98().empty()) GTEST_SKIP() << kNoTable98;
  std::set<char32_t> gb2312;
  for (int lead = 0xB0; lead <= 0xF7; ++lead) {
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      if (lead == 0xD7 && trail >= 0xFA) continue;  // unassigned in GB2312
      const std::u16string u16 =
          platform::GbkToUtf16(std::string{static_cast<char>(lead), static_cast<char>(trail)});
      ASSERT_EQ(u16.size(), 1u);
      gb2312.insert(u16[0]);
    }
  }
  ASSERT_EQ(gb2312.size(), 6763u);
  int gbVerified = 0;
  for (char32_t cp : gb2312) {
    const std::optional<content::CharInfo> info = Data().Find(cp);
    ASSERT_TRUE(info.has_value());
    if (info->split98.status == SplitStatus::kVerified) ++gbVerified;
  }
  EXPECT_GE(gbVerified * 100, 6763 * 97) << gbVerified << " of 6763";
  int others = 0;
  int othersVerified = 0;
  for (char32_t cp : Data().Characters()) {
    if (gb2312.count(cp) > 0 || FullCodes98().count(cp) == 0) continue;
    const std::optional<content::CharInfo> info = Data().Find(cp);
    ASSERT_TRUE(info.has_value());
    if (info->strokeOrder.empty()) continue;
    ++others;
    if (info->split98.status == SplitStatus::kVerified) ++othersVerified;
  }
  EXPECT_GE(othersVerified * 100, others * 85) << othersVerified << " of " << others;
}

}  // namespace
}  // namespace zivorna::wubi
