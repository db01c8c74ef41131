// The data build's split step and its report (see split_step.h).
#include "databuild/split_step.h"

#include <array>
#include <map>
#include <memory>
#include <sstream>

#include <iconv.h>

#include "databuild/split_builder.h"
#include "text/utf8.h"
#include "wubi/code_table.h"

namespace zivorna::databuild {
namespace {

// True when `cp` is one of the 6,763 characters of GB 2312.
bool InGb2312(char32_t cp) {
  // The conversion descriptor is opened on the first call and kept; if it cannot be opened, every
  // character counts as outside GB 2312.
  static iconv_t cd = iconv_open("GB2312", "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // The code point as four little-endian bytes: U+4E2D becomes {0x2D, 0x4E, 0x00, 0x00}; the top
  // byte is zero for every code point up to U+10FFFF.
  std::array<char, 4> in{static_cast<char>(cp & 0xFF), static_cast<char>((cp >> 8) & 0xFF),
                         static_cast<char>((cp >> 16) & 0xFF), 0};
  std::array<char, 8> out{};
  char* inPtr = in.data();
  char* outPtr = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  // Resets the shared descriptor's shift state before each conversion.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  const size_t written = out.size() - outLeft;
  // True only for exactly two output bytes whose first is at least 0xB0; a failed conversion or a
  // one-byte result gives false.
  return done != static_cast<size_t>(-1) && written == 2 &&
         static_cast<unsigned char>(out[0]) >= 0xB0;
}

// These names are the keys of the report's tally; a value outside the listed ones prints as "?".
const char* UnresolvedName(wubi::Unresolved why) {
  switch (why) {
    case wubi::Unresolved::kNone:
      return "verified";
    case wubi::Unresolved::kNoStrokes:
      return "no-strokes";
    case wubi::Unresolved::kTooManyStrokes:
      return "too-many-strokes";
    case wubi::Unresolved::kNoSplit:
      return "no-split";
    case wubi::Unresolved::kAmbiguous:
      return "ambiguous";
    case wubi::Unresolved::kSearchLimit:
      return "search-limit";
    case wubi::Unresolved::kUnprovenMiddle:
      return "unproven-middle";
  }
  return "?";
}

std::string Utf8(char32_t cp) {
  std::string ch;
  AppendUtf8(cp, &ch);
  return ch;
}

// Unknown code points get a shared empty entry, so callers read empty stroke kinds and codes
// instead of failing; the reference stays valid because the entry is static.
const CollectedChar& EntryOf(const CharTable& chars, char32_t cp) {
  static const CollectedChar kNone;
  const auto it = chars.find(cp);
  return it == chars.end() ? kNone : it->second;
}

// Keeps only the codes ClassifyCodes puts at level 4, in its order.
std::vector<std::string> FullCodes(const std::vector<std::pair<std::string, double>>& codes) {
  std::vector<std::string> full;
  for (const wubi::LeveledCode& code : wubi::ClassifyCodes(codes)) {
    if (code.level == 4) full.push_back(code.code);
  }
  return full;
}

// The builder, the jobs of `order` and their results; `known` receives
// every verified split.
struct SplitRun {
  std::unique_ptr<SplitBuilder> builder;
  std::vector<SplitBuilder::Job> jobs;
  std::vector<wubi::SplitResult> results;
  // Filled by SplitAll with every verified split, for ExplainSplits to compose from.
  SplitBuilder::Known known;
};

// The builder of `edition`, for the characters `chars` lists.
std::unique_ptr<SplitBuilder> MakeBuilder(const SplitSources& sources, wubi::Edition edition,
                                          const CharTable& chars, std::string* error) {
  // The stroke-kind lookup holds `chars` by reference.
  return SplitBuilder::Make(
      sources.roots, edition, sources.outlines, sources.decomp, sources.curated,
      [&chars](char32_t cp) { return EntryOf(chars, cp).strokeOrder; }, error);
}

bool RunSplits(const SplitSources& sources, const std::vector<char32_t>& order,
               const CharTable& chars, SplitRun* run, std::string* error) {
  run->builder = MakeBuilder(sources, wubi::Edition::kWubi86, chars, error);
  if (!run->builder) return false;
  // Jobs follow `order`, and the Wubi 86 run offers no other edition's splits as candidates.
  for (char32_t cp : order) {
    const CollectedChar& c = EntryOf(chars, cp);
    run->jobs.push_back({cp, c.strokeOrder, FullCodes(c.codes)});
  }
  run->results = run->builder->SplitAll(run->jobs, &run->known);
  return true;
}

// The outcome of a run: its verified splits and its report.
SplitOutcome Tally(const SplitRun& run) {
  SplitOutcome outcome;
  // The map sorts reasons by name, so the count rows print alphabetically, with "verified" among
  // them.
  std::map<std::string, std::array<size_t, 2>> tally;  // reason -> {GB2312, other}
  std::ostringstream details;
  std::ostringstream differs;  // verified splits unlike the search's
  for (size_t i = 0; i < run.jobs.size(); ++i) {
    const SplitBuilder::Job& job = run.jobs[i];
    const wubi::SplitResult& r = run.results[i];
    const bool gb = InGb2312(job.cp);
    ++tally[UnresolvedName(r.why)][gb ? 0 : 1];
    if (r.why == wubi::Unresolved::kNone) {
      outcome.splits[job.cp] = r.split;
      // A verified split that differs from the search's also goes to the report's last section.
      if (r.searchSplit) {
        differs << Utf8(job.cp) << '\t' << wubi::FormatSplit(r.split)
                << "\tsearch: " << wubi::FormatSplit(*r.searchSplit) << '\n';
      }
    } else if (gb) {
      details << Utf8(job.cp) << '\t' << UnresolvedName(r.why) << '\t' << job.kinds;
      for (const std::string& c : job.fullCodes) details << '\t' << c;
      details << '\n';
    }
  }
  std::ostringstream report;
  report << "# outcome\tGB2312\tother\n";
  for (const auto& [name, counts] : tally) {
    report << name << '\t' << counts[0] << '\t' << counts[1] << '\n';
  }
  report << "# unresolved GB2312 characters: char, reason, strokes, full codes\n" << details.str();
  report << "# verified splits from the parts where the search found another: char, split, "
            "search's split\n"
         << differs.str();
  outcome.report = report.str();
  return outcome;
}

}  // namespace

std::optional<SplitOutcome> ComputeSplits(const SplitSources& sources,
                                          const std::vector<char32_t>& order,
                                          const CharTable& chars, std::string* error) {
  SplitRun run;
  if (!RunSplits(sources, order, chars, &run, error)) return std::nullopt;
  return Tally(run);
}

std::optional<SplitOutcome> ComputeSplits98(
    const SplitSources& sources, const std::vector<char32_t>& order, const CharTable& chars,
    const Wubi98Table& wubi98, const std::unordered_map<char32_t, wubi::CharSplit>& splits86,
    std::string* error) {
  SplitRun run;
  run.builder = MakeBuilder(sources, wubi::Edition::kWubi98, chars, error);
  if (!run.builder) return std::nullopt;
  std::array<size_t, 2> uncoded{0, 0};  // GB2312, other
  for (char32_t cp : order) {
    const auto codes = wubi98.chars.find(cp);
    std::vector<std::string> full;
    if (codes != wubi98.chars.end()) full = FullCodes(codes->second);
    // Characters the 98 table lacks, or whose 98 codes include no full code, get no job and appear
    // only in the no-98-code count.
    if (full.empty()) {
      ++uncoded[InGb2312(cp) ? 0 : 1];
      continue;
    }
    run.jobs.push_back({cp, EntryOf(chars, cp).strokeOrder, std::move(full)});
  }
  // The Wubi 86 splits are offered as candidates for translation onto the 98 码元.
  run.results = run.builder->SplitAll(run.jobs, &run.known, &splits86);
  SplitOutcome outcome = Tally(run);
  // Under the head line of the counts.
  outcome.report.insert(
      outcome.report.find('\n') + 1,
      "no-98-code\t" + std::to_string(uncoded[0]) + "\t" + std::to_string(uncoded[1]) + "\n");
  return outcome;
}

std::optional<std::string> ExplainSplits(const SplitSources& sources,
                                         const std::vector<char32_t>& order, const CharTable& chars,
                                         const std::u32string& which, std::string* error) {
  SplitRun run;
  // The full Wubi 86 run comes first so that `known` holds every verified split; each asked
  // character is then split again with a trace, able to build on splits of any stroke count but
  // without candidates.
  if (!RunSplits(sources, order, chars, &run, error)) return std::nullopt;
  std::ostringstream out;
  for (char32_t cp : which) {
    // A character absent from the table is traced with empty stroke kinds and codes.
    const CollectedChar& c = EntryOf(chars, cp);
    std::vector<std::string> trace;
    const wubi::SplitResult r =
        run.builder->Split(cp, c.strokeOrder, FullCodes(c.codes), &trace, &run.known);
    out << Utf8(cp) << " " << c.strokeOrder << " -> " << UnresolvedName(r.why) << " "
        << wubi::FormatSplit(r.split) << "\n";
    for (const std::string& t : trace) out << "    " << t << "\n";
  }
  return out.str();
}

}  // namespace zivorna::databuild
