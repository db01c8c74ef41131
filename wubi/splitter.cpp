// The splitter's entry points and its search (see splitter.h): a character
// that is a root of its own, the split its parts make side by side, and the
// search over partitions of its strokes into roots in writing order. How a
// group of strokes is matched to a root's shape is in stroke_groups.cpp;
// how the partitions found are ranked, and when one counts as proven, in
// split_scoring.cpp.
#include "wubi/splitter.h"

#include <algorithm>
#include <limits>

#include "wubi/split_search.h"

namespace zivorna::wubi {

namespace {

constexpr int kMaxStrokes = 64;
constexpr size_t kMaxRoots = 8;

SplitRoot MakeSplitRoot(const Root& root) {
  return {root.form, root.key, root.strokes, {}, root.label == root.form ? "" : root.label};
}

}  // namespace

Splitter::Search::Search(const Splitter& s, const std::string& k, const std::string& c, const CharOutline* outline)
    : sp(s), kinds(k), code(c), n(static_cast<int>(k.size())) {
  if (outline != nullptr && outline->strokeCount() == kinds.size()) {
    geometry = true;
    for (const Polyline& m : outline->medians) geo.push_back(PrepareStroke(m));
    rel.assign(geo.size(), std::vector<StrokeRelation>(geo.size()));
    for (size_t a = 0; a < geo.size(); ++a) {
      for (size_t b = a + 1; b < geo.size(); ++b) {
        rel[a][b] = Relate(geo[a], geo[b]);
        rel[b][a] = rel[a][b];
      }
    }
  }
}

void Splitter::Search::Complete() {
  const size_t k = chosen.size();
  if (k < 2 || k > bestK) return;
  // The roots as written here: a root's strokes in this character's order
  // decide its final stroke.
  std::vector<Root> written;
  for (const Piece& p : chosen) {
    written.push_back(sp.roots_[p.root]);
    written.back().strokes = KindsOf(p.strokes);
  }
  std::vector<const Root*> roots;
  for (const Root& r : written) roots.push_back(&r);
  for (CharShape shape : {CharShape::kLeftRight, CharShape::kTopBottom, CharShape::kWhole}) {
    const std::optional<Encoding> e = EncodeSplit(roots, shape, sp.edition_);
    if (!e || e->code != code) continue;
    if (k < 4 && checkShape && !ShapeFits(shape, chosen)) continue;
    if (k < bestK) {
      bestK = k;
      found.clear();
    }
    found.push_back({chosen, score + KindBias(), *e, shape});
    if (k >= 4) break;  // the shape plays no part in the code
  }
}

void Splitter::Search::Next() {
  if (--budget < 0) return;
  int first = 0;
  while (first < n && Used(first)) ++first;
  if (first == n) {
    Complete();
    return;
  }
  const size_t depth = chosen.size();
  if (depth + 1 > bestK || depth >= kMaxRoots) return;
  if (code.size() == 3 && depth >= 2) return;
  for (size_t r : sp.wrapping_) {
    const Root& root = sp.roots_[r];
    if (depth < 3 && root.key != code[depth]) continue;
    if (root.strokes[0] != kinds[static_cast<size_t>(first)]) continue;
    std::vector<int> group{first};
    Grow(r, group);
    if (budget < 0) return;
  }
  // The runs of next unused strokes, one to the longest root, and the
  // roots whose stroke kinds they hold.
  std::vector<int> run;
  std::string sorted;
  for (int j = first; j < n && run.size() < sp.longestRoot_; ++j) {
    if (Used(j)) continue;
    run.push_back(j);
    sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), kinds[static_cast<size_t>(j)]),
                  kinds[static_cast<size_t>(j)]);
    const auto it = sp.byKindSet_.find(sorted);
    if (it == sp.byKindSet_.end()) continue;
    for (size_t r : it->second) {
      if (depth < 3 && sp.roots_[r].key != code[depth]) continue;
      TakeNext(r, run);
      if (budget < 0) return;
    }
  }
}

// Places root r on the strokes it was matched to and searches on.
void Splitter::Search::Place(size_t r, const std::vector<int>& group, double distance) {
  uint64_t bits = 0;
  for (int i : group) bits |= uint64_t{1} << i;
  used |= bits;
  chosen.push_back({r, group});
  score += distance;
  Next();
  score -= distance;
  chosen.pop_back();
  used &= ~bits;
}

// A root that is not written around others takes the next strokes not
// yet used, as many as it has. Inside a character its strokes may come in
// another order than on their own (小 in 不 is written 丿 丨 丶), so the
// group's strokes are matched to the root's by kind, in every order the
// kinds allow, and the closest shape counts.
void Splitter::Search::TakeNext(size_t r, const std::vector<int>& group) {
  const std::optional<double> distance = Fit(r, group);
  if (distance) Place(r, group, *distance);
}

// Extends `group` (the first strokes of root r, a root written around
// others) to the whole root, in the root's own stroke order.
void Splitter::Search::Grow(size_t r, std::vector<int>& group) {
  const Root& root = sp.roots_[r];
  const Shape& shape = sp.shapes_[r];
  const size_t m = group.size();
  if (m == root.strokes.size()) {
    double distance = 0;
    if (geometry && m >= 2) {
      std::vector<const StrokeGeometry*> g, s;
      for (size_t q = 0; q < m; ++q) {
        g.push_back(&geo[static_cast<size_t>(group[q])]);
        s.push_back(&shape.strokes[q]);
      }
      const std::optional<double> d = CompareShapes(g, s);
      if (!d) return;
      distance = *d;
    }
    Place(r, group, distance);
    return;
  }
  for (int j = group.back() + 1; j < n; ++j) {
    if (Used(j)) continue;
    if (kinds[static_cast<size_t>(j)] == root.strokes[m]) {
      bool fits = true;
      if (geometry) {
        for (size_t q = 0; q < m && fits; ++q) {
          fits = RelationsAgree(rel[static_cast<size_t>(group[q])][static_cast<size_t>(j)],
                                shape.relations[q][m]);
        }
      }
      if (fits) {
        group.push_back(j);
        Grow(r, group);
        group.pop_back();
      }
    }
  }
}

SplitResult Splitter::Split(char32_t cp, const CharStrokes& strokes,
                            const std::vector<std::string>& fullCodes,
                            std::vector<std::string>* trace) const {
  SplitResult result = SplitBySearch(cp, strokes, fullCodes, trace);
  RegroupByShape(&result, strokes, trace);
  if (strokes.composed == nullptr) return result;
  std::optional<SplitResult> composed = CheckComposed(*strokes.composed, strokes, fullCodes, trace);
  if (trace != nullptr) {
    CharSplit shown = *strokes.composed;
    shown.status = SplitStatus::kVerified;
    trace->push_back(std::string("parts: ") + FormatSplit(shown) +
                     (composed ? " reproduces the code" : " does not reproduce the code"));
  }
  if (!composed) return result;
  RegroupByShape(&*composed, strokes, trace);
  if (result.split.status == SplitStatus::kVerified && !(result.split == composed->split)) {
    composed->searchSplit = result.split;
  }
  return *composed;
}

std::optional<SplitResult> Splitter::CheckComposed(const CharSplit& composed,
                                                   const CharStrokes& strokes,
                                                   const std::vector<std::string>& fullCodes,
                                                   std::vector<std::string>* trace) const {
  const bool withOutline =
      strokes.outline != nullptr && strokes.outline->strokeCount() == strokes.kinds.size();
  static const std::string kNoCode;
  const Search search(*this, strokes.kinds, kNoCode, withOutline ? strokes.outline : nullptr);
  std::vector<Root> written;
  std::vector<bool> covered(strokes.kinds.size(), false);
  for (const SplitRoot& part : composed.roots) {
    std::string groupKinds;
    for (int i : part.strokeGroup) {
      if (i < 0 || static_cast<size_t>(i) >= strokes.kinds.size() || covered[static_cast<size_t>(i)]) {
        return std::nullopt;
      }
      covered[static_cast<size_t>(i)] = true;
      groupKinds += strokes.kinds[static_cast<size_t>(i)];
    }
    if (groupKinds != part.strokes) return std::nullopt;
    std::string sorted = part.strokes;
    std::sort(sorted.begin(), sorted.end());
    // The table row of this form and key whose shape these strokes fit
    // best. The part's own split already matched its roots to its own
    // strokes, so a part squeezed into a side (石 on the left of 砗) keeps
    // its roots even where its shape no longer fits any row.
    std::optional<size_t> row;
    std::optional<size_t> sameKinds;
    double bestDistance = 0;
    for (size_t r = 0; r < roots_.size(); ++r) {
      const Root& root = roots_[r];
      if (root.form != part.form || root.key != part.key || root.kind == RootKind::kAlone) continue;
      std::string rootSorted = root.strokes;
      std::sort(rootSorted.begin(), rootSorted.end());
      if (rootSorted != sorted) continue;
      if (!sameKinds) sameKinds = r;
      const std::optional<double> d = search.Fit(r, part.strokeGroup);
      if (d && (!row || *d < bestDistance)) {
        row = r;
        bestDistance = *d;
      }
    }
    if (!row) row = sameKinds;
    if (!row) {
      if (trace != nullptr) trace->push_back("parts: no root " + part.form + " of these strokes");
      return std::nullopt;
    }
    written.push_back(roots_[*row]);
    written.back().strokes = part.strokes;
  }
  if (std::find(covered.begin(), covered.end(), false) != covered.end()) return std::nullopt;
  std::vector<const Root*> pointers;
  for (const Root& r : written) pointers.push_back(&r);
  std::vector<Search::Piece> pieces;
  for (const SplitRoot& part : composed.roots) pieces.push_back({0, part.strokeGroup});
  for (CharShape shape : {CharShape::kLeftRight, CharShape::kTopBottom, CharShape::kWhole}) {
    const std::optional<Encoding> e = EncodeSplit(pointers, shape, edition_);
    if (!e || std::find(fullCodes.begin(), fullCodes.end(), e->code) == fullCodes.end()) continue;
    if (pieces.size() < 4 && !search.ShapeFits(shape, pieces)) continue;
    SplitResult result;
    result.split.status = SplitStatus::kVerified;
    result.split.rule = e->rule;
    result.split.idKey = e->idKey;
    result.split.roots = composed.roots;
    if (!withOutline) {
      for (SplitRoot& root : result.split.roots) root.strokeGroup.clear();
    }
    result.shape = shape;
    return result;
  }
  return std::nullopt;
}

SplitResult Splitter::SplitBySearch(char32_t cp, const CharStrokes& strokes,
                                    const std::vector<std::string>& fullCodes,
                                    std::vector<std::string>* trace) const {
  SplitResult result = SplitInOrder(cp, strokes, fullCodes, trace);
  // 戈 and 戋 end in 丿 then 丶, but Wubi takes their 丶 before the 丿 (我 is
  // 丿 扌 乙 丶 丿, trnt). A character built on them that found no split in
  // its written order is split again with its last two strokes swapped.
  const size_t n = strokes.kinds.size();
  if (result.split.status == SplitStatus::kVerified || n < 2 || strokes.parts == nullptr ||
      strokes.kinds.compare(n - 2, 2, "pn") != 0 ||
      (strokes.parts->count("戈") == 0 && strokes.parts->count("戋") == 0)) {
    return result;
  }
  CharStrokes swapped = strokes;
  std::swap(swapped.kinds[n - 2], swapped.kinds[n - 1]);
  CharOutline outline;
  if (strokes.outline != nullptr && strokes.outline->strokeCount() == n) {
    outline = *strokes.outline;
    std::swap(outline.medians[n - 2], outline.medians[n - 1]);
    if (outline.strokePaths.size() == n) std::swap(outline.strokePaths[n - 2], outline.strokePaths[n - 1]);
    swapped.outline = &outline;
  }
  SplitResult again = SplitInOrder(cp, swapped, fullCodes, trace);
  if (again.split.status != SplitStatus::kVerified) {
    if (again.why == Unresolved::kUnprovenMiddle || again.why == Unresolved::kAmbiguous) {
      result.why = again.why;
    }
    return result;
  }
  // Back to the written stroke numbers; each root lists its strokes as the
  // character writes them.
  const int last = static_cast<int>(n) - 1;
  for (SplitRoot& root : again.split.roots) {
    for (int& i : root.strokeGroup) {
      if (i == last - 1 || i == last) i = (i == last) ? last - 1 : last;
    }
    std::sort(root.strokeGroup.begin(), root.strokeGroup.end());
  }
  return again;
}

SplitResult Splitter::SplitInOrder(char32_t cp, const CharStrokes& strokes,
                                   const std::vector<std::string>& fullCodes,
                                   std::vector<std::string>* trace) const {
  SplitResult result;
  if (strokes.kinds.empty()) {
    result.why = Unresolved::kNoStrokes;
    return result;
  }
  if (strokes.kinds.size() > static_cast<size_t>(kMaxStrokes)) {
    result.why = Unresolved::kTooManyStrokes;
    return result;
  }
  const bool withOutline =
      strokes.outline != nullptr && strokes.outline->strokeCount() == strokes.kinds.size();

  // A character that is a root of its own.
  const auto own = rootByForm_.find(cp);
  for (size_t r = 0; own != rootByForm_.end() && r < roots_.size(); ++r) {
    const Root& root = roots_[r];
    if (root.form != roots_[own->second].form) continue;
    const std::optional<Encoding> e = EncodeRootCharacter(root, edition_);
    if (e && root.strokes == strokes.kinds &&
        std::find(fullCodes.begin(), fullCodes.end(), e->code) != fullCodes.end()) {
      SplitRoot sr = MakeSplitRoot(root);
      if (withOutline) {
        for (size_t i = 0; i < strokes.kinds.size(); ++i) sr.strokeGroup.push_back(static_cast<int>(i));
      }
      result.split = {SplitStatus::kVerified, {sr}, e->rule, 0};
      return result;
    }
  }

  result.why = Unresolved::kNoSplit;
  std::vector<Search::Candidate> best;
  size_t bestK = std::numeric_limits<size_t>::max();
  for (const std::string& code : fullCodes) {
    if (code.size() < 3 || code.size() > 4) continue;
    Search search(*this, strokes.kinds, code, withOutline ? strokes.outline : nullptr);
    search.Next();
    if (search.budget >= 0 && search.found.empty() && search.geometry) {
      // The outline may put a 上下 character's parts into each other (土
      // between the two 人 of 坐): with no split whose 字型 the outline
      // allows, any 字型 the code implies is taken.
      search.checkShape = false;
      search.budget = kSearchBudget;
      search.Next();
    }
    if (search.budget < 0) {
      result.why = Unresolved::kSearchLimit;
      return result;
    }
    if (search.found.empty()) continue;
    if (search.bestK < bestK) {
      bestK = search.bestK;
      best.clear();
    }
    if (search.bestK == bestK) best.insert(best.end(), search.found.begin(), search.found.end());
  }
  if (best.empty()) return result;
  const Unresolved why = Search::Rank(*this, best, strokes, withOutline, trace);
  if (why != Unresolved::kNone) {
    result.why = why;
    return result;
  }
  const Search::Candidate& top = best.front();
  CharSplit split;
  split.status = SplitStatus::kVerified;
  split.rule = top.encoding.rule;
  split.idKey = top.encoding.idKey;
  for (const auto& piece : top.pieces) {
    const Root& root = roots_[piece.root];
    SplitRoot sr = MakeSplitRoot(root);
    sr.strokes.clear();
    for (int i : piece.strokes) sr.strokes += strokes.kinds[static_cast<size_t>(i)];
    if (withOutline) sr.strokeGroup = piece.strokes;
    split.roots.push_back(std::move(sr));
  }
  result.split = std::move(split);
  result.shape = top.shape;
  result.why = Unresolved::kNone;
  return result;
}

}  // namespace zivorna::wubi
