// The stroke-order table and our corrections of it. Rime's stroke table
// (rime-data-stroke) gives each character's strokes as letters h s p n z;
// wubi/data/stroke_fixes.tsv lists the few characters whose order there
// contradicts their own outline, each with the order it replaces, so that a
// changed upstream table is caught rather than silently overwritten.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zivorna::databuild {

// A correction of the stroke table: where its order for `ch` is still
// `from`, the strokes are `to` (same length, kinds h s p n z).
struct StrokeFix {
  char32_t ch = 0;
  std::string from;
  std::string to;
  friend bool operator==(const StrokeFix&, const StrokeFix&) = default;
};

// Parses lines "舢<TAB>ppznhnszh<TAB>ppznhnszs"; '#' lines and blank lines
// are skipped. Nullopt with `*error` naming the line when a line is not one
// character and two stroke orders of the same length that differ.
[[nodiscard]] std::optional<std::vector<StrokeFix>> ParseStrokeFixes(std::string_view text,
                                                                     std::string* error);

}  // namespace zivorna::databuild
