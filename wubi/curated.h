// Splits written by hand for characters whose Wubi split no search over
// strokes in writing order reaches: 非 is 三 刂 三, its two 丨 taken
// together. The table (wubi/data/splits86.tsv) names each root and the
// character's strokes that form it; the splitter still proves each entry
// against the character's strokes and full code before it is used.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "wubi/compose.h"
#include "wubi/roots.h"
#include "wubi/split.h"

namespace zivorna::wubi {

// A hand-written split: roots in Wubi order, each with its 0-based strokes
// in the outline data's order. The key and stroke kinds come later, from
// the table and the character's strokes.
struct CuratedRoot {
  std::string form;
  std::vector<int> strokes;
};

// Parses lines "非<TAB>三:1.2.3 刂:0.4 三:5.6.7"; '#' lines and blank lines
// are skipped. Nullopt with `*error` naming the line when a line is
// malformed or names a form the root table lacks.
[[nodiscard]] std::optional<std::unordered_map<std::string, std::vector<CuratedRoot>>>
ParseCuratedSplits(std::string_view text, const std::vector<Root>& roots, std::string* error);

// The split for a character with strokes `kinds`: each root gets the key of
// the table row of its form whose stroke kinds its strokes have (in any
// order). Nullopt when a stroke is out of range or no row fits.
[[nodiscard]] std::optional<CharSplit> CuratedSplit(const std::vector<CuratedRoot>& entry,
                                                    const std::string& kinds,
                                                    const std::vector<Root>& roots);

// A hand-written split of a component that has no code of its own (⻊, the
// side form of 足), for building the characters it is part of: its stroke
// kinds are its roots' own, each root taking its strokes in the order of
// its first table row. Nullopt when a form has no row with that many
// strokes or the strokes are not 0..n-1 once each.
[[nodiscard]] std::optional<KnownSplit> CuratedComponent(const std::vector<CuratedRoot>& entry,
                                                         const std::vector<Root>& roots);

}  // namespace zivorna::wubi
