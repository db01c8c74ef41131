// Ranking the partitions the splitter's search found: 取大优先 (the fewest
// roots, then earlier roots as large as possible), then the roots the
// component decomposition names, then the closest shapes, with a small bias
// toward key-name roots and root characters; whether the identifier's 字型
// fits the outline; and when the best partition counts as proven (no equally
// good one naming other roots, and the middle roots of a long split named by
// the decomposition).
#include <algorithm>
#include <unordered_map>

#include "wubi/split_search.h"

namespace zivorna::wubi {

namespace {

// How much closer (in summed normalised shape distance) the best split's
// shapes must be than those of a split naming other roots.
constexpr double kClearlyCloser = 0.03;
constexpr double kKeyNameBias = 0.04;
constexpr double kRootCharBias = 0.02;
// How far (outline units, of 1024) the parts of a left-right or top-bottom
// character may reach into each other.
constexpr double kPartOverlap = 60;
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

}  // namespace

// Between twin roots of one key that the outline data tells apart only
// narrowly (土 and 士 as a 提-ended left part, 日 and 曰), the key's
// name root and then a root character are the ones Wubi charts name.
double Splitter::Search::KindBias() const {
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
bool Splitter::Search::ShapeFits(CharShape shape, const std::vector<Piece>& pieces) const {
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

Unresolved Splitter::Search::Rank(const Splitter& sp, std::vector<Candidate>& best,
                                  const CharStrokes& strokes, bool withOutline,
                                  std::vector<std::string>* trace) {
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
    for (const auto& p : c.pieces) named += Named(sp.roots_[p.root], *strokes.parts) ? 1 : 0;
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
        line += " " + sp.roots_[p.root].form + "[";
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
      const Root& a = sp.roots_[top.pieces[k].root];
      const Root& b = sp.roots_[other.pieces[k].root];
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
    return Unresolved::kAmbiguous;
  }

  // The code takes the first three roots and the last; the roots between
  // them are proven only when the component decomposition names each of
  // them (single strokes aside, which any decomposition bottoms out in).
  if (top.pieces.size() >= 5) {
    bool named = strokes.parts != nullptr;
    for (size_t k = 3; named && k + 1 < top.pieces.size(); ++k) {
      const Root& root = sp.roots_[top.pieces[k].root];
      named = root.kind == RootKind::kSingleStroke || Named(root, *strokes.parts);
    }
    if (!named) return Unresolved::kUnprovenMiddle;
  }
  return Unresolved::kNone;
}

}  // namespace zivorna::wubi
