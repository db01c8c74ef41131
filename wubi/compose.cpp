#include "wubi/compose.h"

#include <algorithm>

namespace zivorna::wubi {

namespace {

constexpr int kMaxDepth = 2;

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
  // written, or failing that the row whose strokes they are in another order
  // (小 written 丿 丨 丶 in 不).
  bool AddRoot(const std::string& form) {
    const Root* match = nullptr;
    for (int pass = 0; pass < 2 && match == nullptr; ++pass) {
      for (const Root& root : roots) {
        if (root.form != form || root.kind == RootKind::kAlone) continue;
        if (offset + root.strokes.size() > kinds.size()) continue;
        std::string here = kinds.substr(offset, root.strokes.size());
        std::string want = root.strokes;
        if (pass == 1) {
          std::sort(here.begin(), here.end());
          std::sort(want.begin(), want.end());
        }
        if (here == want) {
          match = &root;
          break;
        }
      }
    }
    if (match == nullptr) return false;
    SplitRoot sr{match->form, match->key, kinds.substr(offset, match->strokes.size()), {},
                 match->label == match->form ? "" : match->label};
    for (size_t k = 0; k < match->strokes.size(); ++k) sr.strokeGroup.push_back(static_cast<int>(offset + k));
    offset += match->strokes.size();
    out.push_back(std::move(sr));
    return true;
  }

  bool AddParts(const std::string& ch, int depth) {
    const std::vector<std::string>* parts = decompositions.DirectParts(ch);
    if (parts == nullptr || parts->size() < 2) return false;
    for (const std::string& part : *parts) {
      if (offset >= kinds.size()) return false;
      const size_t before = out.size();
      const size_t at = offset;
      if (const KnownSplit* k = known(part); k != nullptr && AddKnown(*k)) continue;
      if (AddRoot(part)) continue;
      out.resize(before);
      offset = at;
      if (depth + 1 < kMaxDepth && AddParts(part, depth + 1)) continue;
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
  if (!c.AddParts(ch, 0) || c.offset != kinds.size() || c.out.size() < 2) return std::nullopt;
  CharSplit split;
  split.roots = std::move(c.out);
  return split;
}

}  // namespace zivorna::wubi
