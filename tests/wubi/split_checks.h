// Checks shared by the tests of the generated splits, both editions.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wubi/split.h"

namespace zivorna::wubi::testing {

// Where `split`'s roots carry stroke groups, each of the character's strokes
// (`strokeOrder`, letters h s p n z) belongs to exactly one group, with the
// kind its root lists for it at that place. `ch` names the character.
inline void ExpectGroupsPartitionStrokes(const CharSplit& split, const std::string& strokeOrder,
                                         const std::string& ch) {
  std::vector<int> seen(strokeOrder.size(), 0);
  bool groups = false;
  for (const SplitRoot& r : split.roots) {
    if (r.strokeGroup.empty()) continue;
    groups = true;
    ASSERT_EQ(r.strokeGroup.size(), r.strokes.size()) << ch;
    for (size_t k = 0; k < r.strokeGroup.size(); ++k) {
      const int s = r.strokeGroup[k];
      ASSERT_GE(s, 0) << ch;
      ASSERT_LT(static_cast<size_t>(s), strokeOrder.size()) << ch;
      ++seen[static_cast<size_t>(s)];
      EXPECT_EQ(strokeOrder[static_cast<size_t>(s)], r.strokes[k]) << ch << " stroke " << s;
    }
  }
  if (groups) {
    for (size_t s = 0; s < seen.size(); ++s) EXPECT_EQ(seen[s], 1) << ch << " stroke " << s;
  }
}

}  // namespace zivorna::wubi::testing
