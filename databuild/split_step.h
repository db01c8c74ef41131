// The data build's split step: every character to be written is split into
// its Wubi 86 字根 by the SplitBuilder and, where the Wubi 98 table is at
// hand, into its Wubi 98 码元 as well; each outcome is tallied in a report
// for auditing.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "databuild/collected.h"
#include "databuild/table_dump.h"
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

// The Wubi 98 splits: every character of `order` that `wubi98` gives a full
// code is split into the 码元 of the table at `sources.roots` (the hand-
// written splits of `sources.curated` name 码元 too), proven against its 98
// full codes; a verified 86 split of `splits86` whose roots all are 码元 is
// tried as a candidate. The report has the form of ComputeSplits', with a
// count `no-98-code` of the characters without a 98 full code, which are not
// split.
[[nodiscard]] std::optional<SplitOutcome> ComputeSplits98(
    const SplitSources& sources, const std::vector<char32_t>& order, const CharTable& chars,
    const Wubi98Table& wubi98, const std::unordered_map<char32_t, wubi::CharSplit>& splits86,
    std::string* error);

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
