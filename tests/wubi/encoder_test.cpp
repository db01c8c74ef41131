// The encoder on one case per rule and per special case, and where the 86
// and 98 editions part.
#include <gtest/gtest.h>

#include "wubi/encoder.h"

namespace zivorna::wubi {
namespace {

// Only form, key, strokes, kind and label are set; label repeats the form.
Root R(const char* form, char key, const char* strokes, RootKind kind = RootKind::kOther) {
  Root r;
  r.form = form;
  r.key = key;
  r.strokes = strokes;
  r.kind = kind;
  r.label = form;
  return r;
}

// A split of two or three roots gives their keys plus an identifier from the last root's final
// stroke and the shape. For 好, v and b then h under left-right give g, so the code is vbg. The
// roots after the third are skipped except the last: 目 乙 厂 … 乙 gives h n d n with no identifier. A
// single root gives no encoding.
TEST(Encoder, SplitsOfTwoOrMoreRoots) {
  const Root nv = R("女", 'v', "zph"), zi = R("子", 'b', "zsh"), wei = R("囗", 'l', "szh"),
             wang = R("王", 'g', "hhsh"), dian = R("丶", 'y', "n"), wen = R("文", 'y', "nhpn"),
             zou = R("辶", 'p', "nzn"), shui = R("氵", 'i', "nnh"), jian = R("戋", 'g', "hhzpn"),
             ren = R("亻", 'w', "ps"), jiu = R("九", 'v', "pz"), mu = R("目", 'h', "szhhh"),
             yi = R("乙", 'n', "z"), han = R("厂", 'd', "hp"), shu = R("丨", 'h', "s"),
             ding = R("丁", 's', "hs");
  struct Case {
    const char* name;
    std::vector<const Root*> roots;
    CharShape shape;
    Encoding want;
  };
  const std::vector<Case> cases = {
      {"two roots, left-right: 好", {&nv, &zi}, CharShape::kLeftRight, {"vbg", Rule::kWithId, 'g'}},
      {"three roots, whole: 国", {&wei, &wang, &dian}, CharShape::kWhole, {"lgyi", Rule::kWithId, 'i'}},
      {"辶 takes the enclosed part's final stroke: 这", {&wen, &zou}, CharShape::kWhole,
       {"ypi", Rule::kWithId, 'i'}},
      {"戋 ends in 丿 for the identifier: 浅", {&shui, &jian}, CharShape::kLeftRight,
       {"igt", Rule::kWithId, 't'}},
      {"九 ends in 折 for the identifier: 仇", {&ren, &jiu}, CharShape::kLeftRight,
       {"wvn", Rule::kWithId, 'n'}},
      {"four or more: first, second, third, last", {&mu, &yi, &han, &shu, &ding, &yi},
       CharShape::kTopBottom, {"hndn", Rule::kFourPlus, 0}},
  };
  for (const Case& c : cases) {
    const std::optional<Encoding> got = EncodeSplit(c.roots, c.shape);
    ASSERT_TRUE(got.has_value()) << "case: " << c.name;
    EXPECT_EQ(*got, c.want) << "case: " << c.name << " got " << got->code;
  }
  EXPECT_FALSE(EncodeSplit({&nv}, CharShape::kWhole).has_value()) << "one root is not a split";
}

// A key name repeats its key four times and a single stroke gives its key twice plus "ll". Other
// roots give their key, then the keys of their first, second and last strokes. For 五 (hszh) that
// is g, then h→g, s→h, h→g, so gghg. 十 has only two strokes, so it gives the three letters fgh. 亻,
// whose kind is other, is still coded by the root-character rule: wth.
TEST(Encoder, RootsTypedOnTheirOwn) {
  struct Case {
    Root root;
    Encoding want;
  };
  const std::vector<Case> cases = {
      {R("王", 'g', "hhsh", RootKind::kKeyName), Encoding{"gggg", Rule::kKeyName, 0}},
      {R("一", 'g', "h", RootKind::kSingleStroke), Encoding{"ggll", Rule::kSingleStroke, 0}},
      {R("五", 'g', "hszh", RootKind::kRootChar), Encoding{"gghg", Rule::kRootChar, 0}},
      {R("十", 'f', "hs", RootKind::kRootChar), Encoding{"fgh", Rule::kRootChar, 0}},
      {R("力", 'l', "zp", RootKind::kRootChar), Encoding{"ltn", Rule::kRootChar, 0}},
      {R("戋", 'g', "hhzpn", RootKind::kRootChar), Encoding{"gggt", Rule::kRootChar, 0}},
      {R("亻", 'w', "ps", RootKind::kOther), Encoding{"wth", Rule::kRootChar, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeRootCharacter(c.root), c.want) << "root: " << c.root.form;
  }
}

// Each stroke kind paired with a shape gives one letter; a character that is not a stroke kind
// gives 0.
TEST(Encoder, IdentifierKeysCoverTheFiveZones) {
  EXPECT_EQ(IdentifierKey('h', CharShape::kLeftRight), 'g');
  EXPECT_EQ(IdentifierKey('s', CharShape::kTopBottom), 'j');
  EXPECT_EQ(IdentifierKey('p', CharShape::kWhole), 'e');
  EXPECT_EQ(IdentifierKey('n', CharShape::kWhole), 'i');
  EXPECT_EQ(IdentifierKey('z', CharShape::kTopBottom), 'b');
  EXPECT_EQ(IdentifierKey('x', CharShape::kWhole), 0);
}

// The same roots coded by both editions: 86 reads 戈 戋 刀 九 力 匕 乃 方
// 止 otherwise than they are written, 98 as written; the rest is shared.
// Every want here is the code of Rime's 86 table and of Debian's 98 table.
TEST(Encoder, EditionsPartOnlyWhere86BendsStrokes) {
  // Each case is coded under both editions with otherwise identical roots, except for 力, whose key
  // is l in 86 and e in 98.
  const Root kou = R("口", 'k', "szh"), dao = R("刀", 'v', "zp"), ren = R("亻", 'w', "ps"),
             ge = R("戈", 'a', "hzpn"), li86 = R("力", 'l', "zp"), li98 = R("力", 'e', "zp"),
             zou = R("辶", 'p', "nzn"), jiu = R("九", 'v', "pz"), nv = R("女", 'v', "zph"),
             zi = R("子", 'b', "zsh");
  struct SplitCase {
    const char* name;
    std::vector<const Root*> roots86, roots98;
    CharShape shape;
    const char *want86, *want98;
  };
  // For 叨, 刀 is written zp. 98 reads its final p under left-right and gives kvt; 86 reads a 折 and
  // gives kvn. For 伐, 86 reads 戈's ending as 丿 (t), while 98 keeps its final dot (y).
  const std::vector<SplitCase> splits = {
      {"叨: 刀 ends in 折 for 86 only", {&kou, &dao}, {&kou, &dao}, CharShape::kLeftRight, "kvn",
       "kvt"},
      {"伐: 戈 ends in 丿 for 86 only", {&ren, &ge}, {&ren, &ge}, CharShape::kLeftRight, "wat",
       "way"},
      {"边: 辶 takes 力's stroke in both", {&li86, &zou}, {&li98, &zou}, CharShape::kWhole, "lpv",
       "epe"},
      {"仇: 九 ends in 折 as written", {&ren, &jiu}, {&ren, &jiu}, CharShape::kLeftRight, "wvn",
       "wvn"},
      {"好: no bent stroke", {&nv, &zi}, {&nv, &zi}, CharShape::kLeftRight, "vbg", "vbg"},
  };
  for (const SplitCase& c : splits) {
    const std::optional<Encoding> e86 = EncodeSplit(c.roots86, c.shape, Edition::kWubi86);
    const std::optional<Encoding> e98 = EncodeSplit(c.roots98, c.shape, Edition::kWubi98);
    ASSERT_TRUE(e86.has_value() && e98.has_value()) << "case: " << c.name;
    EXPECT_EQ(e86->code, c.want86) << "case: " << c.name;
    EXPECT_EQ(e98->code, c.want98) << "case: " << c.name;
    // With no edition argument, EncodeSplit must give the 86 code.
    EXPECT_EQ(EncodeSplit(c.roots86, c.shape)->code, c.want86) << "86 is the default: " << c.name;
  }

  struct AloneCase {
    Root root86, root98;
    const char *want86, *want98;
  };
  // For 止 (shsh), 98 follows the strokes as written: h, then s→h, h→g, h→g, giving hhgg. 方 (nhzp)
  // in 98 gives y, then n→y, h→g, p→t, so yygt. 王, a key name, is gggg in both editions.
  const std::vector<AloneCase> alone = {
      {R("力", 'l', "zp", RootKind::kRootChar), R("力", 'e', "zp", RootKind::kRootChar), "ltn",
       "ent"},
      {R("乃", 'e', "zp", RootKind::kRootChar), R("乃", 'b', "zp", RootKind::kRootChar), "etn",
       "bnt"},
      {R("戈", 'a', "hzpn", RootKind::kRootChar), R("戈", 'a', "hzpn", RootKind::kRootChar),
       "agnt", "agny"},
      {R("方", 'y', "nhzp", RootKind::kRootChar), R("方", 'y', "nhzp", RootKind::kRootChar),
       "yygn", "yygt"},
      {R("止", 'h', "shsh", RootKind::kRootChar), R("止", 'h', "shsh", RootKind::kRootChar),
       "hhhg", "hhgg"},
      {R("王", 'g', "hhsh", RootKind::kKeyName), R("王", 'g', "hhsh", RootKind::kKeyName), "gggg",
       "gggg"},
  };
  for (const AloneCase& c : alone) {
    EXPECT_EQ(EncodeRootCharacter(c.root86, Edition::kWubi86)->code, c.want86) << c.root86.form;
    EXPECT_EQ(EncodeRootCharacter(c.root98, Edition::kWubi98)->code, c.want98) << c.root98.form;
  }
}

}  // namespace
}  // namespace zivorna::wubi
