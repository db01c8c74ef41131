// Builds every character's split for one Wubi edition at data-generation
// time: loads the edition's root table (86 字根 or 98 码元), takes each
// root's shape from the outline data, and runs the splitter over the
// characters.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "wubi/compose.h"
#include "wubi/curated.h"
#include "wubi/decomposition.h"
#include "wubi/splitter.h"

namespace zivorna::databuild {

class SplitBuilder {
 public:
  // `rootsPath`: the edition's root table file; `edition`: the rules its
  // codes follow; `outlineDir`: the hanzi-writer-data
  // package folder; `decompPath`: the cjk-decomp data (empty: none);
  // `curatedPath`: the hand-written splits (empty: none);
  // `kindsOf` gives a character's stroke kinds (empty when
  // unknown). Null with `*error` set when the table or a root's shape
  // cannot be read.
  static std::unique_ptr<SplitBuilder> Make(const std::string& rootsPath, wubi::Edition edition,
                                            const std::string& outlineDir,
                                            const std::string& decompPath,
                                            const std::string& curatedPath,
                                            std::function<std::string(char32_t)> kindsOf,
                                            std::string* error);

  // Verified splits by character (UTF-8), for building others from them.
  using Known = std::unordered_map<std::string, wubi::KnownSplit>;

  // Verified splits of another edition by character: a split whose roots
  // all have a row of the same form and stroke kinds in this edition's
  // table is offered as a candidate (roots on this edition's keys) where
  // the parts give none that reproduces the code. It is proven like any
  // other: code, stroke kinds and shapes.
  using Candidates = std::unordered_map<char32_t, wubi::CharSplit>;

  // The split of `cp`, whose stroke kinds are `kinds` and whose full codes
  // in this edition are `fullCodes`; with `known`, also from its parts'
  // splits; with `candidates`, also from the other edition's split.
  [[nodiscard]] wubi::SplitResult Split(char32_t cp, const std::string& kinds,
                                        const std::vector<std::string>& fullCodes,
                                        std::vector<std::string>* trace = nullptr,
                                        const Known* known = nullptr,
                                        const Candidates* candidates = nullptr) const;

  // `split` (another edition's) with every root moved to the row of this
  // table of the same form and stroke kinds; nullopt when a root has none.
  [[nodiscard]] std::optional<wubi::CharSplit> Translate(const wubi::CharSplit& split) const;

  // Splits many characters on all cores; results in the order of `jobs`.
  // Characters with fewer strokes go first, so that a character's parts are
  // split before it and their verified splits can build its own; `known`
  // (optional) receives every verified split.
  struct Job {
    char32_t cp = 0;
    std::string kinds;
    std::vector<std::string> fullCodes;
  };
  [[nodiscard]] std::vector<wubi::SplitResult> SplitAll(
      const std::vector<Job>& jobs, Known* known = nullptr,
      const Candidates* candidates = nullptr) const;

 private:
  explicit SplitBuilder(std::string outlineDir) : outlineDir_(std::move(outlineDir)) {}
  std::string outlineDir_;
  std::optional<wubi::Splitter> splitter_;
  wubi::Decompositions decompositions_;
  std::unordered_map<std::string, std::vector<wubi::CuratedRoot>> curated_;
};

}  // namespace zivorna::databuild
