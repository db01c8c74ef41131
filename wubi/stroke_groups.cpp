// Matching a character's strokes to a root's shape: the shapes the table's
// roots are matched against (their strokes' medians and how those meet),
// and how closely a group of the character's strokes forms a root, with the
// rules for roots that share their strokes' kinds (十 must cross, 人 and 八,
// 讠 never reversed, two-stroke roots only in the orders their form is
// listed in).
#include <algorithm>

#include "wubi/fields.h"
#include "wubi/split_search.h"

namespace zivorna::wubi {

namespace {

// Orders tried when matching a group's strokes to a root's.
constexpr int kMaxOrders = 400;
// How deep (outline units) two strokes must run past each other to count
// as crossing where a root demands it.
constexpr double kTrueCross = 20;
// How far apart (outline units) two strokes stand that do not meet.
constexpr double kStandApart = 80;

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

// How closely the strokes of `group` form root r: their kinds must be the
// root's in some order whose strokes meet and lie as the root's own do;
// the smallest shape distance over those orders, or nullopt. Without
// outline data only the kinds in writing order count.
std::optional<double> Splitter::Search::Fit(size_t r, const std::vector<int>& group) const {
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

}  // namespace zivorna::wubi
