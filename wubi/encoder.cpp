/*
 * Computes Wubi codes from roots. The identifier key comes from the zone of the final stroke's
 * kind and the shape. A root character's code is its key plus chosen stroke keys. A split's code
 * is its root keys, plus the identifier for two or three roots. The edition only changes which
 * strokes are read for a few roots.
 */
#include "wubi/encoder.h"

#include <string_view>

namespace zivorna::wubi {

namespace {

// Each string holds one zone's keys, indexed by shape minus one. IdentifierKey('n', kWhole) takes
// zone 3, "yui", at index 2.
constexpr std::string_view kZones[] = {"gfd", "hjk", "tre", "yui", "nbv"};

// h s p n z map to zones 0 to 4 in that order; any other kind gives -1, which IdentifierKey turns
// into 0.
int Zone(char strokeKind) {
  switch (strokeKind) {
    case 'h': return 0;
    case 's': return 1;
    case 'p': return 2;
    case 'n': return 3;
    case 'z': return 4;
    default: return -1;
  }
}

bool FormIs(const Root& root, std::initializer_list<std::string_view> forms) {
  for (std::string_view f : forms) {
    if (root.form == f) return true;
  }
  return false;
}

// Wubi 86 reads the strokes of 戈 戋 刀 九 力 匕 乃 方 止 otherwise than
// they are written (below); Wubi 98 reads every root as written.
bool BendsStrokes(Edition edition) { return edition == Edition::kWubi86; }

char LastStrokeOf(const Root& root, Edition edition) {
  if (BendsStrokes(edition)) {
    if (FormIs(root, {"戈", "戋"})) return 'p';
    if (FormIs(root, {"刀", "九", "力", "匕", "乃", "方"})) return 'z';
  }
  // A root with no strokes yields 0, which IdentifierKey rejects, so no code is produced.
  return root.strokes.empty() ? 0 : root.strokes.back();
}

}  // namespace

char IdentifierKey(char strokeKind, CharShape shape) {
  const int zone = Zone(strokeKind);
  if (zone < 0) return 0;
  return kZones[zone][static_cast<int>(shape) - 1];
}

char FinalStrokeForIdentifier(const std::vector<const Root*>& roots, Edition edition) {
  if (roots.empty()) return 0;
  const Root* last = roots.back();
  // The closing root is skipped only when another root comes before it; a lone 辶 keeps its own
  // last stroke.
  if (roots.size() >= 2 && FormIs(*last, {"辶", "廴"})) last = roots[roots.size() - 2];
  return LastStrokeOf(*last, edition);
}

std::optional<Encoding> EncodeRootCharacter(const Root& root, Edition edition) {
  std::string code(1, root.key);
  switch (root.kind) {
    case RootKind::kKeyName:
      return Encoding{std::string(4, root.key), Rule::kKeyName, 0};
    case RootKind::kSingleStroke:
      return Encoding{code + root.key + "ll", Rule::kSingleStroke, 0};
    case RootKind::kOther:  // 亻 冂 宀 … typed on their own code like root characters
    case RootKind::kRootChar:
    case RootKind::kAlone:
    case RootKind::kHandOnly:
      break;
  }
  std::string strokes = root.strokes;
  if (strokes.empty()) return std::nullopt;
  // The rewrites work on a copy, so the table row is left unchanged. A trailing dot is dropped
  // only when more than two strokes remain.
  if (BendsStrokes(edition)) {
    if (FormIs(root, {"力", "乃"}) && strokes == "zp") strokes = "pz";
    if (FormIs(root, {"戋", "戈"}) && strokes.size() > 2 && strokes.back() == 'n') strokes.pop_back();
    if (FormIs(root, {"方"}) && strokes.back() == 'p') strokes.back() = 'z';
    if (FormIs(root, {"止"}) && strokes == "shsh") strokes = "sshh";
  }
  code += StrokeKey(strokes[0]);
  // One stroke gives the key and one stroke key; two give key, first and second; three or more
  // give first, second and last.
  if (strokes.size() >= 2) code += StrokeKey(strokes[1]);
  if (strokes.size() >= 3) code += StrokeKey(strokes.back());
  return Encoding{code, Rule::kRootChar, 0};
}

std::optional<Encoding> EncodeSplit(const std::vector<const Root*>& roots, CharShape shape,
                                    Edition edition) {
  if (roots.size() < 2) return std::nullopt;
  // With four or more roots, the roots between the third and the last add nothing, and no
  // identifier is added.
  if (roots.size() >= 4) {
    return Encoding{std::string{roots[0]->key, roots[1]->key, roots[2]->key, roots.back()->key},
                    Rule::kFourPlus, 0};
  }
  const char id = IdentifierKey(FinalStrokeForIdentifier(roots, edition), shape);
  if (id == 0) return std::nullopt;
  std::string code;
  for (const Root* r : roots) code += r->key;
  code += id;
  return Encoding{code, Rule::kWithId, id};
}

}  // namespace zivorna::wubi
