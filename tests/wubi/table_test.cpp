// The root table held against the Wubi 86 dictionary: every root that is a
// character of its own codes as the rules say.
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "wubi/code_table.h"
#include "wubi/encoder.h"
#include "wubi/roots.h"

namespace zivorna::wubi {
namespace {

using zivorna::testing::ReadFile;

TEST(RootTable, RootCharactersCodeAsTheDictionarySays) {
  std::string error;
  const auto roots = ParseRootTable(ReadFile(ZV_ROOTS86), &error);
  ASSERT_TRUE(roots.has_value()) << error;
  std::ifstream dict(ZV_RIME_WUBI86);
  CharCodeTable codes;
  ASSERT_TRUE(LoadCharCodes(dict, &codes, &error)) << error;
  int checked = 0;
  for (const Root& root : *roots) {
    // A root's other shapes (a second row of the same form) keep the kind
    // of the form but may list the strokes in the order they take inside
    // other characters; the form's own row is the one typed on its own.
    if (root.kind == RootKind::kOther || !root.shapeStrokes.empty()) continue;
    const std::optional<Encoding> e = EncodeRootCharacter(root);
    ASSERT_TRUE(e.has_value()) << root.form;
    const auto it = codes.find(zivorna::SingleCodePoint(root.form));
    ASSERT_NE(it, codes.end()) << root.form << " is not in the dictionary";
    bool found = false;
    for (const LeveledCode& c : it->second) found = found || (c.level == 4 && c.code == e->code);
    EXPECT_TRUE(found) << root.form << " encodes as " << e->code;
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

TEST(RootTable, KeyNamesAreOnePerKeyAndMalformedLinesAreRefused) {
  std::string error;
  const auto roots = ParseRootTable(ReadFile(ZV_ROOTS86), &error);
  ASSERT_TRUE(roots.has_value()) << error;
  std::map<char, std::set<std::string>> keyNames;
  for (const Root& root : *roots) {
    if (root.kind == RootKind::kKeyName) keyNames[root.key].insert(root.form);
  }
  EXPECT_EQ(keyNames.size(), 25u);
  for (const auto& [key, forms] : keyNames) EXPECT_EQ(forms.size(), 1u) << key;

  for (const char* bad : {"王\tg\tK\thhsh\t=\n",            // five columns
                          "王\tz\tK\thhsh\t=\t王\n",          // z is no key
                          "王\tg\tX\thhsh\t=\t王\n",          // unknown kind
                          "王\tg\tK\thhxh\t=\t王\n",          // bad stroke kind
                          "亻\tw\tO\tps\t你:0\t亻\n",         // shape strokes differ in number
                          "王王\tg\tK\thhsh\t=\t王\n"}) {     // a name needs a shape source
    EXPECT_FALSE(ParseRootTable(bad, &error).has_value()) << bad;
  }
}

}  // namespace
}  // namespace zivorna::wubi
