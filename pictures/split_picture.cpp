/*
 * Decides whether a character's picture is coloured by its split or drawn plain, and ties each
 * letter of a code to the 字根 or 识别码 that produced it. WhyPlain uses GroupsPartitionStrokes to test
 * the split against the outline's strokes, and PlainReasonText gives the line a plain picture
 * carries.
 */
#include "pictures/split_picture.h"

#include "text/utf8.h"

namespace zivorna::pictures {

std::string_view PlainReasonText(PlainReason reason) {
  switch (reason) {
    case PlainReason::kNone: return "";
    case PlainReason::kNoStrokeData: return "未拆分：无笔画数据";
    case PlainReason::kUnresolved: return "未拆分：拆分未经验证";
    case PlainReason::kStrokeMismatch: return "未拆分：笔画与拆分不符";
    case PlainReason::kBadStrokeData: return "未拆分：笔画数据有误";
    case PlainReason::kGroupsUndecided: return "未拆分：笔画归属待定";
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

bool GroupsPartitionStrokes(const wubi::CharSplit& split, size_t strokeCount) {
  if (split.roots.empty() || strokeCount == 0) return false;
  // seen catches a stroke claimed twice; once duplicates and out-of-range strokes are rejected,
  // covered equals strokeCount only when every stroke is claimed.
  std::vector<bool> seen(strokeCount, false);
  size_t covered = 0;
  for (const wubi::SplitRoot& root : split.roots) {
    if (root.strokeGroup.empty()) return false;
    for (int stroke : root.strokeGroup) {
      if (stroke < 0 || static_cast<size_t>(stroke) >= strokeCount || seen[stroke]) return false;
      seen[stroke] = true;
      ++covered;
    }
  }
  return covered == strokeCount;
}

PlainReason WhyPlain(const wubi::CharSplit& split, const wubi::CharOutline* outline) {
  // The checks run in order and the first failing one names the reason: missing strokes come
  // before an unverified split, which comes before a mismatch.
  if (outline == nullptr || outline->strokePaths.empty()) return PlainReason::kNoStrokeData;
  if (split.status != wubi::SplitStatus::kVerified || split.roots.empty()) {
    return PlainReason::kUnresolved;
  }
  if (outline->strokePaths.size() != outline->strokeCount() ||
      !GroupsPartitionStrokes(split, outline->strokePaths.size())) {
    return PlainReason::kStrokeMismatch;
  }
  if (wubi::StrokeGroupsUndecided(split)) return PlainReason::kGroupsUndecided;
  return PlainReason::kNone;
}

std::vector<CodeLetter> CodeLetters(const wubi::CharSplit& split, std::string_view fullCode) {
  std::vector<CodeLetter> out;
  const int roots = static_cast<int>(split.roots.size());
  for (size_t i = 0; i < fullCode.size(); ++i) {
    CodeLetter letter{fullCode[i], -1, false};
    const int n = static_cast<int>(i);
    int root = -1;
    switch (split.rule) {
      case wubi::Rule::kKeyName: root = 0; break;
      case wubi::Rule::kRootChar: root = n == 0 ? 0 : -1; break;
      case wubi::Rule::kSingleStroke: root = n < 2 ? 0 : -1; break;
      // Four-plus takes letters 0 to 2 from roots 0 to 2 and letter 3 from the last root: with
      // five roots, "abcd" maps to roots 0, 1, 2 and 4.
      case wubi::Rule::kFourPlus: root = n < 3 ? n : (n == 3 ? roots - 1 : -1); break;
      case wubi::Rule::kWithId:
        if (n < roots) {
          root = n;
        } else if (n == roots && split.idKey != 0 && letter.letter == split.idKey) {
          letter.identifier = true;
        }
        break;
    }
    // The rule's root counts only if it exists and its key is this letter; with no roots,
    // kKeyName's root 0 stays -1.
    if (root >= 0 && root < roots && split.roots[root].key == letter.letter) letter.root = root;
    out.push_back(letter);
  }
  return out;
}

const std::string& RootPictureText(const wubi::SplitRoot& root,
                                   const std::function<bool(char32_t)>& drawable) {
  std::u32string cps;
  bool all = zivorna::DecodeUtf8(root.form, &cps) && !cps.empty();
  for (const char32_t cp : cps) all = all && drawable(cp);
  // Returns a reference into root, so the result lives only as long as root does.
  return all || root.label.empty() ? root.form : root.label;
}

}  // namespace zivorna::pictures
