// The Wubi 字根 tables: every root with its key, its kind, its stroke kinds
// and where its shape comes from. Each edition has its own small data file
// written by us in the one format: wubi/data/roots86.tsv for the 86 字根,
// wubi/data/roots98.tsv for the 98 码元 (98's name for its roots).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zivorna::wubi {

enum class RootKind {
  kKeyName,       // 键名: the root that names its key (王 土 大 …)
  kRootChar,      // 成字字根: a root that is a character of its own
  kSingleStroke,  // 一 丨 丿 丶 乙
  kOther,
  // A root character typed on its own like kRootChar, whose shape splits
  // name by another form of the same key (曰 is named 日 inside
  // characters, as Wubi charts do).
  kAlone,
  // A shape that only hand-written splits name (纟 drawn as the two hooks of
  // 丝): the search never proposes it, so it cannot stand in for a root of
  // the same strokes elsewhere.
  kHandOnly,
};

struct Root {
  std::string form;     // UTF-8 glyph, or the mnemonic naming a root that
                        // has no glyph of its own ("谁人去")
  char key = 0;         // a..y
  RootKind kind = RootKind::kOther;
  std::string strokes;  // stroke kinds in writing order (h s p n z)
  // Where the root's shape comes from: the character `shapeSource` (the
  // form itself when `shapeStrokes` is empty) and its 0-based strokes.
  char32_t shapeSource = 0;
  std::vector<int> shapeStrokes;
  std::string label;    // what pages show: GBK-safe
};

// Parses the table's text; nullopt with `*error` naming the line when a line
// is malformed. Lines starting with '#' and blank lines are skipped.
[[nodiscard]] std::optional<std::vector<Root>> ParseRootTable(std::string_view text,
                                                              std::string* error);

// Whether the root of this form is written around others, so that its
// strokes may be interrupted by the strokes of the roots it encloses (丁 in
// 可 holds 口 between its 一 and its 亅; 心 in 必 is crossed by a 丿 written
// before its last dot).
[[nodiscard]] bool WrapsOthers(std::string_view form);

// The key's stroke letter of a stroke kind: h→g, s→h, p→t, n→y, z→n; 0 for
// anything else.
[[nodiscard]] char StrokeKey(char kind);

}  // namespace zivorna::wubi
