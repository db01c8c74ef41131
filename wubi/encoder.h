// The Wubi encoder: from a split (roots in writing order) and the
// character's 字型 to its full code, by the standard rules of Wubi 86 or
// Wubi 98. Both editions share every rule (key name, root character, single
// stroke, four or more roots, two or three roots with the 末笔字型识别码);
// they differ only in the roots whose strokes the codes read otherwise than
// the roots write them, which 86 has and 98 drops (98 codes 力 as ent and
// 叨 as kvt, by the strokes as written). The roots themselves come from the
// edition's table (roots86.tsv or roots98.tsv).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "wubi/roots.h"
#include "wubi/split.h"

namespace zivorna::wubi {

// 字型, the character's layout: the digit the identifier key uses.
enum class CharShape { kLeftRight = 1, kTopBottom = 2, kWhole = 3 };  // 左右 上下 杂合

enum class Edition { kWubi86, kWubi98 };

struct Encoding {
  std::string code;
  Rule rule = Rule::kFourPlus;
  char idKey = 0;  // with Rule::kWithId
  friend bool operator==(const Encoding&, const Encoding&) = default;
};

// The 末笔字型识别码: the key in the zone of the final stroke's kind (h s p
// n z: zones 1 to 5) at the position of the shape. IdentifierKey('n',
// kWhole) == 'i'; 0 for a bad stroke kind.
[[nodiscard]] char IdentifierKey(char strokeKind, CharShape shape);

// The final stroke that the identifier takes, from the last root of a split:
//  - a closing 辶 or 廴 is written around the rest, so the stroke is the
//    final stroke of the root before it (both editions: 边 is lpv in 86,
//    epe in 98);
//  - in 86 only, 戈 and 戋 end in a dot, but the codes take their 丿 as the
//    final stroke (伐 wat), and 刀 九 力 匕 乃 方 end in 折 (叨 kvn). Wubi 98
//    takes their strokes as written (伐 way, 叨 kvt).
// Otherwise the last stroke of the last root. 0 for an empty split.
[[nodiscard]] char FinalStrokeForIdentifier(const std::vector<const Root*>& roots,
                                            Edition edition = Edition::kWubi86);

// The code of a root typed on its own: a key-name root is its key four
// times; a single stroke its key twice and "ll"; a root character its key,
// then the keys of its first, second and last strokes (first and second
// only for two strokes). Wubi 86 bends the stroke rule for a few: 力 and 乃
// are coded as if their 丿 came first (ltn, etn), 戋 and 戈 take 丿 as
// their last stroke (gggt, agnt), 方 ends in 折 (yygn), and 止 is coded as
// 丨丨一一 (hhhg). Wubi 98 bends none (力 ent, 戈 agny, 方 yygt, 止 hhgg).
// Other roots that are characters of their own (亻 冂 宀 …) are typed the
// same way as root characters.
[[nodiscard]] std::optional<Encoding> EncodeRootCharacter(const Root& root,
                                                          Edition edition = Edition::kWubi86);

// The full code of a character split into `roots` (two or more): four or
// more roots give the keys of the first, second, third and last roots; two
// or three give their keys and the identifier key of `shape`.
// EncodeSplit({女, 子}, kLeftRight) == {"vbg", kWithId, 'g'}; the final
// stroke is chosen by the rules of `edition` (FinalStrokeForIdentifier).
[[nodiscard]] std::optional<Encoding> EncodeSplit(const std::vector<const Root*>& roots,
                                                  CharShape shape,
                                                  Edition edition = Edition::kWubi86);

}  // namespace zivorna::wubi
