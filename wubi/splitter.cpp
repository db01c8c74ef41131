#include "wubi/splitter.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "wubi/fields.h"

namespace zivorna::wubi {

namespace {

constexpr int kMaxStrokes = 64;
constexpr size_t kMaxRoots = 8;
constexpr long kSearchBudget = 400000;
// Orders tried when matching a group's strokes to a root's.
constexpr int kMaxOrders = 400;
// How much closer (in summed normalised shape distance) the best split's
// shapes must be than those of a split naming other roots.
constexpr double kClearlyCloser = 0.03;
constexpr double kKeyNameBias = 0.04;
constexpr double kRootCharBias = 0.02;
// How far (outline units, of 1024) the parts of a left-right or top-bottom
// character may reach into each other.
constexpr double kPartOverlap = 60;
// How deep (outline units) two strokes must run past each other to count
// as crossing where a root demands it.
constexpr double kTrueCross = 20;
// How far apart (outline units) two strokes stand that do not meet.
constexpr double kStandApart = 80;
// The share of a side's stroke points allowed beyond that.
constexpr double kPartQuantile = 0.15;


// Whether the decomposition names `root`: by its form, or by the full
// character a side form stands for (decompositions often write 言 where the
// character shows 讠).
bool Named(const Root& root, const std::unordered_set<std::string>& parts) {
  static const std::unordered_map<std::string, std::vector<std::string>> kFullForms = {
      {"讠", {"言", "訁"}}, {"扌", {"手"}},       {"亻", {"人"}},       {"氵", {"水"}},
      {"忄", {"心"}},       {"钅", {"金", "釒"}}, {"纟", {"糸", "糹"}}, {"刂", {"刀"}},
      {"犭", {"犬"}},       {"礻", {"示"}},       {"⺮", {"竹"}},       {"艹", {"艸", "卄"}},
      {"辶", {"辵", "⻌"}},  {"攵", {"攴"}},       {"罒", {"网", "⺲"}}, {"⺌", {"小"}},
      {"冫", {"仌", "⺀"}},  {"⺈", {"𠂊"}},       {"⺁", {"𠂆"}},       {"𧘇", {"衣"}},
      {"⺧", {"牛"}}};
  if (parts.count(root.form) > 0) return true;
  const auto it = kFullForms.find(root.form);
  if (it == kFullForms.end()) return false;
  for (const std::string& full : it->second) {
    if (parts.count(full) > 0) return true;
  }
  return false;
}

SplitRoot MakeSplitRoot(const Root& root) {
  return {root.form, root.key, root.strokes, {}, root.label == root.form ? "" : root.label};
}

}  // namespace

bool Splitter::AddShape(size_t rootIndex, const ShapeSource& source, std::string* error) {
  const Root& root = roots_[rootIndex];
  std::vector<int> indices = root.shapeStrokes;
  if (indices.empty()) {
    for (size_t i = 0; i < source.outline.strokeCount(); ++i) indices.push_back(static_cast<int>(i));
  }
  std::string kinds;
  Shape shape;
  for (int i : indices) {
    if (i < 0 || static_cast<size_t>(i) >= source.outline.strokeCount() ||
        static_cast<size_t>(i) >= source.kinds.size()) {
      if (error != nullptr) *error = "root " + root.form + ": shape stroke out of range";
      return false;
    }
    kinds += source.kinds[static_cast<size_t>(i)];
    shape.strokes.push_back(PrepareStroke(source.outline.medians[static_cast<size_t>(i)]));
  }
  if (kinds != root.strokes) {
    if (error != nullptr) {
      *error = "root " + root.form + ": its shape's strokes are " + kinds + ", the table says " +
               root.strokes;
    }
    return false;
  }
  shape.relations.assign(shape.strokes.size(), std::vector<StrokeRelation>(shape.strokes.size()));
  for (size_t a = 0; a < shape.strokes.size(); ++a) {
    for (size_t b = 0; b < shape.strokes.size(); ++b) {
      if (a != b) shape.relations[a][b] = Relate(shape.strokes[a], shape.strokes[b]);
    }
  }
  if (root.strokes.size() == 2) {
    for (const Root& other : roots_) {
      if (other.form == root.form) shape.orders.push_back(other.strokes);
    }
  }
  shapes_[rootIndex] = std::move(shape);
  const char32_t cp = FirstCodePoint(root.form);
  if (cp != 0) rootByForm_.emplace(cp, rootIndex);
  if (root.kind != RootKind::kAlone && root.kind != RootKind::kHandOnly) {
    if (WrapsOthers(root.form)) {
      wrapping_.push_back(rootIndex);
    } else {
      std::string sorted = root.strokes;
      std::sort(sorted.begin(), sorted.end());
      byKindSet_[sorted].push_back(rootIndex);
    }
    longestRoot_ = std::max(longestRoot_, root.strokes.size());
  }
  return true;
}

struct Splitter::Search {
  struct Piece {
    size_t root;
    std::vector<int> strokes;
  };
  struct Candidate {
    std::vector<Piece> pieces;
    double score = 0;
    Encoding encoding;
    CharShape shape = CharShape::kWhole;
  };

  const Splitter& sp;
  const std::string& kinds;
  const std::string& code;
  bool geometry = false;
  bool checkShape = true;  // whether the identifier's 字型 must fit the outline
  std::vector<StrokeGeometry> geo;
  std::vector<std::vector<StrokeRelation>> rel;
  int n = 0;
  uint64_t used = 0;
  std::vector<Piece> chosen;
  double score = 0;
  long budget = kSearchBudget;
  size_t bestK = std::numeric_limits<size_t>::max();
  std::vector<Candidate> found;

  Search(const Splitter& s, const std::string& k, const std::string& c, const CharOutline* outline)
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

  bool Used(int i) const { return (used >> i) & 1U; }

  std::string KindsOf(const std::vector<int>& group) const {
    std::string out;
    for (int i : group) out += kinds[static_cast<size_t>(i)];
    return out;
  }

  // Between twin roots of one key that the outline data tells apart only
  // narrowly (土 and 士 as a 提-ended left part, 日 and 曰), the key's
  // name root and then a root character are the ones Wubi charts name.
  double KindBias() const {
    double bias = 0;
    for (const Piece& p : chosen) {
      const RootKind kind = sp.roots_[p.root].kind;
      if (kind == RootKind::kKeyName) bias -= kKeyNameBias;
      if (kind == RootKind::kRootChar) bias -= kRootCharBias;
    }
    return bias;
  }

  // Whether the roots can have the 字型 the identifier claims: left and
  // right parts need a vertical line between some first roots and the rest,
  // top and bottom a horizontal one (outline data decides; without it any
  // 字型 passes). 杂合 needs no test: it also covers parts that touch.
  bool ShapeFits(CharShape shape, const std::vector<Piece>& pieces) const {
    if (!geometry || shape == CharShape::kWhole) return true;
    const bool across = shape == CharShape::kLeftRight;
    // Where a side's bulk lies: a quantile of its strokes' points, so that a
    // long stroke reaching under the other side (里's last 一 under 王 in
    // 理) does not count as the sides running into each other.
    auto quantile = [](std::vector<double> v, double q) {
      const size_t k = static_cast<size_t>(q * static_cast<double>(v.size() - 1));
      std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
      return v[k];
    };
    for (size_t cut = 1; cut < pieces.size(); ++cut) {
      std::vector<double> first, rest;
      for (size_t k = 0; k < pieces.size(); ++k) {
        for (int i : pieces[k].strokes) {
          for (const Point& p : geo[static_cast<size_t>(i)].resampled) {
            (k < cut ? first : rest).push_back(across ? p.x : -p.y);  // y points up
          }
        }
      }
      if (first.empty() || rest.empty()) continue;
      if (quantile(first, 1 - kPartQuantile) - quantile(rest, kPartQuantile) <= kPartOverlap) return true;
    }
    return false;
  }

  void Complete() {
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
      const std::optional<Encoding> e = EncodeSplit(roots, shape);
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

  void Next() {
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
  void Place(size_t r, const std::vector<int>& group, double distance) {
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
  void TakeNext(size_t r, const std::vector<int>& group) {
    const std::optional<double> distance = Fit(r, group);
    if (distance) Place(r, group, *distance);
  }

  // How closely the strokes of `group` form root r: their kinds must be the
  // root's in some order whose strokes meet and lie as the root's own do;
  // the smallest shape distance over those orders, or nullopt. Without
  // outline data only the kinds in writing order count.
  std::optional<double> Fit(size_t r, const std::vector<int>& group) const {
    const Root& root = sp.roots_[r];
    const size_t c = root.strokes.size();
    if (group.size() != c) return std::nullopt;
    std::string groupKinds;
    for (int j : group) groupKinds += kinds[static_cast<size_t>(j)];
    if (!geometry || c == 1) {
      if (groupKinds == root.strokes) return 0.0;
      return std::nullopt;
    }
    const Shape& shape = sp.shapes_[r];
    // A two-stroke root written in the other order is another shape (提 then
    // 丶 at the foot of 禺 is not 亠), unless the table lists that order for
    // it (乃 in 及 is 丿 then 𠄎).
    if (c == 2 && groupKinds[0] != groupKinds[1] && groupKinds != root.strokes &&
        std::find(shape.orders.begin(), shape.orders.end(), groupKinds) == shape.orders.end()) {
      return std::nullopt;
    }
    // 十 is two strokes that cross: a 丨 standing on a 一 (the foot of 土
    // in 先 and 在) is not 十, however the loose tolerance for crossings
    // that shrink to touches would let it pass.
    if (root.form == "十" && c == 2 &&
        rel[static_cast<size_t>(group[0])][static_cast<size_t>(group[1])].crossDepth < kTrueCross) {
      return std::nullopt;
    }
    // 人 and 八 are the same two strokes on one key. Strokes that meet are
    // 人 (茶, 余, 庚); so are strokes apart whose 丿 runs through the
    // strokes above it (春 and 奏 are 三 人 …). Strokes apart that cross
    // nothing are 八 (只, 其, 甚).
    if ((root.form == "人" || root.form == "八") && c == 2) {
      const auto a = static_cast<size_t>(group[0]);
      const auto b = static_cast<size_t>(group[1]);
      const size_t slash = kinds[a] == 'p' ? a : b;
      bool throughOthers = false;
      for (size_t o = 0; o < geo.size() && !throughOthers; ++o) {
        throughOthers = o != a && o != b && rel[slash][o].crossDepth >= kTrueCross;
      }
      const bool person = rel[a][b].gap < kStandApart || throughOthers;
      if (person != (root.form == "人")) return std::nullopt;
    }
    std::vector<int> roleOf(c, -1);  // group stroke m plays root stroke roleOf[m]
    std::vector<bool> taken(c, false);
    std::optional<double> best;
    int tries = 0;
    auto assign = [&](auto&& self, size_t m) -> void {
      if (++tries > kMaxOrders) return;
      if (m == c) {
        std::vector<const StrokeGeometry*> g(c), t(c);
        for (size_t q = 0; q < c; ++q) {
          g[static_cast<size_t>(roleOf[q])] = &geo[static_cast<size_t>(group[q])];
          t[q] = &shape.strokes[q];
        }
        const std::optional<double> d = CompareShapes(g, t);
        if (d && (!best || *d < *best)) best = d;
        return;
      }
      for (size_t role = 0; role < c; ++role) {
        if (taken[role] || root.strokes[role] != groupKinds[m]) continue;
        // 讠 is 丶 over 乙; written the other way round the strokes are
        // 又, 厶 or マ, never 讠.
        if (role != m && groupKinds[role] != groupKinds[m] && root.form == "讠") continue;
        bool fits = true;
        for (size_t q = 0; q < m && fits; ++q) {
          fits = RelationsAgree(rel[static_cast<size_t>(group[q])][static_cast<size_t>(group[m])],
                                shape.relations[static_cast<size_t>(roleOf[q])][role]);
        }
        if (!fits) continue;
        taken[role] = true;
        roleOf[m] = static_cast<int>(role);
        self(self, m + 1);
        taken[role] = false;
      }
    };
    assign(assign, 0);
    return best;
  }

  // Extends `group` (the first strokes of root r, a root written around
  // others) to the whole root, in the root's own stroke order.
  void Grow(size_t r, std::vector<int>& group) {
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
};

SplitResult Splitter::Split(char32_t cp, const CharStrokes& strokes,
                            const std::vector<std::string>& fullCodes,
                            std::vector<std::string>* trace) const {
  SplitResult result = SplitBySearch(cp, strokes, fullCodes, trace);
  if (strokes.composed == nullptr) return result;
  std::optional<SplitResult> composed = CheckComposed(*strokes.composed, strokes, fullCodes, trace);
  if (trace != nullptr) {
    CharSplit shown = *strokes.composed;
    shown.status = SplitStatus::kVerified;
    trace->push_back(std::string("parts: ") + FormatSplit(shown) +
                     (composed ? " reproduces the code" : " does not reproduce the code"));
  }
  if (!composed) return result;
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
    const std::optional<Encoding> e = EncodeSplit(pointers, shape);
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
    const std::optional<Encoding> e = EncodeRootCharacter(root);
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

  // 取大优先: earlier roots as large as possible; then the roots the
  // decomposition names; then the closest shapes.
  auto sizes = [](const Search::Candidate& c) {
    std::vector<size_t> out;
    for (const auto& p : c.pieces) out.push_back(p.strokes.size());
    return out;
  };
  auto evidence = [&](const Search::Candidate& c) {
    int named = 0;
    if (strokes.parts == nullptr) return named;
    for (const auto& p : c.pieces) named += Named(roots_[p.root], *strokes.parts) ? 1 : 0;
    return named;
  };
  std::stable_sort(best.begin(), best.end(), [&](const auto& a, const auto& b) {
    const auto sa = sizes(a), sb = sizes(b);
    if (sa != sb) return sa > sb;
    const int ea = evidence(a), eb = evidence(b);
    if (ea != eb) return ea > eb;
    return a.score < b.score;
  });
  if (trace != nullptr) {
    for (const auto& c : best) {
      std::string line = c.encoding.code + " score " + std::to_string(c.score) + " named " +
                         std::to_string(evidence(c)) + ":";
      for (const auto& p : c.pieces) {
        line += " " + roots_[p.root].form + "[";
        for (int i : p.strokes) line += std::to_string(i) + ",";
        line += "]";
      }
      trace->push_back(line);
    }
  }
  const Search::Candidate& top = best.front();
  // Equally large alternatives that name other roots leave the split
  // unproven unless the decomposition names the chosen roots more often or
  // the outline data clearly prefers their shapes; without outline data
  // only the decomposition can choose.
  for (size_t i = 1; i < best.size(); ++i) {
    const Search::Candidate& other = best[i];
    if (sizes(other) != sizes(top)) break;
    bool sameRoots = true;
    bool onlyTwins = true;  // differing only as 日 against 曰
    for (size_t k = 0; k < top.pieces.size(); ++k) {
      const Root& a = roots_[top.pieces[k].root];
      const Root& b = roots_[other.pieces[k].root];
      if (a.form == b.form && a.key == b.key) continue;
      sameRoots = false;
      if (!(a.form == "日" && b.form == "曰")) onlyTwins = false;
    }
    if (sameRoots && withOutline) continue;  // same roots, strokes chosen by shape
    if (!sameRoots && evidence(top) > evidence(other)) continue;
    if (!sameRoots && withOutline && other.score - top.score >= kClearlyCloser) continue;
    // 曰 is the flat form of 日 on the same key; Wubi charts name the pair
    // by 日, so where nothing tells them apart the split says 日.
    if (!sameRoots && onlyTwins) continue;
    if (sameRoots && top.pieces.size() == other.pieces.size()) {
      bool sameStrokes = true;
      for (size_t k = 0; k < top.pieces.size(); ++k) {
        if (top.pieces[k].strokes != other.pieces[k].strokes) sameStrokes = false;
      }
      if (sameStrokes) continue;  // the same split reached through twin table entries
    }
    result.why = Unresolved::kAmbiguous;
    return result;
  }

  // The code takes the first three roots and the last; the roots between
  // them are proven only when the component decomposition names each of
  // them (single strokes aside, which any decomposition bottoms out in).
  if (top.pieces.size() >= 5) {
    bool named = strokes.parts != nullptr;
    for (size_t k = 3; named && k + 1 < top.pieces.size(); ++k) {
      const Root& root = roots_[top.pieces[k].root];
      named = root.kind == RootKind::kSingleStroke || Named(root, *strokes.parts);
    }
    if (!named) {
      result.why = Unresolved::kUnprovenMiddle;
      return result;
    }
  }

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
