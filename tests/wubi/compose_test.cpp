// Splits built from a character's parts: the parts' strokes must follow one
// another and make up the character's strokes exactly, and each part's
// stroke groups move to where the part is written.
#include "wubi/compose.h"

#include <gtest/gtest.h>

#include "databuild/cjk_decomp.h"

namespace zivorna::wubi {
namespace {

Root R(const char* form, char key, const char* strokes) {
  return {form, key, RootKind::kOther, strokes, 0, {}, form};
}

TEST(ComposeSplit, PartsSideBySideOrNothing) {
  const std::vector<Root> roots = {R("亻", 'w', "ps"), R("木", 's', "hspn"), R("口", 'k', "szh"),
                                   R("小", 'i', "spn"), R("雨", 'f', "hszsnnnn"),
                                   R("⻗", 'f', "hnzsnnnn"), R("田", 'l', "szhsh"),
                                   R("人", 'w', "pn"), R("八", 'w', "pn")};
  const Decompositions decomp = databuild::ParseCjkDecomp(
      "俄:a(亻,我)\n林:ra(木)\n保:a(亻,90001)\n90001:d(口,木)\n"
      "伴:a(亻,半)\n仆:a(亻,卜)\n倅:a(亻,卒)\n雷:d(雨,田)\n90002:w(人,八)\n");
  // 我 as its verified split gives it: the dot written last is taken before
  // the 丿 (groups 6 then 5).
  const KnownSplit wo{"phshzpn", *ParseSplit("four-plus - 丿:t:p:0 扌:r:hsh:1.2.3 乙:n:z:4 丶:y:n:6 丿:t:p:5")};
  // A part verified without outline data: its roots take the strokes in turn.
  const KnownSplit ban{"nphhs", *ParseSplit("with-id h 丷:u:np: 二:f:hh: 丨:h:s:")};
  const auto known = [&](const std::string& ch) -> const KnownSplit* {
    if (ch == "我") return &wo;
    if (ch == "半") return &ban;
    return nullptr;
  };
  struct Case {
    const char* ch;
    const char* kinds;
    const char* roots;  // "" = no split from the parts
  };
  for (const Case& c : std::vector<Case>{
           {"俄", "psphshzpn", "亻:w:ps:0.1 丿:t:p:2 扌:r:hsh:3.4.5 乙:n:z:6 丶:y:n:8 丿:t:p:7"},
           {"林", "hspnhspn", "木:s:hspn:0.1.2.3 木:s:hspn:4.5.6.7"},
           // A numbered component is composed from its own parts.
           {"保", "psszhhspn", "亻:w:ps:0.1 口:k:szh:2.3.4 木:s:hspn:5.6.7.8"},
           {"伴", "psnphhs", "亻:w:ps:0.1 丷:u:np:2.3 二:f:hh:4.5 丨:h:s:6"},
           // 雨 named where its top form ⻗ is written.
           {"雷", "hnzsnnnnszhsh", "⻗:f:hnzsnnnn:0.1.2.3.4.5.6.7 田:l:szhsh:8.9.10.11.12"},
           // The part's strokes are not the character's next strokes.
           {"俄", "psphshzpnh", ""},
           {"林", "hspnhsp", ""},
           {"雷", "hnzsnnnhszhsh", ""},
           // One part within the other, both drawn 丿 丶: the listing does not
           // tell which pair of strokes is 人.
           {"90002", "pnpn", ""},
           // 卜 is neither known nor a root here, 卒 not decomposed.
           {"仆", "pssn", ""},
           {"倅", "psnhpnpnhs", ""},
       }) {
    const std::optional<CharSplit> split = ComposeSplit(c.ch, c.kinds, decomp, roots, known);
    if (std::string(c.roots).empty()) {
      EXPECT_FALSE(split.has_value()) << c.ch << " " << c.kinds;
      continue;
    }
    ASSERT_TRUE(split.has_value()) << c.ch;
    CharSplit shown = *split;  // formatted as a four-root split, the roots alone compared
    shown.status = SplitStatus::kVerified;
    shown.rule = Rule::kFourPlus;
    std::string got = FormatSplit(shown);
    got = got.substr(std::string("four-plus - ").size());
    EXPECT_EQ(got, c.roots) << c.ch;
  }
}

}  // namespace
}  // namespace zivorna::wubi
