// The stroke-order table and our corrections of it, as the data build reads
// them. Rime's stroke table (stroke.dict.yaml of rime-data-stroke) gives each
// character's strokes as letters h s p n z; wubi/data/stroke_fixes.tsv lists
// the few characters whose order there contradicts their own outline, each
// with the order it replaces, so that a changed upstream table is caught
// rather than silently overwritten.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zivorna::databuild {

// Stroke orders (letters h s p n z) by character.
using StrokeOrders = std::unordered_map<char32_t, std::string>;

// Reads Rime's stroke table: a YAML header up to a line "...", then entries
// "character<TAB>strokes[<TAB>more]". The table comes in sections separated
// by comment lines; a later section holds the mainland-standard order of
// characters whose order differs between standards, so its entry wins.
// Within a section the first entry counts. Entries that are not one
// character, or whose strokes are not all of h s p n z, are skipped, as is
// everything before the "..." line.
// "...\n天\thhpn\n# another standard\n天\thhnp\n" gives {天: "hhnp"} (orders made up).
[[nodiscard]] StrokeOrders ReadStrokeTable(std::istream& in);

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
// character and two stroke orders that differ. The corrected order may be
// of another length, for a table that wrote a stroke too many or too few.
[[nodiscard]] std::optional<std::vector<StrokeFix>> ParseStrokeFixes(std::string_view text,
                                                                     std::string* error);

// Applies each fix whose character `orders` still writes as `from`, and
// returns the others in their order, for the build to report: a correction
// that no longer matches means the table changed, and the fix needs a look.
[[nodiscard]] std::vector<StrokeFix> ApplyStrokeFixes(const std::vector<StrokeFix>& fixes,
                                                      StrokeOrders* orders);

}  // namespace zivorna::databuild
