// Builds every character's Wubi 86 split at data-generation time: loads the
// 字根 table, takes each root's shape from the outline data, and runs the
// splitter over the characters.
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
  // `rootsPath`: the 字根 table file; `outlineDir`: the hanzi-writer-data
  // package folder; `decompPath`: the cjk-decomp data (empty: none);
  // `curatedPath`: the hand-written splits (empty: none);
  // `kindsOf` gives a character's stroke kinds (empty when
  // unknown). Null with `*error` set when the table or a root's shape
  // cannot be read.
  static std::unique_ptr<SplitBuilder> Make(const std::string& rootsPath,
                                            const std::string& outlineDir,
                                            const std::string& decompPath,
                                            const std::string& curatedPath,
                                            std::function<std::string(char32_t)> kindsOf,
                                            std::string* error);

  // Verified splits by character (UTF-8), for building others from them.
  using Known = std::unordered_map<std::string, wubi::KnownSplit>;

  // The split of `cp`, whose stroke kinds are `kinds` and whose full 86
  // codes are `fullCodes`; with `known`, also from its parts' splits.
  [[nodiscard]] wubi::SplitResult Split(char32_t cp, const std::string& kinds,
                                        const std::vector<std::string>& fullCodes,
                                        std::vector<std::string>* trace = nullptr,
                                        const Known* known = nullptr) const;

  // Splits many characters on all cores; results in the order of `jobs`.
  // Characters with fewer strokes go first, so that a character's parts are
  // split before it and their verified splits can build its own; `known`
  // (optional) receives every verified split.
  struct Job {
    char32_t cp = 0;
    std::string kinds;
    std::vector<std::string> fullCodes;
  };
  [[nodiscard]] std::vector<wubi::SplitResult> SplitAll(const std::vector<Job>& jobs,
                                                        Known* known = nullptr) const;

 private:
  explicit SplitBuilder(std::string outlineDir) : outlineDir_(std::move(outlineDir)) {}
  std::string outlineDir_;
  std::optional<wubi::Splitter> splitter_;
  wubi::Decompositions decompositions_;
  std::unordered_map<std::string, std::vector<wubi::CuratedRoot>> curated_;
};

}  // namespace zivorna::databuild
