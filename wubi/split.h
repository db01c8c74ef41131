// A character's Wubi 86 split: its 字根 in writing order, the rule that
// makes its code, and which of the character's strokes form each 字根.
//
// A split is `verified` only when the encoder reproduces the character's full
// code from it and its stroke groups were matched stroke by stroke; anything
// less is `unresolved` and carries no roots, so nothing shows a guess.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zivorna::wubi {

// How a full code is made from the roots.
enum class Rule {
  kKeyName,       // 键名: the key letter four times (王 gggg)
  kRootChar,      // 成字字根: key, then first, second and last stroke
  kSingleStroke,  // 一 丨 丿 丶 乙: the key twice, then "ll"
  kFourPlus,      // four or more roots: first, second, third and last root
  kWithId,        // two or three roots, then the final-stroke identifier
};

// The export and data-file names of the rules: "key-name", "root-char",
// "single-stroke", "four-plus", "with-id".
[[nodiscard]] std::string_view RuleName(Rule rule);
[[nodiscard]] std::optional<Rule> RuleFromName(std::string_view name);

enum class SplitStatus { kVerified, kUnresolved };

struct SplitRoot {
  std::string form;            // display form (UTF-8), e.g. "囗"
  char key = 0;                // a..y
  std::string strokes;         // the root's stroke kinds in h s p n z, in
                               // the order this character writes them
  std::vector<int> strokeGroup;  // 0-based stroke indices in the outline
                                 // data's order; empty without outline data
  std::string label;           // how GBK pages name it when `form` has no
                               // GBK form ("青头" for 龶); empty: the form
  friend bool operator==(const SplitRoot&, const SplitRoot&) = default;
};

struct CharSplit {
  SplitStatus status = SplitStatus::kUnresolved;
  std::vector<SplitRoot> roots;  // empty when unresolved
  Rule rule = Rule::kFourPlus;
  char idKey = 0;                // the 识别码 letter with kWithId, else 0
  // The roots and the code are proven, but the outline does not decide
  // which of two strokes of one kind belongs to which 字根 (two assignments
  // fit about equally well), so the stroke groups are a guess.
  bool groupsUndecided = false;
  friend bool operator==(const CharSplit&, const CharSplit&) = default;
};

// The name pages give a root: its label, else its form.
[[nodiscard]] inline const std::string& RootDisplay(const SplitRoot& root) {
  return root.label.empty() ? root.form : root.label;
}

// Whether a picture must show `split` uncoloured with the note
// "笔画归属待定": its roots are proven but its stroke groups are not. False
// for an unresolved split (that has its own plain picture).
[[nodiscard]] inline bool StrokeGroupsUndecided(const CharSplit& split) {
  return split.status == SplitStatus::kVerified && split.groupsUndecided;
}

// One-line form of a split for the server's data file (no TAB or line break):
//   "-" for an unresolved split, else the rule name, the identifier key or
//   "-", then one "form:key:strokes:i.j.k" item per root, space-separated,
//   each followed by ":label" when the root has a label, and a last item
//   "?" when the stroke groups are undecided.
// FormatSplit(国) == "with-id i 囗:l:szh:0.1.7 王:g:hhsh:2.3.4.5 丶:y:n:6"
[[nodiscard]] std::string FormatSplit(const CharSplit& split);
// Parses FormatSplit's form; nullopt when malformed.
[[nodiscard]] std::optional<CharSplit> ParseSplit(std::string_view text);

}  // namespace zivorna::wubi
