#include "wubi/compose.h"

#include <algorithm>
#include <unordered_map>

namespace zivorna::wubi {

namespace {

constexpr int kMaxDepth = 4;

// A root written around others does not take the next strokes in turn
// where it holds the other parts (囗 closes after its content, 丁's hook
// follows the 口 of 可), so the search places it. 囗 always holds its
// content; 心 keeps its strokes together when it is a part of its own.
bool WrapsTheRest(const std::string& form, const std::string& layout) {
  if (form == "囗") return true;
  return !layout.empty() && layout[0] == 's' && form != "心" && WrapsOthers(form);
}

struct Composer {
  const std::string& kinds;
  const Decompositions& decompositions;
  const std::vector<Root>& roots;
  const std::function<const KnownSplit*(const std::string&)>& known;
  std::vector<SplitRoot> out;
  size_t offset = 0;

  bool AddKnown(const KnownSplit& part) {
    if (kinds.compare(offset, part.kinds.size(), part.kinds) != 0) return false;
    std::string written;
    bool grouped = true;
    for (const SplitRoot& root : part.split.roots) {
      written += root.strokes;
      grouped = grouped && !root.strokeGroup.empty();
    }
    // Without stroke groups the roots must take the strokes in turn.
    if (!grouped && written != part.kinds) return false;
    int next = static_cast<int>(offset);
    for (SplitRoot root : part.split.roots) {
      if (grouped) {
        for (int& i : root.strokeGroup) i += static_cast<int>(offset);
      } else {
        root.strokeGroup.clear();
        for (size_t k = 0; k < root.strokes.size(); ++k) root.strokeGroup.push_back(next++);
      }
      out.push_back(std::move(root));
    }
    offset += part.kinds.size();
    return true;
  }

  // A part that is a root: the row whose strokes are the next strokes as
  // written (the table has a row for each order a root is written in).
  bool AddRoot(const std::string& named) {
    // Decompositions write some roots by another code point.
    static const std::unordered_map<std::string, std::string> kSameRoot = {{"⺙", "攵"}, {"𠂇", "ナ"}, {"卄", "艹"}, {"匸", "匚"}};
    const auto alias = kSameRoot.find(named);
    const Root* match = FindRow(named);
    if (match == nullptr && alias != kSameRoot.end()) match = FindRow(alias->second);
    if (match == nullptr) return false;
    SplitRoot sr{match->form, match->key, kinds.substr(offset, match->strokes.size()), {},
                 match->label == match->form ? "" : match->label};
    for (size_t k = 0; k < match->strokes.size(); ++k) sr.strokeGroup.push_back(static_cast<int>(offset + k));
    offset += match->strokes.size();
    out.push_back(std::move(sr));
    return true;
  }

  const Root* FindRow(const std::string& form) const {
    for (const Root& root : roots) {
      if (root.form == form && root.kind != RootKind::kAlone &&
          kinds.compare(offset, root.strokes.size(), root.strokes) == 0) {
        return &root;
      }
    }
    return nullptr;
  }

  // Decompositions name some parts by their full form where a side or top
  // form is written (牛 for the 牜 of 物, 雨 for the ⻗ of 霏), and 艹 for
  // the 廾 under 敝 in 弊: the form to try when the named form's strokes are
  // not the next ones.
  static const std::string* SideForm(const std::string& part) {
    static const std::unordered_map<std::string, std::string> kSide = {
        {"牛", "牜"}, {"羊", "⺶"}, {"足", "⻊"}, {"手", "扌"}, {"金", "钅"}, {"食", "饣"},
        {"糸", "纟"}, {"示", "礻"}, {"衣", "衤"}, {"心", "忄"}, {"水", "氵"}, {"雨", "⻗"},
        {"竹", "⺮"}, {"言", "讠"}, {"刀", "刂"}, {"人", "亻"}, {"阜", "阝"}, {"邑", "阝"},
        {"犬", "犭"}, {"网", "罒"}, {"老", "耂"}, {"爪", "爫"}, {"艸", "艹"}, {"西", "覀"},
        {"艹", "廾"}};
    const auto it = kSide.find(part);
    return it == kSide.end() ? nullptr : &it->second;
  }

  bool SameStrokes(const std::string& a, const std::string& b) const {
    std::vector<const std::string*> strokesOfA;
    for (const Root& root : roots) {
      if (root.form == a) strokesOfA.push_back(&root.strokes);
    }
    if (strokesOfA.empty()) return false;
    for (const Root& root : roots) {
      if (root.form != b) continue;
      for (const std::string* strokes : strokesOfA) {
        if (*strokes == root.strokes) return true;
      }
    }
    return false;
  }

  bool AddParts(const std::string& ch, int depth, bool reversed) {
    const std::vector<std::string>* listed = decompositions.DirectParts(ch);
    if (listed == nullptr || listed->size() < 2) return false;
    const std::string layout = decompositions.Layout(ch);
    if (reversed && listed->size() != 2) return false;
    std::vector<std::string> parts = *listed;
    if (reversed) std::swap(parts[0], parts[1]);
    // Two parts written one within the other (人 and 八 in the top of 睿)
    // are listed in no particular order; where both are roots drawn with
    // the same strokes, their order cannot tell which is which.
    if (!layout.empty() && layout[0] == 'w' && parts.size() == 2 && parts[0] != parts[1] &&
        SameStrokes(parts[0], parts[1])) {
      return false;
    }
    for (const std::string& part : parts) {
      if (offset >= kinds.size()) return false;
      const size_t before = out.size();
      const size_t at = offset;
      if (WrapsTheRest(part, layout)) return false;
      if (const KnownSplit* k = known(part); k != nullptr && AddKnown(*k)) continue;
      if (AddRoot(part)) continue;
      if (const std::string* side = SideForm(part)) {
        if (const KnownSplit* k = known(*side); k != nullptr && AddKnown(*k)) continue;
        if (AddRoot(*side)) continue;
      }
      out.resize(before);
      offset = at;
      if (depth + 1 < kMaxDepth && AddParts(part, depth + 1, false)) continue;
      return false;
    }
    return true;
  }
};

}  // namespace

std::optional<CharSplit> ComposeSplit(
    const std::string& ch, const std::string& kinds, const Decompositions& decompositions,
    const std::vector<Root>& roots,
    const std::function<const KnownSplit*(const std::string&)>& known) {
  Composer c{kinds, decompositions, roots, known, {}, 0};
  if (!c.AddParts(ch, 0, false) || c.offset != kinds.size()) {
    // A part the data lists first may be written last (辶 of 迷).
    c.out.clear();
    c.offset = 0;
    if (!c.AddParts(ch, 0, true) || c.offset != kinds.size()) return std::nullopt;
  }
  if (c.out.size() < 2) return std::nullopt;
  CharSplit split;
  split.roots = std::move(c.out);
  return split;
}

}  // namespace zivorna::wubi
