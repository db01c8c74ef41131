// Matching a character's strokes to a root's shape: the shapes the table's
// roots are matched against (their strokes' medians and how those meet),
// and how closely a group of the character's strokes forms a root, with the
// rules for roots that share their strokes' kinds (十 must cross, 人 and 八,
// 讠 never reversed, two-stroke roots only in the orders their form is
// listed in). Once a split is chosen, its stroke groups are settled by
// shape where strokes of one kind could go to more than one of its roots.
#include <algorithm>
#include <cmath>
#include <map>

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
// Two strokes closer than this (outline units) touch when a root's strokes
// are weighed against its shape (and stand apart from kStandApart on).
constexpr double kTouchGap = 25;
// What a pair of strokes meeting otherwise than in the root's shape adds to
// its shape distance when a split's stroke groups are weighed.
constexpr double kMismatchWeight = 0.1;
// What a root's proportions (width to height) differing from its shape's
// adds, per unit of their log ratio (at most 1), when a split's stroke
// groups are weighed. The shape distance compares strokes in boxes scaled
// to each axis alone, so a 十 whose 一 is half as wide as its 丨 is long
// would otherwise match as well as one whose 一 spans it (半: the long 一
// is 十's, the short one under the dots 䒑's).
constexpr double kAspectWeight = 0.1;
// How many assignments of a split's strokes to its roots are weighed.
constexpr long kRegroupBudget = 20000;
// How much better (in summed cost) another assignment must fit than the
// one found for the stroke groups to change.
constexpr double kClearlyBetter = 0.03;
// How close (in summed cost) the runner-up may come to the assignment
// chosen before the shapes count as undecided between them.
constexpr double kUndecidedMargin = 0.02;

// Whether two strokes clearly meet otherwise than the root's own two
// strokes do: crossing against not crossing, touching against standing
// apart. Between the clear cases (a near touch) nothing counts.
bool MeetDifferently(const StrokeRelation& group, const StrokeRelation& shape) {
  auto kindOf = [](const StrokeRelation& r) {
    if (r.crossDepth >= kTrueCross) return 2;  // cross
    if (r.gap <= kTouchGap) return 1;          // touch
    if (r.gap >= kStandApart) return 0;        // apart
    return -1;
  };
  const int g = kindOf(group), s = kindOf(shape);
  return g >= 0 && s >= 0 && g != s;
}

// Width over height of the strokes' box, each side at least 60 units and
// 0.3 of the other (a flat group such as 二 keeps a bounded ratio).
double Aspect(const std::vector<const StrokeGeometry*>& strokes) {
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  for (const StrokeGeometry* g : strokes) {
    x0 = std::min(x0, g->minX);
    x1 = std::max(x1, g->maxX);
    y0 = std::min(y0, g->minY);
    y1 = std::max(y1, g->maxY);
  }
  const double w = std::max({x1 - x0, 0.3 * (y1 - y0), 60.0});
  const double h = std::max({y1 - y0, 0.3 * (x1 - x0), 60.0});
  return w / h;
}

// Whether the strokes `group` of `geo` close round point p: a ray from p
// straight up, down, left and right each meets one of their medians.
bool Surrounds(const std::vector<StrokeGeometry>& geo, const std::vector<int>& group, Point p) {
  bool up = false, down = false, left = false, right = false;
  for (int i : group) {
    const Polyline& m = geo[static_cast<size_t>(i)].points;
    for (size_t j = 1; j < m.size(); ++j) {
      const Point a = m[j - 1], b = m[j];
      if ((a.x <= p.x) != (b.x <= p.x)) {  // spans the vertical through p
        const double y = a.y + (p.x - a.x) * (b.y - a.y) / (b.x - a.x);
        (y > p.y ? up : down) = true;
      }
      if ((a.y <= p.y) != (b.y <= p.y)) {  // spans the horizontal through p
        const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
        (x > p.x ? right : left) = true;
      }
    }
  }
  return up && down && left && right;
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

// How closely the strokes of `group` form root r: their kinds must be the
// root's in some order whose strokes meet and lie as the root's own do;
// the smallest shape distance over those orders, or nullopt. Without
// outline data only the kinds in writing order count.
std::optional<double> Splitter::Search::Fit(size_t r, const std::vector<int>& group,
                                            double mismatchWeight) const {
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
      std::optional<double> d = CompareShapes(g, t);
      if (d && mismatchWeight > 0) {
        int mismatches = 0;
        for (size_t q = 0; q < c; ++q) {
          for (size_t p = q + 1; p < c; ++p) {
            mismatches += MeetDifferently(rel[static_cast<size_t>(group[q])][static_cast<size_t>(group[p])],
                                          shape.relations[static_cast<size_t>(roleOf[q])]
                                                         [static_cast<size_t>(roleOf[p])])
                              ? 1
                              : 0;
          }
        }
        *d += mismatchWeight * mismatches;
      }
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

// The search gives each root the next strokes in writing order, and a
// split from parts or by hand gives them as its parts do. Where strokes of
// one kind could go to more than one root, order alone does not say which
// is which: the bottom 一 written last closes 西 in 酉, not the short 一
// inside it; the long 丿 and 乀 written last are 大's in 爽, not the first
// small 乂 under its 一. So every assignment that keeps each root's stroke
// kinds (and so the code) and the roots' writing order is weighed by how
// closely each root's strokes form its shape (their meeting, relative
// placement and normalised shape, as in the search, plus a penalty for each
// pair of strokes that clearly meets otherwise than in the root's shape,
// and for proportions unlike the shape's). The assignment found stays
// unless another fits clearly better and every root that gives up strokes
// closes round them (see below), or the groups found do not fit at all.
// The groups are marked undecided where a move leaves a rival within
// kUndecidedMargin, or where no assignment fits without spoiling a root
// that fitted as found.
void Splitter::RegroupByShape(SplitResult* result, const CharStrokes& strokes,
                              std::vector<std::string>* trace) const {
  CharSplit& split = result->split;
  const size_t n = strokes.kinds.size();
  if (split.status != SplitStatus::kVerified || split.roots.size() < 2 || strokes.outline == nullptr ||
      strokes.outline->strokeCount() != n || n > 64) {
    return;
  }
  const size_t count = split.roots.size();
  // Each root's group must be whole and the groups a partition.
  std::vector<int> owner(n, -1);
  for (size_t k = 0; k < count; ++k) {
    const SplitRoot& root = split.roots[k];
    if (root.strokeGroup.size() != root.strokes.size() || root.strokeGroup.empty()) return;
    for (int i : root.strokeGroup) {
      if (i < 0 || static_cast<size_t>(i) >= n || owner[static_cast<size_t>(i)] >= 0) return;
      owner[static_cast<size_t>(i)] = static_cast<int>(k);
    }
  }
  // Only kinds held by two roots or more can move.
  std::map<char, std::vector<int>> holders;  // kind -> roots holding it
  for (size_t k = 0; k < count; ++k) {
    for (char c : split.roots[k].strokes) {
      std::vector<int>& h = holders[c];
      if (h.empty() || h.back() != static_cast<int>(k)) h.push_back(static_cast<int>(k));
    }
  }
  bool movable = false;
  for (const auto& [kind, h] : holders) movable = movable || h.size() >= 2;
  if (!movable) return;

  static const std::string kNoCode;
  const Search search(*this, strokes.kinds, kNoCode, strokes.outline);
  // The table rows each root may be: its form and key, its kinds.
  std::vector<std::vector<size_t>> rows(count);
  for (size_t k = 0; k < count; ++k) {
    const SplitRoot& part = split.roots[k];
    std::string sorted = part.strokes;
    std::sort(sorted.begin(), sorted.end());
    for (size_t r = 0; r < roots_.size(); ++r) {
      const Root& root = roots_[r];
      if (root.form != part.form || root.key != part.key || root.kind == RootKind::kAlone) continue;
      std::string rootSorted = root.strokes;
      std::sort(rootSorted.begin(), rootSorted.end());
      if (rootSorted == sorted) rows[k].push_back(r);
    }
    if (rows[k].empty()) return;
  }
  // The cost of root k on `group` (in its own stroke order), nullopt when
  // no row of it fits: the shape distance with its mismatches, plus how far
  // the group's proportions are from the shape's. A root of one stroke is
  // any stroke of its kind, so it weighs nothing (the slant of one 一
  // against another's says nothing about which is the root).
  auto cost = [&](size_t k, const std::vector<int>& group) -> std::optional<double> {
    if (group.size() == 1) return 0.0;
    std::vector<int> sorted = group;
    std::sort(sorted.begin(), sorted.end());
    std::optional<double> best;
    for (size_t r : rows[k]) {
      std::optional<double> d = search.Fit(r, sorted, kMismatchWeight);
      if (!d) continue;
      if (!shapes_[r].strokes.empty()) {
        std::vector<const StrokeGeometry*> ofGroup, ofShape;
        for (int i : sorted) ofGroup.push_back(&search.geo[static_cast<size_t>(i)]);
        for (const StrokeGeometry& g : shapes_[r].strokes) ofShape.push_back(&g);
        *d += kAspectWeight * std::min(1.0, std::abs(std::log(Aspect(ofGroup) / Aspect(ofShape))));
      }
      if (!best || *d < *best) best = d;
    }
    return best;
  };

  // Roots in the order of their first strokes; an assignment keeps it.
  auto firstOf = [](const std::vector<int>& g) { return *std::min_element(g.begin(), g.end()); };
  std::vector<size_t> byFirst(count);
  for (size_t k = 0; k < count; ++k) byFirst[k] = k;
  std::sort(byFirst.begin(), byFirst.end(), [&](size_t a, size_t b) {
    return firstOf(split.roots[a].strokeGroup) < firstOf(split.roots[b].strokeGroup);
  });

  // A root's new group keeps the pattern of its old one: the stroke that
  // was its j-th of a kind in writing order is replaced by its new j-th of
  // that kind, so its kinds in writing order and its own stroke order stay.
  auto remap = [&](size_t k, const std::vector<int>& chosen) {
    const std::vector<int>& old = split.roots[k].strokeGroup;
    std::vector<int> oldSorted = old, newSorted = chosen;
    std::sort(oldSorted.begin(), oldSorted.end());
    std::sort(newSorted.begin(), newSorted.end());
    std::vector<int> out;
    for (int i : old) {
      const auto at = std::lower_bound(oldSorted.begin(), oldSorted.end(), i) - oldSorted.begin();
      out.push_back(newSorted[static_cast<size_t>(at)]);
    }
    return out;
  };

  struct Option {
    std::vector<std::vector<int>> groups;
    double cost = 0;
    std::vector<double> costs;  // each root's, for the trace
  };
  std::vector<Option> options;
  std::vector<std::vector<int>> groups(count);
  std::vector<double> costs(count, 0);
  std::vector<bool> taken(n, false);
  long budget = kRegroupBudget;
  bool gaveUp = false;
  // Root byFirst[d] takes, for each of its kinds in writing order, strokes
  // of that kind not yet taken.
  auto assign = [&](auto&& self, size_t d, double sofar) -> void {
    if (gaveUp) return;
    if (d == count) {
      // The 字型 the code claims must still fit (as in the search).
      std::vector<Search::Piece> pieces;
      for (const std::vector<int>& g : groups) pieces.push_back({0, g});
      if (count < 4 && !search.ShapeFits(result->shape, pieces)) return;
      options.push_back({groups, sofar, costs});
      return;
    }
    const size_t k = byFirst[d];
    const std::vector<int>& old = split.roots[k].strokeGroup;
    std::vector<int> oldSorted = old;
    std::sort(oldSorted.begin(), oldSorted.end());
    const int previousFirst = d == 0 ? -1 : firstOf(groups[byFirst[d - 1]]);
    std::vector<int> chosen;
    // The new group in writing order: its m-th stroke has the kind of the
    // old group's m-th, so the root's kinds as written stay; a kind no
    // other root holds keeps its stroke.
    auto pick = [&](auto&& pickSelf, size_t m) -> void {
      if (gaveUp) return;
      if (m == oldSorted.size()) {
        if (--budget < 0) {
          gaveUp = true;
          return;
        }
        std::vector<int> group = remap(k, chosen);
        if (firstOf(group) <= previousFirst) return;
        const std::optional<double> c = cost(k, group);
        if (!c) return;
        groups[k] = std::move(group);
        costs[k] = *c;
        self(self, d + 1, sofar + *c);
        return;
      }
      const auto kindAt = [&](int i) { return strokes.kinds[static_cast<size_t>(i)]; };
      const char kind = kindAt(oldSorted[m]);
      const int from = m > 0 ? chosen.back() + 1 : 0;
      const bool shared = holders.at(kind).size() >= 2;
      for (int i = shared ? from : oldSorted[m]; i < static_cast<int>(n); ++i) {
        if (i < from) break;
        if (!taken[static_cast<size_t>(i)] && kindAt(i) == kind) {
          taken[static_cast<size_t>(i)] = true;
          chosen.push_back(i);
          pickSelf(pickSelf, m + 1);
          chosen.pop_back();
          taken[static_cast<size_t>(i)] = false;
        }
        if (!shared) break;
      }
    };
    pick(pick, 0);
  };
  assign(assign, 0, 0.0);
  if (gaveUp || options.empty()) {
    if (trace != nullptr) trace->push_back(gaveUp ? "groups: too many assignments, kept" : "groups: none fits, kept");
    return;
  }
  // The assignment as found: writing order, or the parts' own groups.
  std::vector<std::vector<int>> asFound;
  for (const SplitRoot& root : split.roots) asFound.push_back(root.strokeGroup);
  const auto foundAt = std::find_if(options.begin(), options.end(),
                                    [&](const Option& o) { return o.groups == asFound; });
  // Where the groups as found do not fit their roots' shapes at all (a part
  // taken over from its own split, 大 on the 一 and the first small 乂 of
  // 爽), any assignment that fits is better.
  const std::optional<double> foundCost =
      foundAt == options.end() ? std::nullopt : std::optional<double>(foundAt->cost);
  std::stable_sort(options.begin(), options.end(),
                   [](const Option& a, const Option& b) { return a.cost < b.cost; });
  if (trace != nullptr) {
    trace->push_back("groups: " + std::to_string(options.size()) + " assignments fit");
    for (const Option& o : options) {
      std::string line = "groups " + std::to_string(o.cost) + ":";
      for (size_t k = 0; k < count; ++k) {
        line += " [";
        for (int i : o.groups[k]) line += std::to_string(i) + ",";
        line += "]" + std::to_string(o.costs[k]);
      }
      trace->push_back(line);
    }
  }
  const Option& best = options.front();
  if (best.groups == asFound) return;
  // The strokes as found stay with the roots they continue in writing
  // order where no other assignment fits clearly better.
  if (foundCost && *foundCost - best.cost < kClearlyBetter) return;
  // A root that gives up strokes for others must enclose each stroke it
  // gives up: seen from the stroke's middle, the root's strokes lie above,
  // below, left and right of it (西 in 酉 closes round the short 一 it gave
  // up). Without that the order stands: the shape distance, which scales
  // each axis alone, is too weak against it. It would give 䒑 in 券 大's
  // long 一, 口 in 堇 the 一 under it, and 囗 in 禀 the first 一 of 示,
  // all of which only grow a box round the stroke given up. A root of one
  // stroke closes round nothing and needs no proof for the stroke it gives
  // up (the 一 of 酉 gives up the bottom 一 that closes 西). Groups found
  // that do not fit their shapes at all need no such proof either (爽).
  for (size_t k = 0; foundCost && k < count; ++k) {
    const std::vector<int>& now = best.groups[k];
    if (now.size() < 2) continue;
    for (int i : asFound[k]) {
      if (std::find(now.begin(), now.end(), i) != now.end()) continue;
      if (!Surrounds(search.geo, now, search.geo[static_cast<size_t>(i)].centroid)) return;
    }
  }
  // Where the groups found do not fit, the best assignment still may not
  // spoil the roots that fitted: 工 in a traditional 燬, whose 土 the split
  // names 工, fits only if 臼 gives up the 一 that closes it for one far
  // below; no assignment is right, so the order's stays, undecided. Roots
  // of one form are compared as a set, best with best (the small 人 of 麥
  // hand the long strokes to 木 and take each other's places).
  if (!foundCost) {
    std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> byForm;  // found, best
    for (size_t k = 0; k < count; ++k) {
      auto& [found, now] = byForm[split.roots[k].form];
      if (const std::optional<double> before = cost(k, asFound[k])) found.push_back(*before);
      now.push_back(best.costs[k]);
    }
    for (auto& [form, sets] : byForm) {
      auto& [found, now] = sets;
      std::sort(found.begin(), found.end());
      std::sort(now.begin(), now.end());
      for (size_t j = 0; j < found.size(); ++j) {
        if (now[j] - found[j] >= kClearlyBetter) {
          split.groupsUndecided = true;
          return;
        }
      }
    }
  }
  for (size_t k = 0; k < count; ++k) split.roots[k].strokeGroup = best.groups[k];
  split.groupsUndecided = options.size() >= 2 && options[1].cost - best.cost < kUndecidedMargin;
}

}  // namespace zivorna::wubi
