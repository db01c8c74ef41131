/*
 * Turns one edition's root table into split results. Make reads the roots, the optional
 * decomposition data and hand-written splits, and builds a Splitter whose root shapes come from
 * the outline files. Split gathers, for one character, its outline, its parts, a hand-written or
 * parts-composed split and, failing those, a split translated from the other edition by Translate,
 * then asks the Splitter, trying the translation again when the first answer does not stand.
 * SplitAll runs Split by ascending stroke count in parallel batches, adding each batch's verified
 * splits to the map that later batches compose from.
 */
#include "databuild/split_builder.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <unordered_set>

#include "databuild/cjk_decomp.h"
#include "databuild/hanzi_writer_data.h"
#include "text/utf8.h"

namespace zivorna::databuild {

namespace {

// The whole file, or nullopt with `*error` saying which file (`what`) could
// not be read.
std::optional<std::string> ReadWhole(const std::string& path, const char* what, std::string* error) {
  // Only the input stream's state is checked, so a readable empty file gives an empty string
  // rather than nullopt.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  if (in) all << in.rdbuf();
  if (!in || in.bad()) {
    if (error != nullptr) *error = std::string("cannot read ") + what + " " + path;
    return std::nullopt;
  }
  return all.str();
}

}  // namespace

std::unique_ptr<SplitBuilder> SplitBuilder::Make(
    const std::string& rootsPath, wubi::Edition edition, const std::string& outlineDir,
    const std::string& decompPath, const std::string& curatedPath,
    std::function<std::string(char32_t)> kindsOf, std::string* error) {
  const std::optional<std::string> table = ReadWhole(rootsPath, "the root table", error);
  if (!table) return nullptr;
  std::string why;
  std::optional<std::vector<wubi::Root>> roots = wubi::ParseRootTable(*table, &why);
  if (!roots) {
    if (error != nullptr) *error = rootsPath + ": " + why;
    return nullptr;
  }
  // The constructor is private, so the builder is made with `new` here instead of
  // `std::make_unique`.
  auto builder = std::unique_ptr<SplitBuilder>(new SplitBuilder(outlineDir));
  if (!decompPath.empty()) {
    const std::optional<std::string> decomp = ReadWhole(decompPath, "the decomposition data", error);
    if (!decomp) return nullptr;
    builder->decompositions_ = ParseCjkDecomp(*decomp);
  }
  // Each root's shape is the outline file of its code point in `outlineDir`, with `kindsOf` giving
  // its stroke kinds; a root without a file gets no shape.
  builder->splitter_ = wubi::Splitter::Make(
      std::move(*roots), edition,
      [&](char32_t cp) -> std::optional<wubi::Splitter::ShapeSource> {
        std::optional<wubi::CharOutline> outline = LoadHanziWriterChar(outlineDir, cp);
        if (!outline) return std::nullopt;
        return wubi::Splitter::ShapeSource{std::move(*outline), kindsOf(cp)};
      },
      &why);
  if (!builder->splitter_) {
    if (error != nullptr) *error = rootsPath + ": " + why;
    return nullptr;
  }
  // The hand-written splits are checked against the splitter's roots, so they can only be read
  // once the splitter exists.
  if (!curatedPath.empty()) {
    const std::optional<std::string> text = ReadWhole(curatedPath, "the hand-written splits", error);
    if (!text) return nullptr;
    auto curated = wubi::ParseCuratedSplits(*text, builder->splitter_->roots(), &why);
    if (!curated) {
      if (error != nullptr) *error = curatedPath + ": " + why;
      return nullptr;
    }
    builder->curated_ = std::move(*curated);
  }
  return builder;
}

wubi::SplitResult SplitBuilder::Split(char32_t cp, const std::string& kinds,
                                      const std::vector<std::string>& fullCodes,
                                      std::vector<std::string>* trace, const Known* known,
                                      const Candidates* candidates) const {
  const std::optional<wubi::CharOutline> outline = LoadHanziWriterChar(outlineDir_, cp);
  std::string ch;
  AppendUtf8(cp, &ch);
  std::unordered_set<std::string> parts = decompositions_.PartsOf(ch);
  // Without outline data, the roots of the parts' proven splits count as
  // named too: where the search finds equal splits that differ only in a
  // root drawn alike (又 against 厶), the one a part's own split uses is the
  // character's. With outline data the strokes' shapes decide.
  if (known != nullptr && !outline) {
    std::vector<std::string> named;
    for (const std::string& part : parts) {
      const auto it = known->find(part);
      if (it == known->end()) continue;
      for (const wubi::SplitRoot& root : it->second.split.roots) named.push_back(root.form);
    }
    parts.insert(named.begin(), named.end());
  }
  std::optional<wubi::CharSplit> composed;
  // A hand-written split takes precedence; the parts' splits are tried only for characters without
  // one, and only when `known` is given.
  if (const auto entry = curated_.find(ch); entry != curated_.end()) {
    composed = wubi::CuratedSplit(entry->second, kinds, splitter_->roots());
  } else if (known != nullptr) {
    // The lookup returns pointers into `known`; SplitAll never changes `known` while a batch is
    // splitting, so they stay valid for this call.
    composed = wubi::ComposeSplit(ch, kinds, decompositions_, splitter_->roots(),
                                  [&](const std::string& part) -> const wubi::KnownSplit* {
                                    const auto it = known->find(part);
                                    return it == known->end() ? nullptr : &it->second;
                                  });
  }
  // The other edition's split is a candidate where the parts give none, or
  // where theirs does not stand.
  std::optional<wubi::CharSplit> translated;
  if (candidates != nullptr) {
    if (const auto other = candidates->find(cp); other != candidates->end()) {
      translated = Translate(other->second);
    }
  }
  // So `composed` is set whenever `translated` is, which the dereferences below rely on.
  if (!composed && translated) composed = translated;
  wubi::CharStrokes strokes{kinds, outline ? &*outline : nullptr, &parts,
                            composed ? &*composed : nullptr};
  wubi::SplitResult result = splitter_->Split(cp, strokes, fullCodes, trace);
  // Done when no translation exists or it is the very split just tried, as when neither a
  // hand-written nor a composed split came first.
  if (!translated || *translated == *composed) return result;
  const auto sameRoots = [](const wubi::SplitRoot& a, const wubi::SplitRoot& b) {
    return a.form == b.form && a.key == b.key;
  };
  // The first split stands only when it is verified and its roots match the tried split's, in
  // order, by form and key.
  const bool partsStood = result.split.status == wubi::SplitStatus::kVerified &&
                          std::equal(result.split.roots.begin(), result.split.roots.end(),
                                     composed->roots.begin(), composed->roots.end(), sameRoots);
  if (partsStood) return result;
  if (trace != nullptr) trace->push_back("the other edition's split as a candidate:");
  // The second attempt keeps the same outline and parts, changing only the offered split.
  strokes.composed = &*translated;
  return splitter_->Split(cp, strokes, fullCodes, trace);
}

std::optional<wubi::CharSplit> SplitBuilder::Translate(const wubi::CharSplit& split) const {
  // Only verified splits of two or more roots are translated; a one-root split yields nothing.
  if (split.status != wubi::SplitStatus::kVerified || split.roots.size() < 2) return std::nullopt;
  wubi::CharSplit out = split;
  for (wubi::SplitRoot& root : out.roots) {
    // Stroke kinds are compared as sorted multisets, so "41" and "14" both become "14" and match
    // regardless of order.
    std::string sorted = root.strokes;
    std::sort(sorted.begin(), sorted.end());
    const wubi::Root* row = nullptr;
    for (const wubi::Root& r : splitter_->roots()) {
      // Rows of kind kAlone are skipped, and the first fitting row wins.
      if (r.form != root.form || r.kind == wubi::RootKind::kAlone) continue;
      std::string rowSorted = r.strokes;
      std::sort(rowSorted.begin(), rowSorted.end());
      if (rowSorted == sorted) {
        row = &r;
        break;
      }
    }
    if (row == nullptr) return std::nullopt;
    root.key = row->key;
    root.label = row->label == row->form ? "" : row->label;
  }
  out.groupsUndecided = false;
  return out;
}

std::vector<wubi::SplitResult> SplitBuilder::SplitAll(const std::vector<Job>& jobs, Known* knownOut,
                                                      const Candidates* candidates) const {
  std::vector<wubi::SplitResult> results(jobs.size());
  std::vector<size_t> order(jobs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The stable sort orders by stroke count and keeps job order within a count; `results` stays
  // indexed by the original job position.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return jobs[a].kinds.size() < jobs[b].kinds.size();
  });
  Known own;
  Known& known = knownOut != nullptr ? *knownOut : own;
  // Hand-written splits of components without a code and strokes of their
  // own (⻊, ⺶) are known from the start.
  std::unordered_set<std::string> coded;
  // Characters with both full codes and stroke kinds are split like any other, so their
  // hand-written entries are not seeded below.
  for (const Job& job : jobs) {
    std::string ch;
    AppendUtf8(job.cp, &ch);
    if (!job.fullCodes.empty() && !job.kinds.empty()) coded.insert(std::move(ch));
  }
  for (const auto& [ch, entry] : curated_) {
    if (coded.count(ch) > 0) continue;
    if (std::optional<wubi::KnownSplit> k = wubi::CuratedComponent(entry, splitter_->roots())) {
      known[ch] = std::move(*k);
    }
  }
  // hardware_concurrency may report 0, so at least one thread is used.
  const unsigned threads = std::max(1U, std::thread::hardware_concurrency());
  // One stroke count at a time: parts always have fewer strokes than the
  // character they build, and `known` is only read while a batch runs.
  for (size_t begin = 0; begin < order.size();) {
    size_t end = begin;
    while (end < order.size() && jobs[order[end]].kinds.size() == jobs[order[begin]].kinds.size()) ++end;
    std::atomic<size_t> next{begin};
    auto work = [&] {
      // Threads claim indices from the shared counter; each index is handed out once, and each job
      // writes only its own `results` slot.
      for (size_t k = next++; k < end; k = next++) {
        const Job& job = jobs[order[k]];
        results[order[k]] = Split(job.cp, job.kinds, job.fullCodes, nullptr, &known, candidates);
      }
    };
    std::vector<std::thread> pool;
    // Helper threads start only for batches of more than 64 jobs; the calling thread works too, so
    // a batch of 64 runs on it alone.
    for (unsigned t = 1; t < threads && end - begin > 64; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    // Verified splits join `known` only after the batch ends, so characters of equal stroke count
    // cannot build on each other's splits.
    for (size_t k = begin; k < end; ++k) {
      const wubi::SplitResult& r = results[order[k]];
      if (r.split.status != wubi::SplitStatus::kVerified) continue;
      std::string ch;
      AppendUtf8(jobs[order[k]].cp, &ch);
      known[ch] = {jobs[order[k]].kinds, r.split};
    }
    begin = end;
  }
  return results;
}

}  // namespace zivorna::databuild
