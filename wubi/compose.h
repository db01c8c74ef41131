// Splits built from a character's components. Wubi splits a character that
// is made of parts written one after the other (亻 then 我 in 俄, 十 then 尃
// in 博) into its parts' own splits side by side, so a part's proven split
// proves the roots it brings, including those between the third root and
// the last that the code alone does not fix.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "wubi/decomposition.h"
#include "wubi/roots.h"
#include "wubi/split.h"

namespace zivorna::wubi {

// A verified split and the stroke kinds (outline order) it was made for.
struct KnownSplit {
  std::string kinds;
  CharSplit split;
};

// The split of `ch`, whose strokes are `kinds`, as its component parts'
// splits in the decomposition's order: each part is a character with a
// known split (`known`), a root of the table, or a component that is
// composed the same way (two levels deep at most). The parts' strokes must
// follow one another and together be exactly `kinds`. The result carries
// roots and stroke groups only (no rule): the caller encodes and checks it.
// Stroke groups are the parts' groups moved to the part's place; a part
// whose known split has no groups gets them in writing order when its roots'
// strokes follow one another.
[[nodiscard]] std::optional<CharSplit> ComposeSplit(
    const std::string& ch, const std::string& kinds, const Decompositions& decompositions,
    const std::vector<Root>& roots,
    const std::function<const KnownSplit*(const std::string&)>& known);

}  // namespace zivorna::wubi
