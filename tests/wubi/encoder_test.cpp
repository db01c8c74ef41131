// The 86 encoder on one case per rule and per special case.
#include <gtest/gtest.h>

#include "wubi/encoder.h"

namespace zivorna::wubi {
namespace {

Root R(const char* form, char key, const char* strokes, RootKind kind = RootKind::kOther) {
  Root r;
  r.form = form;
  r.key = key;
  r.strokes = strokes;
  r.kind = kind;
  r.label = form;
  return r;
}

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

TEST(Encoder, IdentifierKeysCoverTheFiveZones) {
  EXPECT_EQ(IdentifierKey('h', CharShape::kLeftRight), 'g');
  EXPECT_EQ(IdentifierKey('s', CharShape::kTopBottom), 'j');
  EXPECT_EQ(IdentifierKey('p', CharShape::kWhole), 'e');
  EXPECT_EQ(IdentifierKey('n', CharShape::kWhole), 'i');
  EXPECT_EQ(IdentifierKey('z', CharShape::kTopBottom), 'b');
  EXPECT_EQ(IdentifierKey('x', CharShape::kWhole), 0);
}

}  // namespace
}  // namespace zivorna::wubi
