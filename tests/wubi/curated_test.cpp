// The hand-written splits table: what it accepts, and the splits it gives
// for characters and for components without a code.
#include <gtest/gtest.h>

#include "wubi/curated.h"

namespace zivorna::wubi {
namespace {

// A static vector keeps the returned reference valid for every test. The five roots cover the
// key-name, other, root-character and hand-only kinds.
const std::vector<Root>& Roots() {
  static const std::vector<Root> roots = {
      {"三", 'd', RootKind::kKeyName, "hhh", 0, {}, "三"},
      {"刂", 'j', RootKind::kOther, "ss", 0, {}, "刂"},
      {"口", 'k', RootKind::kKeyName, "szh", 0, {}, "口"},
      {"止", 'h', RootKind::kRootChar, "shsh", 0, {}, "止"},
      {"彑", 'x', RootKind::kHandOnly, "zz", 0, {}, "彑"},
  };
  return roots;
}

// An entry is a character, a TAB, then space-separated form:indices with dot-separated stroke
// indices; '#' lines and blank lines are skipped. Failure results in each Bad case: a missing TAB,
// a single root, an empty index list, a non-number, a form absent from Roots(), or a character
// listed twice.
TEST(CuratedSplits, ParsesEntriesAndRefusesMalformedLines) {
  std::string error;
  const auto table = ParseCuratedSplits("# note\n\n非\t三:1.2.3 刂:0.4 三:5.6.7\n⻊\t口:0.1.2 止:3.4.5.6\n",
                                        Roots(), &error);
  ASSERT_TRUE(table.has_value()) << error;
  ASSERT_EQ(table->size(), 2U);
  EXPECT_EQ(table->at("非")[1].form, "刂");
  // Indices keep their listed order: 刂 takes strokes 0 and 4 of 非.
  EXPECT_EQ(table->at("非")[1].strokes, (std::vector<int>{0, 4}));

  struct Bad {
    const char* text;
    const char* why;
  };
  for (const Bad& b : std::vector<Bad>{
           {"非 三:1.2.3 刂:0.4", "no TAB"},
           {"非\t三:1.2.3", "a single root"},
           {"非\t三:1.2.3 刂:", "no strokes"},
           {"非\t三:1.x.3 刂:0.4", "not a number"},
           {"非\t三:1.2.3 川:0.4", "a form the table lacks"},
           {"非\t三:1.2.3 刂:0.4\n非\t三:1.2.3 刂:0.4", "listed twice"},
       }) {
    error.clear();
    EXPECT_FALSE(ParseCuratedSplits(b.text, Roots(), &error).has_value()) << b.why;
    EXPECT_FALSE(error.empty()) << b.why;
  }
}

TEST(CuratedSplits, GiveKeysFromTheCharactersStrokes) {
  const auto table = ParseCuratedSplits("非\t三:1.2.3 刂:0.4 三:5.6.7\n⻊\t口:0.1.2 止:3.4.5.6\n", Roots(), nullptr);
  ASSERT_TRUE(table.has_value());
  // For the kinds "shhhshhh", strokes 0 and 4 are both s, matching 刂's "ss", so its key j is taken
  // from the root table.
  const std::optional<CharSplit> fei = CuratedSplit(table->at("非"), "shhhshhh", Roots());
  ASSERT_TRUE(fei.has_value());
  EXPECT_EQ(fei->roots[1].key, 'j');
  EXPECT_EQ(fei->roots[1].strokes, "ss");
  // Strokes that do not fit the named root, or lie beyond the character.
  EXPECT_FALSE(CuratedSplit(table->at("非"), "shhhhhhh", Roots()).has_value());
  EXPECT_FALSE(CuratedSplit(table->at("非"), "shhhshh", Roots()).has_value());

  // A component without a code takes its kinds from its roots.
  const std::optional<KnownSplit> foot = CuratedComponent(table->at("⻊"), Roots());
  ASSERT_TRUE(foot.has_value());
  EXPECT_EQ(foot->kinds, "szhshsh");
  EXPECT_EQ(foot->split.status, SplitStatus::kVerified);
  const auto gap = ParseCuratedSplits("⻊\t口:0.1.2 止:4.5.6.7\n", Roots(), nullptr);
  ASSERT_TRUE(gap.has_value());
  // Index 3 is claimed by no root, so no component split is produced.
  EXPECT_FALSE(CuratedComponent(gap->at("⻊"), Roots()).has_value()) << "stroke 3 belongs to no root";
}

}  // namespace
}  // namespace zivorna::wubi
