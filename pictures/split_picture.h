// What a character's picture shows: the decision between a picture coloured
// by the character's 字根 and a plain one, and how the letters of its code
// relate to the 字根. Plain functions over values; the drawing itself is in
// glyph_picture.h.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wubi/outline.h"
#include "wubi/split.h"

namespace zivorna::pictures {

// Why a picture is plain instead of coloured by the split.
enum class PlainReason {
  kNone,            // not plain: the split is drawn in colour
  kNoStrokeData,    // the outline data has no strokes for the character
  kUnresolved,      // the character has no verified split
  kStrokeMismatch,  // the split's stroke groups do not fit the outline
  kBadStrokeData,   // the outline's paths do not parse
  kGroupsUndecided, // the split is verified, but not which of two strokes of
                    // one kind belongs to which 字根
};

// The line the plain picture carries, in Chinese ("未拆分：无笔画数据").
[[nodiscard]] std::string_view PlainReasonText(PlainReason reason);

// True when every root has a stroke group and the groups together hold each
// of the strokes 0 .. strokeCount-1 exactly once: no stroke left out, none
// shared, none out of range.
// GroupsPartitionStrokes(国 as {0,1,7} {2,3,4,5} {6}, 8) == true;
// with {0,1,7} {2,3,4,5} (6 left out) it is false.
[[nodiscard]] bool GroupsPartitionStrokes(const wubi::CharSplit& split, size_t strokeCount);

// Whether the split may be drawn in colour on `outline` (null: no outline
// data), and if not, why. Only a verified split whose groups partition the
// outline's strokes and are decided (wubi::StrokeGroupsUndecided) is
// coloured: a picture coloured by a guess would teach the wrong strokes.
[[nodiscard]] PlainReason WhyPlain(const wubi::CharSplit& split, const wubi::CharOutline* outline);

// The name a picture's legend gives a root: its form where the picture's
// font draws every character of it (`drawable`), else its label (𥃭 is
// shown as 具头), else the form all the same.
[[nodiscard]] const std::string& RootPictureText(const wubi::SplitRoot& root,
                                                 const std::function<bool(char32_t)>& drawable);

// One letter of the full code and where it comes from.
struct CodeLetter {
  char letter = 0;
  int root = -1;           // index of the 字根 it types, -1 for none
  bool identifier = false;  // the 识别码
  friend bool operator==(const CodeLetter&, const CodeLetter&) = default;
};

// The letters of `fullCode` with their sources under the split's rule:
//   key-name       every letter is the 字根's key (王 gggg);
//   root-char      the first letter is the 字根, the rest are strokes (五 gghg);
//   single-stroke  the first two letters are the stroke's key, then "ll";
//   four-plus      the first, second, third and last 字根;
//   with-id        each 字根 in turn, then the 识别码 (好 vbg: 女 子 then g).
// A letter that does not match the key its rule gives keeps root -1, so a
// code the split does not explain is shown without colour.
[[nodiscard]] std::vector<CodeLetter> CodeLetters(const wubi::CharSplit& split,
                                                  std::string_view fullCode);

}  // namespace zivorna::pictures
