// The Wubi 98 码元 table held against Debian's Wubi 98 table (the text dump of
// fcitx5-table-wubi98): the 码元 that are characters code as the 98 rules
// say, and splits made of the table's 码元 give the table's codes, all
// through the one encoder that also makes the 86 codes. Each row's shape
// has the stroke kinds the splitter checks when it loads a table.
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "content/wubi_data.h"
#include "databuild/table_dump.h"
#include "tests/support/temp_dir.h"
#include "text/utf8.h"
#include "wubi/code_table.h"
#include "wubi/encoder.h"
#include "wubi/roots.h"

namespace zivorna::wubi {
namespace {

using zivorna::testing::ReadFile;

std::vector<Root> Roots98() {
  std::string error;
  std::optional<std::vector<Root>> roots = ParseRootTable(ReadFile(ZV_ROOTS98), &error);
  EXPECT_TRUE(roots.has_value()) << error;
  return roots.value_or(std::vector<Root>());
}

// The single characters of the dumped table with their classified codes;
// empty when the dump is missing.
const CharCodeTable& Table98() {
  static const CharCodeTable table = [] {
    std::ifstream in(ZV_WUBI98_DUMP);
    std::map<char32_t, std::vector<std::pair<std::string, double>>> codes;
    databuild::ReadTableDump(in, [&](const RimeEntry& e) {
      if (const char32_t cp = SingleCodePoint(e.text); cp != 0) codes[cp].emplace_back(e.code, 0.0);
    });
    CharCodeTable classified;
    for (const auto& [cp, list] : codes) classified.emplace(cp, ClassifyCodes(list));
    return classified;
  }();
  return table;
}

constexpr const char* kNoTable98 =
    "no Wubi 98 table at " ZV_WUBI98_DUMP ": install fcitx5-table-wubi98 (bookworm-backports) "
    "and libime-bin, as scripts/setup.sh does, and rebuild";

// The character's full codes in the 98 table, space-separated ("" when the
// table has none).
std::string FullCodes98(char32_t cp) {
  std::string out;
  const auto it = Table98().find(cp);
  if (it == Table98().end()) return out;
  for (const LeveledCode& c : it->second) {
    if (c.level == 4) out += (out.empty() ? "" : " ") + c.code;
  }
  return out;
}

bool HasFullCode98(char32_t cp, const std::string& code) {
  const auto it = Table98().find(cp);
  if (it == Table98().end()) return false;
  for (const LeveledCode& c : it->second) {
    if (c.level == 4 && c.code == code) return true;
  }
  return false;
}

// 码元 that are characters of the table but are not typed by the rule of
// their row, each with the reason: mostly parts of characters whose
// character of the same name is another shape, and one 成字码元 typed as if
// written in another order.
struct Exception {
  const char* form;
  const char* why;
};
constexpr Exception kExceptions[] = {
    {"犭", "the character is typed by all three strokes (qttt); the 码元 is its first two, "
           "and its last 丿 is a 码元 of its own (狼 qtyv)"},
    {"礻", "the character is typed pyyy, by no stroke rule (its four strokes would give "
           "pyny); the 码元 is 礻 without its last dot, as 礼 pynn and 初 puvt show"},
    {"㐫", "a character of its own (U+3441, typed yrbj) that only looks like the top of 高 "
           "and 京 (高 ymkf, 京 yiu)"},
    {"⺗", "the radical character is typed nhty, as if its second stroke were 丿; the 码元 "
           "is the 丨 and three dots under 恭 (awnu)"},
    {"龷", "the character is typed aghg, as written 一丨丨一一; the 码元 is the grid as 寒 and "
           "冓 write it, its two 一 first (寒 pawu, 冓 amff)"},
    {"毌", "typed xnnh, as if its 丨 came after its long 一; it is written ㇄ ㇆ 丨 一 in the "
           "stroke table and the outline data alike (贯 xmu)"},
};

const Exception* FindException(const std::string& form) {
  for (const Exception& e : kExceptions) {
    if (form == e.form) return &e;
  }
  return nullptr;
}

// Every 码元 that is a character of the table is typed as its kind says: a
// key name as its key four times, a single stroke as its key twice and "ll",
// any other as its key, then its first, second and last strokes (the rule of
// 成字码元, which parts such as 艹 and 亻 follow too, so that their rows are
// held to their keys). A form's first row is the one typed on its own; later
// rows are its other shapes.
TEST(Roots98, CharacterRowsCodeAsTheTableSays) {
  if (Table98().empty()) GTEST_SKIP() << kNoTable98;
  std::set<std::string> seen;
  std::map<RootKind, int> checked;
  std::set<std::string> exceptionsUsed;
  for (const Root& root : Roots98()) {
    if (!seen.insert(root.form).second) continue;
    const char32_t cp = SingleCodePoint(root.form);
    const bool ownShape = root.shapeStrokes.empty();
    if (cp == 0 || (!ownShape && FullCodes98(cp).empty())) continue;  // no character to type
    const std::optional<Encoding> e = EncodeRootCharacter(root, Edition::kWubi98);
    ASSERT_TRUE(e.has_value()) << root.form;
    const bool typed = HasFullCode98(cp, e->code);
    if (const Exception* x = FindException(root.form)) {
      EXPECT_FALSE(typed) << root.form << " is listed as an exception (" << x->why
                          << ") but codes as the rule says: " << e->code;
      exceptionsUsed.insert(root.form);
      continue;
    }
    EXPECT_TRUE(typed) << root.form << " encodes as " << e->code << ", the table has "
                       << FullCodes98(cp);
    ++checked[root.kind];
  }
  EXPECT_EQ(checked[RootKind::kKeyName], 25);
  EXPECT_EQ(checked[RootKind::kSingleStroke], 5);
  for (const Exception& x : kExceptions) {
    EXPECT_TRUE(exceptionsUsed.count(x.form)) << x.form << " is no row of the table";
  }
}

// The splitter takes each row's shape from the strokes of its source
// character and refuses the whole table when their kinds are not the row's;
// the kinds are those of the character data the build wrote.
TEST(Roots98, EachShapeHasTheStrokeKindsOfItsSource) {
  std::string error;
  const std::unique_ptr<content::WubiData> data =
      content::WubiData::Load(ZV_SERVER_DATA_FILE, &error);
  ASSERT_NE(data, nullptr) << error;
  for (const Root& root : Roots98()) {
    const std::optional<content::CharInfo> source = data->Find(root.shapeSource);
    ASSERT_TRUE(source.has_value()) << root.form << ": no stroke data for its shape source";
    std::string kinds;
    if (root.shapeStrokes.empty()) {
      kinds = source->strokeOrder;
    } else {
      for (int i : root.shapeStrokes) {
        kinds += static_cast<size_t>(i) < source->strokeOrder.size()
                     ? source->strokeOrder[static_cast<size_t>(i)]
                     : '?';
      }
    }
    EXPECT_EQ(kinds, root.strokes) << root.form << " (" << root.label << ")";
  }
}

// 98 moved many 86 字根; a form the table put on two keys would give one
// 码元 two codes.
TEST(Roots98, EachFormSitsOnOneKeyAndEachKeyHasOneKeyName) {
  std::map<std::string, std::set<char>> keysOfForm;
  std::map<char, std::set<std::string>> keyNames;
  for (const Root& root : Roots98()) {
    keysOfForm[root.form].insert(root.key);
    if (root.kind == RootKind::kKeyName) keyNames[root.key].insert(root.form);
  }
  for (const auto& [form, keys] : keysOfForm) EXPECT_EQ(keys.size(), 1u) << form;
  EXPECT_EQ(keyNames.size(), 25u);
  for (const auto& [key, forms] : keyNames) EXPECT_EQ(forms.size(), 1u) << key;
  EXPECT_EQ(keyNames['x'], std::set<std::string>{"幺"}) << "98 names X by 幺, 86 by 纟";
}

// Splits written from the table's 码元, for characters whose 98 code shows a
// 码元 that 98 added, moved or reshaped, or a final stroke that 98 reads
// otherwise than 86. Each must give the table's full code.
TEST(Roots98, SplitsOfTableRootsGiveTheTableCodes) {
  if (Table98().empty()) GTEST_SKIP() << kNoTable98;
  const std::vector<Root> roots = Roots98();
  // A root of the table by form and stroke kinds ("龶:hhs"), or by form
  // alone for its first row.
  auto find = [&](std::string_view spec) -> const Root* {
    const size_t colon = spec.find(':');
    const std::string_view form = spec.substr(0, colon);
    for (const Root& r : roots) {
      if (r.form == form && (colon == std::string_view::npos || r.strokes == spec.substr(colon + 1))) {
        return &r;
      }
    }
    return nullptr;
  };
  struct Case {
    const char* character;
    std::vector<const char*> roots;
    CharShape shape;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"钱", {"钅", "一", "戈"}, CharShape::kLeftRight, "98 has no 戋: 一 and 戈, 戈 ends in its dot"},
      {"叨", {"口", "刀"}, CharShape::kLeftRight, "刀 ends in 丿 (86 reads 折: kvn)"},
      {"边", {"力", "辶"}, CharShape::kWhole, "力 on E; 辶 still takes the enclosed stroke"},
      {"件", {"亻", "丿", "龶:hhs"}, CharShape::kLeftRight, "牛 is 丿 and the two 一 and 丨 of 龶"},
      {"物", {"牜", "勹", "⺁"}, CharShape::kLeftRight, "牜 on C"},
      {"告", {"𠂉", "土", "口"}, CharShape::kTopBottom, "no 牛字头: 𠂉 and 土"},
      {"家", {"宀", "一", "豕底"}, CharShape::kTopBottom, "豕 without its 一"},
      {"鸟", {"鸟头", "一"}, CharShape::kWhole, "鸟 without its foot on Q"},
      {"马", {"马头", "一"}, CharShape::kWhole, "马 without its foot on C"},
      {"差", {"羊:nphhhp", "工"}, CharShape::kTopBottom, "羊 with its 丿 on U"},
      {"氏", {"𠂎", "七"}, CharShape::kWhole, "98 has no 弋: the 一㇂ of 七"},
      {"式", {"七", "工", "丶"}, CharShape::kWhole, "the 一㇂ of 弋 around 工, then the dot"},
      {"敝", {"㡀", "攵"}, CharShape::kLeftRight, "鳖头 on I"},
      {"鹿", {"鹿头", "匕:hz", "匕:hz"}, CharShape::kWhole, "鹿头 on O"},
      {"般", {"丿", "舟底", "几", "又"}, CharShape::kLeftRight, "舟底 on U, 几 on W"},
      {"即", {"艮:zhhzn", "卩"}, CharShape::kLeftRight, "艮 on V, here without its 丿 and dot"},
      {"虎", {"虍", "几"}, CharShape::kWhole, "虍 takes all six strokes, 几 on W"},
      {"寒", {"宀", "龷:hhssh", "八", "冫:nn"}, CharShape::kTopBottom, "the grid is 龷 on A"},
      {"流", {"氵", "亠", "厶", "川:psz"}, CharShape::kLeftRight, "the foot of 流 is 川 on K"},
  };
  for (const Case& c : cases) {
    std::vector<const Root*> split;
    for (const char* spec : c.roots) {
      split.push_back(find(spec));
      ASSERT_NE(split.back(), nullptr) << c.character << ": no row " << spec;
    }
    const std::optional<Encoding> e = EncodeSplit(split, c.shape, Edition::kWubi98);
    ASSERT_TRUE(e.has_value()) << c.character;
    const char32_t cp = SingleCodePoint(c.character);
    EXPECT_TRUE(HasFullCode98(cp, e->code))
        << c.character << " (" << c.why << ") encodes as " << e->code << ", the table has "
        << FullCodes98(cp);
  }
}

}  // namespace
}  // namespace zivorna::wubi
