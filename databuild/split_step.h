// The data build's split step: every character to be written is split into
// its Wubi 86 字根 by the SplitBuilder, and the outcome is tallied in a
// report for auditing.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "databuild/collected.h"
#include "wubi/split.h"

namespace zivorna::databuild {

// Where the splitter's inputs are (see SplitBuilder::Make): the 字根 table,
// the hanzi-writer-data folder, and optionally (empty: none) the cjk-decomp
// data and the hand-written splits.
struct SplitSources {
  std::string roots;
  std::string outlines;
  std::string decomp;
  std::string curated;
};

struct SplitOutcome {
  // The verified split of each character that has one.
  std::unordered_map<char32_t, wubi::CharSplit> splits;
  // The report: per outcome the count of GB 2312 and other characters; every
  // unresolved GB 2312 character with its reason, strokes and full codes;
  // every verified split built from the parts where the search had found
  // another.
  std::string report;
};

// Splits every character of `order` (each in `chars`, with its stroke order
// and Wubi 86 codes), parts before the characters built on them. Nullopt with
// `*error` set when the splitter's inputs cannot be read.
[[nodiscard]] std::optional<SplitOutcome> ComputeSplits(const SplitSources& sources,
                                                        const std::vector<char32_t>& order,
                                                        const CharTable& chars, std::string* error);

// Development aid: after splitting every character of `order` as
// ComputeSplits does, the outcome and the splitter's trace of its best
// candidates for each character of `which`, as text. Nullopt with `*error`
// set as ComputeSplits.
[[nodiscard]] std::optional<std::string> ExplainSplits(const SplitSources& sources,
                                                       const std::vector<char32_t>& order,
                                                       const CharTable& chars,
                                                       const std::u32string& which,
                                                       std::string* error);

}  // namespace zivorna::databuild
