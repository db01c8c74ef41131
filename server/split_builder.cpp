/*
 * Builds a Wubi splitter from a root table file, optional decomposition data and per-character
 * outlines read from a directory, then splits characters one at a time or in parallel. Make must
 * succeed before Split or SplitAll are used. Split reloads the character's outline on each call
 * and hands it, the stroke kinds and the decomposition parts to the splitter.
 */
#include "server/split_builder.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/hanzi_writer_data.h"
#include "server/wubi_tables.h"

namespace zivorna::server {

std::unique_ptr<SplitBuilder> SplitBuilder::Make(const std::string& rootsPath,
                                                 const std::string& outlineDir,
                                                 const std::string& decompPath,
                                                 std::function<std::string(char32_t)> kindsOf,
                                                 std::string* error) {
  // The whole root table is read into memory as binary text before parsing.
  std::ifstream in(rootsPath, std::ios::binary);
  if (!in) {
    if (error != nullptr) *error = "cannot read the root table " + rootsPath;
    return nullptr;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string why;
  std::optional<std::vector<wubi::Root>> roots = wubi::ParseRootTable(text.str(), &why);
  if (!roots) {
    if (error != nullptr) *error = rootsPath + ": " + why;
    return nullptr;
  }
  auto builder = std::unique_ptr<SplitBuilder>(new SplitBuilder(outlineDir));
  // An empty decompPath skips decomposition data and leaves decompositions_ as constructed.
  if (!decompPath.empty()) {
    std::ifstream decomp(decompPath, std::ios::binary);
    if (!decomp) {
      if (error != nullptr) *error = "cannot read the decomposition data " + decompPath;
      return nullptr;
    }
    std::ostringstream all;
    all << decomp.rdbuf();
    builder->decompositions_ = wubi::Decompositions::Parse(all.str());
  }
  builder->splitter_ = wubi::Splitter::Make(
      std::move(*roots),
      [&](char32_t cp) -> std::optional<wubi::Splitter::ShapeSource> {
        std::optional<wubi::CharOutline> outline = LoadHanziWriterChar(outlineDir, cp);
        // A character whose outline cannot be loaded gives the splitter no shape source.
        if (!outline) return std::nullopt;
        return wubi::Splitter::ShapeSource{std::move(*outline), kindsOf(cp)};
      },
      &why);
  if (!builder->splitter_) {
    if (error != nullptr) *error = rootsPath + ": " + why;
    return nullptr;
  }
  return builder;
}

wubi::SplitResult SplitBuilder::Split(char32_t cp, const std::string& kinds,
                                      const std::vector<std::string>& fullCodes,
                                      std::vector<std::string>* trace) const {
  const std::optional<wubi::CharOutline> outline = LoadHanziWriterChar(outlineDir_, cp);
  std::string ch;
  AppendUtf8(cp, &ch);
  const std::unordered_set<std::string> parts = decompositions_.PartsOf(ch);
  // strokes points at the local outline and parts, so it must not outlive this call.
  wubi::CharStrokes strokes{kinds, outline ? &*outline : nullptr, &parts};
  return splitter_->Split(cp, strokes, fullCodes, trace);
}

std::vector<wubi::SplitResult> SplitBuilder::SplitAll(const std::vector<Job>& jobs) const {
  std::vector<wubi::SplitResult> results(jobs.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    // Each thread claims the next unclaimed index from the shared counter, so every result slot is
    // written by exactly one thread. With 3 jobs and 2 threads, indices 0, 1 and 2 go to whichever
    // thread asks first.
    for (size_t i = next++; i < jobs.size(); i = next++) {
      results[i] = Split(jobs[i].cp, jobs[i].kinds, jobs[i].fullCodes);
    }
  };
  // hardware_concurrency may return 0, so max keeps at least one thread. The calling thread also
  // works and counts as one of them.
  const unsigned threads = std::max(1U, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  return results;
}

}  // namespace zivorna::server
