// The splits generated at build time: every verified split is consistent
// with the character's code and strokes, the hard characters get their
// accepted split or none, and the export table carries them.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/gbk.h"
#include "content/wubi_data.h"
#include "tests/support/temp_dir.h"
#include "tests/wubi/split_checks.h"
#include "wubi/encoder.h"

namespace zivorna::server {

// The splits as the build wrote them into the character data.
using namespace zivorna::content;  // NOLINT
namespace {

const WubiData& Data() {
  static const std::unique_ptr<WubiData> data = [] {
    std::string error;
    auto d = WubiData::Load(ZV_SERVER_DATA_FILE, &error);
    if (!d) ADD_FAILURE() << error;
    return d;
  }();
  return *data;
}

// Re-derives the code of a split from its roots alone.
std::vector<std::string> CodesOf(const wubi::CharSplit& split) {
  std::vector<wubi::Root> roots;
  for (const wubi::SplitRoot& r : split.roots) {
    wubi::Root root;
    root.form = r.form;
    root.key = r.key;
    root.strokes = r.strokes;
    roots.push_back(root);
  }
  std::vector<const wubi::Root*> ptrs;
  for (const wubi::Root& r : roots) ptrs.push_back(&r);
  std::vector<std::string> out;
  for (auto shape : {wubi::CharShape::kLeftRight, wubi::CharShape::kTopBottom, wubi::CharShape::kWhole}) {
    if (const auto e = wubi::EncodeSplit(ptrs, shape)) out.push_back(e->code);
  }
  return out;
}

TEST(GeneratedSplits, EveryVerifiedSplitReproducesItsCodeAndPartitionsItsStrokes) {
  int verified = 0;
  for (char32_t cp : Data().Characters()) {
    const std::optional<CharInfo> info = Data().Find(cp);
    ASSERT_TRUE(info.has_value());
    const wubi::CharSplit& split = info->split86;
    if (split.status != wubi::SplitStatus::kVerified) {
      EXPECT_TRUE(split.roots.empty());
      continue;
    }
    ++verified;
    std::string ch;
    AppendUtf8(cp, &ch);
    ASSERT_FALSE(split.roots.empty()) << ch;
    if (split.roots.size() >= 2) {
      const std::vector<std::string> codes = CodesOf(split);
      bool reproduced = false;
      for (const LeveledCode& c : info->codes86) {
        reproduced = reproduced || (c.level == 4 && std::find(codes.begin(), codes.end(), c.code) != codes.end());
      }
      EXPECT_TRUE(reproduced) << ch;
    }
    // With outline data the groups partition the character's strokes.
    wubi::testing::ExpectGroupsPartitionStrokes(split, info->strokeOrder, ch);
  }
  EXPECT_GT(verified, 0);
}

TEST(GeneratedSplits, HardCharactersGetTheirAcceptedSplitOrNone) {
  struct Case {
    const char* ch;
    const char* split;  // the accepted split in data-file form; "" = not yet known here
  };
  const std::vector<Case> cases = {
      {"国", "with-id i 囗:l:szh:0.1.7 王:g:hhsh:2.3.4.5 丶:y:n:6"},
      {"好", "with-id g 女:v:zph:0.1.2 子:b:zsh:3.4.5"},
      {"五", "root-char - 五:g:hszh:0.1.2.3"},
      {"王", "key-name - 王:g:hhsh:0.1.2.3"},
      {"为", "with-id i 丶:y:n:0 力:l:pz:1.2 丶:y:n:3"},
      {"的", "with-id y 白:r:pszhh:0.1.2.3.4 勹:q:pz:5.6 丶:y:n:7"},
      {"凸", "four-plus - 丨:h:s:0 一:g:h:1 冂:m:sz:2.3 一:g:h:4"},
      {"束", "with-id i 一:g:h:0 口:k:szh:1.2.3 小:i:spn:4.5.6"},
      {"匿", "four-plus - 匚:a:hz:0.9 艹:a:hss:1.2.3 ナ:d:hp:4.5 口:k:szh:6.7.8"},
      {"年", "with-id k ⺧:r:phh:0.1.2:牛字头 丨:h:s:3 十:f:hs:4.5"},
      {"缶", "with-id k ⺧:r:phh:0.1.2:牛字头 山:m:szs:3.4.5"},
      {"秉", "four-plus - 丿:t:p:0 一:g:h:1 彐:v:zhh:2.3.4 小:i:spn:5.6.7"},
      {"重", "four-plus - 丿:t:p:0 一:g:h:1 日:j:szhh:2.3.4.5 土:f:shh:6.7.8"},
      {"里", "with-id d 日:j:szhh:0.1.2.3 土:f:shh:4.5.6"},
      // 戈's dot is taken before its 丿, so 丿 is the last root (trnt).
      {"我", "four-plus - 丿:t:p:0 扌:r:hsh:1.2.3 乙:n:z:4 丶:y:n:6 丿:t:p:5"},
      // Built from their parts' splits where the search alone found fewer
      // but wrong roots (讠 for 今's 丶 乙, 文 for 卒's 亠 人, 日 inside 亶's
      // 囗) or could not prove the roots between the third and the last.
      {"吟", "four-plus - 口:k:szh:0.1.2 人:w:pn:3.4 丶:y:n:5 乙:n:z:6"},
      {"醉", "four-plus - 西:s:hszpzh:0.1.2.3.4.6 一:g:h:5 亠:y:nh:7.8 人:w:pn:9.10 人:w:pn:11.12 十:f:hs:13.14"},
      {"檀", "four-plus - 木:s:hspn:0.1.2.3 亠:y:nh:4.5 囗:l:szh:6.7.11 口:k:szh:8.9.10 日:j:szhh:12.13.14.15 一:g:h:16"},
      {"俄", "four-plus - 亻:w:ps:0.1 丿:t:p:2 扌:r:hsh:3.4.5 乙:n:z:6 丶:y:n:8 丿:t:p:7"},
      // 十 must cross: the foot of 土 is not 十 (先 告 在).
      {"先", "with-id b 丿:t:p:0 土:f:hsh:1.2.3 儿:q:pz:4.5"},
      {"在", "with-id d ナ:d:hp:0.1 丨:h:s:2 土:f:hsh:3.4.5"},
      // 人 where the strokes meet or hang through the strokes above, 八
      // where they stand apart.
      {"茶", "with-id u 艹:a:hss:0.1.2 人:w:pn:3.4 木:s:hspn:5.6.7.8"},
      {"春", "with-id f 三:d:hhh:0.1.2 人:w:pn:3.4 日:j:szhh:5.6.7.8"},
      {"甚", "four-plus - 艹:a:hss:0.1.2 三:d:hhh:3.4.5 八:w:pn:6.7 乙:n:z:8"},
      // A left-right identifier needs left and right parts: 甫 is not
      // 一 月 卜 + y but four roots.
      {"甫", "four-plus - 一:g:h:0 月:e:szhh:1.2.3.4 丨:h:s:5 丶:y:n:6"},
      // Hand-written splits, and a character built on one.
      {"非", "with-id d 三:d:hhh:1.2.3 刂:j:ss:0.4 三:d:hhh:5.6.7"},
      {"万", "with-id v 丆:d:hp:0.2 乙:n:z:1"},
      {"海", "four-plus - 氵:i:nnh:0.1.2 𠂉:t:ph:3.4:矢头 母框:x:zz:5.6 一:g:h:8 冫:u:nn:7.9"},
      // Roots that take strokes out of writing order: 兆's 儿 is its long
      // 丿 and hook around the four short strokes of 氺; 衰's 口 closes
      // after the long 一; 载 keeps 车's 丨 last for the identifier, and 毋
      // its ナ's 丿.
      {"兆", "with-id v 氺:i:nhpn:1.2.4.5 儿:q:pz:0.3"},
      {"跳", "four-plus - 口:k:szh:0.1.2 止:h:shsh:3.4.5.6 氺:i:nhpn:8.9.11.12 儿:q:pz:7.10"},
      {"衰", "four-plus - 亠:y:nh:0.1 口:k:szh:2.3.5 一:g:h:4 𧘇:e:pzpn:6.7.8.9:衣底"},
      {"载", "with-id k 十:f:hs:0.1 戈:a:hzpn:2.7.8.9 车:l:hzhs:3.4.6.5"},
      {"毋", "with-id e 母框:x:zz:0.1 ナ:d:hp:3.2"},
      {"豹", "four-plus - 爫:e:pnnp:0.1.2.3 豸底:e:zpp:4.5.6 勹:q:pz:7.8 丶:y:n:9"},
      {"竹", "root-char - 竹:t:phsphs:0.1.2.3.4.5"},
      // 乘 is 禾 around 北 (丬 匕); 燕 names 北's halves on either side of
      // the 口 written before them.
      {"乘", "with-id v 禾:t:phspn:0.1.2.8.9 丬:u:shh:3.4.5 匕:x:pz:6.7"},
      {"燕", "four-plus - 廿:a:hssh:0.1.2.3 丬:u:shh:7.8.9 口:k:szh:4.5.6 匕:x:pz:10.11 灬:o:nnnn:12.13.14.15"},
      // A grid of two 一 and two 丨 is 二 and J's two verticals (the codes
      // of 寒's family prove it), 鹿's 𠃍 and the 一 closing it コ.
      {"寒", "four-plus - 宀:p:nnz:0.1.2 二:f:hh:3.4 刂:j:ss:5.6 一:g:h:7 八:w:pn:8.9 冫:u:nn:10.11"},
      {"鹿", "four-plus - 广:y:nhp:0.1.2 コ:n:zh:3.6 刂:j:ss:4.5 匕:x:hz:7.8 匕:x:pz:9.10"},
      // 提 then 丶 at the foot of 禺 is not 亠, whose dot comes first.
      {"禺", "four-plus - 日:j:szhh:0.1.2.3 冂:m:sz:4.5 丨:h:s:6 一:g:h:7 丶:y:n:8"},
      // 带's three 丨 are 川 as K draws it; its 巾 is 冂 丨 as on its own.
      {"带", "four-plus - 一:g:h:0 川:k:sss:1.2.3 冖:p:nz:4.5 冂:m:sz:6.7 丨:h:s:8"},
      // The data names 雨 where the top form ⻗ is written.
      {"霏", "four-plus - ⻗:f:hnzsnnnn:0.1.2.3.4.5.6.7:雨头 三:d:hhh:9.10.11 刂:j:ss:8.12 三:d:hhh:13.14.15"},
      // A part listed first but written last.
      {"迷", "with-id i 米:o:nphspn:0.1.2.3.4.5 辶:p:nzn:6.7.8"},
      {"爽", "four-plus - 大:d:hpn:0.9.10 乂:q:pn:1.2 乂:q:pn:3.4 乂:q:pn:5.6 乂:q:pn:7.8"},
      {"餐", "four-plus - ⺊:h:sh:0.1:卜 夕:q:pzn:2.3.4 又:c:zn:5.6 人:w:pn:7.8 丶:y:n:9 彐:v:zhh:10.11.12 𧘇:e:zpn:13.14.15:衣底"},
  };
  for (const Case& c : cases) {
    const std::optional<CharInfo> info = Data().Find(SingleCodePoint(c.ch));
    ASSERT_TRUE(info.has_value()) << c.ch;
    EXPECT_EQ(wubi::FormatSplit(info->split86), c.split) << c.ch;
  }
  // Characters whose accepted split the splitter cannot reach yet must stay
  // unresolved rather than show another split.
  for (const char* ch : {"鼎", "噩", "舞"}) {
    const std::optional<CharInfo> info = Data().Find(SingleCodePoint(ch));
    ASSERT_TRUE(info.has_value()) << ch;
    EXPECT_EQ(info->split86.status, wubi::SplitStatus::kUnresolved)
        << ch << ": " << wubi::FormatSplit(info->split86);
  }
}

// At least 99% of GB2312 verified, so that a change to the table or the
// splitter that loses splits shows up.
TEST(GeneratedSplits, Gb2312VerifiedShareDoesNotFall) {
  int total = 0;
  int verified = 0;
  for (int lead = 0xB0; lead <= 0xF7; ++lead) {
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      if (lead == 0xD7 && trail >= 0xFA) continue;  // unassigned in GB2312
      ++total;
      const std::u16string u16 = platform::GbkToUtf16(std::string{static_cast<char>(lead), static_cast<char>(trail)});
      ASSERT_EQ(u16.size(), 1u);
      const std::optional<CharInfo> info = Data().Find(u16[0]);
      ASSERT_TRUE(info.has_value());
      if (info->split86.status == wubi::SplitStatus::kVerified) ++verified;
    }
  }
  EXPECT_EQ(total, 6763);
  EXPECT_GE(verified * 100, total * 99) << verified << " of " << total;
}

TEST(ExportTable, WritesEveryCharacterWithTheNamedColumns) {
  const zivorna::testing::TempDir folder;
  const std::filesystem::path out = folder.path() / "split_table.tsv";
  const std::string command = std::string("'") + ZV_SERVER_EXE + "' --export-table '" + out.string() +
                              "' --data '" + ZV_SERVER_DATA_FILE + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(out);
  std::string header;
  std::getline(in, header);
  EXPECT_EQ(header,
            "char\tcode86\tshort86\troots86\tkeys86\troot_strokes86\tstroke_groups86\trule86\tid_key\t"
            "status86\tcode98\tshort98\troots98\tkeys98\troot_strokes98\tstroke_groups98\trule98\t"
            "id_key98\tstatus98");
  std::map<std::string, std::string> rows;
  std::string line;
  size_t lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    rows[line.substr(0, line.find('\t'))] = line;
  }
  EXPECT_EQ(lines, Data().size());
  const std::string guo86 = "国\tlgyi\tl/lgy\t囗 王 丶\tlgy\tszh/hhsh/n\t0,1,7/2,3,4,5/6\twith-id\ti\tverified";
  const std::string ding86 = "鼎\thndn\thnd\t\t\t\t\t\t\tunresolved";
  if (Data().HasWubi98()) {
    EXPECT_EQ(rows["国"], guo86 + "\tlgyi\tl\t囗 王 丶\tlgy\tszh/hhsh/n\t0,1,7/2,3,4,5/6\twith-id\ti\tverified");
    EXPECT_EQ(rows["鼎"], ding86 + "\thndn\thn/hnd\t\t\t\t\t\t\tunresolved");
  } else {
    // Without a Wubi 98 table the 98 columns are there, and empty.
    EXPECT_EQ(rows["国"], guo86 + std::string(9, '\t'));
    EXPECT_EQ(rows["鼎"], ding86 + std::string(9, '\t'));
  }
  const std::string bad = std::string("'") + ZV_SERVER_EXE + "' --export-table /nonexistent/dir/t.tsv --data '" +
                          ZV_SERVER_DATA_FILE + "' 2>/dev/null";
  EXPECT_NE(std::system(bad.c_str()), 0) << "a table that cannot be written is an error";
}

// Where strokes of one kind could go to more than one 字根, each goes where
// the medians put it (groups read off the medians by hand):
// - the bottom 一 written last closes 西 in 酉 and in every character built
//   on it, the short 一 inside is the 一 root (also under 丷 in 酋 尊 奠);
// - long strokes that span the character belong to the root that spans it:
//   大 in 爽, 木 in 麥, 夂's 捺 in 夜 (the small dot inside is 丶);
// - where a root would only grow its box round a stroke, the order stands:
//   䒑 keeps the short 一 under its dots and 大 or 十 the long one (券 卷 半
//   拌 勝), 囗 in 禀 its closing 一, 口 in 堇 its bottom, 日 in 昙 its own.
TEST(GeneratedSplits, StrokesOfOneKindGoToTheRootTheirShapeBelongsTo) {
  struct Case {
    const char* ch;
    std::vector<std::vector<int>> groups;
  };
  for (const Case& c : std::vector<Case>{
           {"酉", {{0, 1, 2, 3, 4, 6}, {5}}},
           {"酒", {{0, 1, 2}, {3, 4, 5, 6, 7, 9}, {8}}},
           {"配", {{0, 1, 2, 3, 4, 6}, {5}, {7, 8, 9}}},
           {"醉", {{0, 1, 2, 3, 4, 6}, {5}, {7, 8}, {9, 10}, {11, 12}, {13, 14}}},
           {"醒", {{0, 1, 2, 3, 4, 6}, {5}, {7, 8, 9, 10}, {11}, {12, 13, 14, 15}}},
           {"酸", {{0, 1, 2, 3, 4, 6}, {5}, {7, 8}, {9, 10}, {11, 12, 13}}},
           {"酋", {{0, 1}, {2, 3, 4, 5, 6, 8}, {7}}},
           {"尊", {{0, 1}, {2, 3, 4, 5, 6, 8}, {7}, {9, 10, 11}}},
           {"奠", {{0, 1}, {2, 3, 4, 5, 6, 8}, {7}, {9, 10, 11}}},
           {"遵", {{0, 1}, {2, 3, 4, 5, 6, 8}, {7}, {9, 10, 11}, {12, 13, 14}}},
           {"爽", {{0, 9, 10}, {1, 2}, {3, 4}, {5, 6}, {7, 8}}},
           {"麥", {{0, 1, 6, 7}, {2, 3}, {4, 5}, {8, 9, 10}}},
           {"夜", {{0, 1}, {2, 3}, {4, 5, 7}, {6}}},
           {"券", {{0, 1, 2}, {3, 4, 5}, {6, 7}}},
           {"卷", {{0, 1, 2}, {3, 4, 5}, {6, 7}}},
           {"半", {{0, 1, 2}, {3, 4}}},
           {"拌", {{0, 1, 2}, {3, 4, 5}, {6, 7}}},
           {"勝", {{0, 1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11}}},
           {"禀", {{0, 1}, {2, 3, 7}, {4, 5, 6}, {8, 9}, {10, 11, 12}}},
           {"堇", {{0, 1, 2, 3}, {4, 5, 6}, {7, 8, 9, 10}}},
           {"昙", {{0, 1, 2, 3}, {4, 5}, {6, 7}}},
       }) {
    std::u32string cps;
    ASSERT_TRUE(DecodeUtf8(c.ch, &cps)) << c.ch;
    const std::optional<CharInfo> info = Data().Find(cps[0]);
    ASSERT_TRUE(info.has_value()) << c.ch;
    const wubi::CharSplit& split = info->split86;
    ASSERT_EQ(split.status, wubi::SplitStatus::kVerified) << c.ch;
    EXPECT_FALSE(wubi::StrokeGroupsUndecided(split)) << c.ch;
    std::vector<std::vector<int>> groups;
    for (const wubi::SplitRoot& r : split.roots) groups.push_back(r.strokeGroup);
    EXPECT_EQ(groups, c.groups) << c.ch;
  }
}

// Where no assignment fits without spoiling a root that fitted, the groups
// as found stay and are marked undecided rather than coloured by a guess:
// the traditional 燬 writes 土 where the split names 工, and 工 fits only if
// 臼 gives up the 一 that closes it for one far below.
TEST(GeneratedSplits, GroupsNoAssignmentFitsAreKeptAndMarkedUndecided) {
  const std::optional<CharInfo> info = Data().Find(U'燬');
  ASSERT_TRUE(info.has_value());
  const wubi::CharSplit& split = info->split86;
  ASSERT_EQ(split.status, wubi::SplitStatus::kVerified);
  EXPECT_TRUE(wubi::StrokeGroupsUndecided(split));
  ASSERT_EQ(split.roots.size(), 5u);
  EXPECT_EQ(split.roots[1].strokeGroup, (std::vector<int>{4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(split.roots[2].strokeGroup, (std::vector<int>{10, 11, 12}));
}

}  // namespace
}  // namespace zivorna::server
