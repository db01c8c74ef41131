// The splitter: decomposes a character into the roots of one Wubi edition
// (the 86 字根 or the 98 码元) in writing order and aligns each root with
// the strokes it is made of.
//
// It searches the partitions of the character's strokes into roots: each
// root starts at the first stroke not yet used (writing order), its strokes
// have the root's stroke kinds in order, and, where outline data exists,
// they meet and lie as the root's own strokes do. A root's strokes follow
// one another in the stroke order, except for roots that are written around
// others (囗 closes after its content, 匚 and 戈 wrap theirs). Of the
// partitions whose code is the character's full code, the one with the
// fewest roots wins (取大优先); among those, the one whose earlier roots are
// larger, then the one whose roots the character's component decomposition
// names most often, then the closest shapes. In a split of five or more
// roots the code takes only the first three and the last, so the roots
// between them count as proven only when the decomposition names each of
// them; otherwise the split stays unresolved, as does anything else.
//
// The steps live in splitter.cpp (entry points and search), stroke_groups.cpp
// (matching strokes to a root's shape) and split_scoring.cpp (ranking the
// partitions found); split_search.h holds the search state they share.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "wubi/encoder.h"
#include "wubi/geometry.h"
#include "wubi/outline.h"
#include "wubi/roots.h"
#include "wubi/split.h"

namespace zivorna::wubi {

// What the splitter knows of one character.
struct CharStrokes {
  std::string kinds;             // h s p n z in the outline's stroke order
  const CharOutline* outline = nullptr;  // null without outline data
  // The character's parts by its component decomposition (any depth);
  // null when unknown. They decide between roots of one key that fit the
  // strokes about equally well.
  const std::unordered_set<std::string>* parts = nullptr;
  // The split its component parts' own splits make side by side (see
  // compose.h); null when there is none. It proves the roots the code does
  // not fix, and stands where the search finds no proven split.
  const CharSplit* composed = nullptr;
};

// Why a character stayed unresolved, for the generator's report.
enum class Unresolved {
  kNone,
  kNoStrokes,       // no stroke data
  kTooManyStrokes,  // beyond the search's reach
  kNoSplit,         // no partition reproduces the code
  kAmbiguous,       // several equally good partitions disagree
  kSearchLimit,     // the search gave up
  kUnprovenMiddle,  // five or more roots: the code does not fix the middle ones
};

struct SplitResult {
  CharSplit split;
  CharShape shape = CharShape::kWhole;  // the 字型 the identifier implies
  Unresolved why = Unresolved::kNone;
  // Where the parts' split and the search's both reproduce the code but
  // differ, the parts' split stands; this holds the search's, for the
  // report.
  std::optional<CharSplit> searchSplit;
};

class Splitter {
 public:
  // `roots` is the edition's table, `edition` the rules its codes follow
  // (the identifier's final stroke, root characters); `shapeOf` gives the outline and stroke kinds
  // of a shape source character (nullopt when it has none). Fails with `*error` when a root's shape
  // cannot be found or its strokes' kinds differ from the table's.
  struct ShapeSource {
    CharOutline outline;
    std::string kinds;
  };
  template <class ShapeOf>
  static std::optional<Splitter> Make(std::vector<Root> roots, Edition edition, ShapeOf&& shapeOf,
                                      std::string* error);

  // Splits character `cp` with full codes `fullCodes` (usually one).
  // With `trace`, each best candidate is described there, one line each
  // (for tuning the table).
  [[nodiscard]] SplitResult Split(char32_t cp, const CharStrokes& strokes,
                                  const std::vector<std::string>& fullCodes,
                                  std::vector<std::string>* trace = nullptr) const;

  [[nodiscard]] const std::vector<Root>& roots() const { return roots_; }
  [[nodiscard]] Edition edition() const { return edition_; }

 private:
  struct Shape {
    std::vector<StrokeGeometry> strokes;
    std::vector<std::vector<StrokeRelation>> relations;
    // For a two-stroke root: the stroke kinds of every row of the same form,
    // the orders it may be written in.
    std::vector<std::string> orders;
  };
  Splitter() = default;
  [[nodiscard]] SplitResult SplitBySearch(char32_t cp, const CharStrokes& strokes,
                                          const std::vector<std::string>& fullCodes,
                                          std::vector<std::string>* trace) const;
  [[nodiscard]] SplitResult SplitInOrder(char32_t cp, const CharStrokes& strokes,
                                         const std::vector<std::string>& fullCodes,
                                         std::vector<std::string>* trace) const;
  [[nodiscard]] std::optional<SplitResult> CheckComposed(const CharSplit& composed,
                                                         const CharStrokes& strokes,
                                                         const std::vector<std::string>& fullCodes,
                                                         std::vector<std::string>* trace) const;
  bool AddShape(size_t rootIndex, const ShapeSource& source, std::string* error);
  void RegroupByShape(SplitResult* result, const CharStrokes& strokes,
                      std::vector<std::string>* trace) const;
  struct Search;

  std::vector<Root> roots_;
  Edition edition_ = Edition::kWubi86;
  std::vector<Shape> shapes_;  // by root index
  std::map<char32_t, size_t> rootByForm_;  // single-character roots (first entry of a form)
  // Roots that are not written around others, by their stroke kinds sorted
  // (the multiset a run of strokes must have to be the root); and the roots
  // that are.
  std::unordered_map<std::string, std::vector<size_t>> byKindSet_;
  std::vector<size_t> wrapping_;
  size_t longestRoot_ = 0;
};

template <class ShapeOf>
std::optional<Splitter> Splitter::Make(std::vector<Root> roots, Edition edition, ShapeOf&& shapeOf,
                                       std::string* error) {
  Splitter s;
  s.roots_ = std::move(roots);
  s.edition_ = edition;
  s.shapes_.resize(s.roots_.size());
  for (size_t i = 0; i < s.roots_.size(); ++i) {
    const std::optional<ShapeSource> source = shapeOf(s.roots_[i].shapeSource);
    if (!source) {
      if (error != nullptr) *error = "no outline for the shape of root " + s.roots_[i].form;
      return std::nullopt;
    }
    if (!s.AddShape(i, *source, error)) return std::nullopt;
  }
  return s;
}

}  // namespace zivorna::wubi
