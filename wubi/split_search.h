// The splitter's search over partitions of a character's strokes, shared by
// the files that carry its steps (internal to wubi/; include only from
// them):
//   splitter.cpp       the entry points and the search itself: which roots
//                      may take the next strokes, and when a partition is
//                      complete and reproduces the code;
//   stroke_groups.cpp  the roots' shapes and how closely a group of a
//                      character's strokes forms a root;
//   split_scoring.cpp  the ranking of the partitions found: 取大优先, the
//                      decomposition's evidence, the closest shapes, the
//                      字型 the outline allows, and when a split is proven.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "wubi/encoder.h"
#include "wubi/geometry.h"
#include "wubi/splitter.h"

namespace zivorna::wubi {

// The search gives up after this many steps (the character stays
// unresolved with kSearchLimit).
inline constexpr long kSearchBudget = 400000;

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

  // Prepares the character's strokes for a search for `code` (an empty
  // code serves CheckComposed, which only fits groups). The geometry is
  // used only when the outline has as many strokes as `kinds`.
  Search(const Splitter& s, const std::string& k, const std::string& c, const CharOutline* outline);

  bool Used(int i) const { return (used >> i) & 1U; }

  std::string KindsOf(const std::vector<int>& group) const {
    std::string out;
    for (int i : group) out += kinds[static_cast<size_t>(i)];
    return out;
  }

  // The search (splitter.cpp).
  void Next();
  void Complete();
  void Place(size_t r, const std::vector<int>& group, double distance);
  void TakeNext(size_t r, const std::vector<int>& group);
  void Grow(size_t r, std::vector<int>& group);

  // Matching strokes to a root's shape (stroke_groups.cpp).
  // `mismatchWeight` is added for each pair of strokes that clearly meets
  // otherwise than the root's own (0 in the search, where RelationsAgree
  // already refuses the clear contradictions).
  [[nodiscard]] std::optional<double> Fit(size_t r, const std::vector<int>& group,
                                          double mismatchWeight = 0) const;

  // Scoring and ranking (split_scoring.cpp).
  [[nodiscard]] double KindBias() const;
  [[nodiscard]] bool ShapeFits(CharShape shape, const std::vector<Piece>& pieces) const;
  // Orders `best` (the partitions of the fewest roots that reproduce the
  // code) so that the one to keep is first, and says why none may be kept:
  // kAmbiguous or kUnprovenMiddle; kNone when best.front() stands. With
  // `trace`, one line per candidate is added there.
  [[nodiscard]] static Unresolved Rank(const Splitter& sp, std::vector<Candidate>& best,
                                       const CharStrokes& strokes, bool withOutline,
                                       std::vector<std::string>* trace);
};

}  // namespace zivorna::wubi
