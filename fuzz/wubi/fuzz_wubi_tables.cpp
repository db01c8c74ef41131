// The readers of the Wubi tables the build and the server take from files:
// a Rime dictionary (also a user's --wubi98 file), the 字根 table, the
// hand-written splits, and the one-line split form of the data file. The
// first byte picks the reader, the rest is its text. Each reader must refuse
// or accept without a fault, and what it accepts must hold the promises of
// its header; a split read back from its own formatting must be the same
// split.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "wubi/code_table.h"
#include "wubi/curated.h"
#include "wubi/roots.h"
#include "wubi/split.h"
#include "fuzz/fuzz_check.h"

namespace wubi = zivorna::wubi;

namespace {

bool IsLetters(std::string_view s) {
  for (char c : s) {
    if (c < 'a' || c > 'y') return false;
  }
  return true;
}

// The real 字根 table, so that hand-written splits can name real roots.
const std::vector<wubi::Root>& Roots() {
  static const std::vector<wubi::Root> roots = [] {
    std::ifstream in(ZV_ROOTS86, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    auto parsed = wubi::ParseRootTable(text.str(), &error);
    if (!parsed) {
      std::fprintf(stderr, "cannot read %s: %s\n", ZV_ROOTS86, error.c_str());
      std::abort();
    }
    return *parsed;
  }();
  return roots;
}

void RimeTable(std::string_view text) {
  // The whole text as one line, then as a table.
  wubi::RimeEntry entry;
  if (wubi::internal::ParseRimeLine(text, &entry)) {
    CHECK(!entry.text.empty() && !entry.code.empty());
    CHECK(entry.text.find('\t') == std::string::npos);
    CHECK(entry.code.find('\t') == std::string::npos);
  }
  std::istringstream in{std::string(text)};
  wubi::ReadRimeTable(in, [](const wubi::RimeEntry& e) {
    CHECK(!e.text.empty() && !e.code.empty());
    CHECK(e.text.find_first_of("\t\n") == std::string::npos);
    CHECK(e.code.find_first_of("\t\n") == std::string::npos);
  });
  std::istringstream again{std::string(text)};
  wubi::CharCodeTable table;
  wubi::WordCodeTable words;
  std::string error;
  if (!wubi::LoadCharCodes(again, &table, &error, &words)) return;
  CHECK(!table.empty());
  for (const auto& [cp, codes] : table) {
    for (const wubi::LeveledCode& c : codes) {
      CHECK(IsLetters(c.code));
      CHECK(c.level >= 1 && c.level <= 4);
      CHECK(c.level == 4 ? c.code.size() == 3 || c.code.size() == 4
                         : c.code.size() == static_cast<size_t>(c.level));
    }
  }
  for (const auto& [word, code] : words) CHECK(wubi::IsWordCode(code));
}

void RootTable(std::string_view text) {
  std::string error;
  const auto roots = wubi::ParseRootTable(text, &error);
  if (!roots) {
    CHECK(!error.empty());
    return;
  }
  for (const wubi::Root& r : *roots) {
    CHECK(r.key >= 'a' && r.key <= 'y');
    (void)wubi::WrapsOthers(r.form);
    for (char kind : r.strokes) CHECK(wubi::StrokeKey(kind) != 0);
  }
}

void CuratedSplits(std::string_view text) {
  const std::vector<wubi::Root>& roots = Roots();
  std::string error;
  const auto curated = wubi::ParseCuratedSplits(text, roots, &error);
  if (!curated) {
    CHECK(!error.empty());
    return;
  }
  for (const auto& [ch, entry] : *curated) {
    CHECK(entry.size() >= 2);
    int top = 0;
    for (const wubi::CuratedRoot& r : entry) {
      for (int s : r.strokes) top = std::max(top, s);
    }
    (void)wubi::CuratedComponent(entry, roots);
    // Strokes of every kind in turn, as many as the entry names, then one
    // fewer: a stroke beyond the character's must be refused.
    std::string kinds;
    for (int i = 0; i <= top && i < 200; ++i) kinds += "hspnz"[i % 5];
    if (const auto split = wubi::CuratedSplit(entry, kinds, roots)) {
      for (const wubi::SplitRoot& r : split->roots) {
        for (int s : r.strokeGroup) CHECK(s >= 0 && static_cast<size_t>(s) < kinds.size());
      }
    }
    if (top < 200) {
      kinds.pop_back();
      CHECK(!wubi::CuratedSplit(entry, kinds, roots).has_value());
    }
  }
}

void SplitRoundTrip(std::string_view text) {
  const auto split = wubi::ParseSplit(text);
  if (!split) return;
  const std::string formatted = wubi::FormatSplit(*split);
  const auto again = wubi::ParseSplit(formatted);
  CHECK(again.has_value());
  CHECK(*again == *split);
  CHECK(wubi::FormatSplit(*again) == formatted);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zivorna::fuzzing::ByFirstByte(data, size, {RimeTable, RootTable, CuratedSplits, SplitRoundTrip});
  return 0;
}
