/*
 * Reads Rime dictionary lines into entries and builds the per-character and per-word code tables
 * from them. LoadCharCodes drives ReadRimeTable, which passes each line outside the YAML header to
 * ParseRimeLine. Single-character entries are gathered by code point and then given levels by
 * ClassifyCodes. Multi-character entries keep only their heaviest word code.
 */
#include "wubi/code_table.h"

#include <algorithm>
#include <charconv>

#include "wubi/fields.h"

namespace zivorna::wubi {

namespace internal {

bool ParseRimeLine(std::string_view line, RimeEntry* entry) {
  if (line.empty() || line.front() == '#') return false;
  const size_t tab1 = line.find('\t');
  // A tab at position 0 means the text is empty; no tab at all means there is no code column.
  if (tab1 == std::string_view::npos || tab1 == 0) return false;
  const size_t tab2 = line.find('\t', tab1 + 1);
  // The code runs up to the second tab, or to the end of the line when there is no weight column.
  const std::string_view code = line.substr(tab1 + 1, tab2 == std::string_view::npos
                                                          ? std::string_view::npos
                                                          : tab2 - tab1 - 1);
  if (code.empty()) return false;
  entry->text.assign(line.substr(0, tab1));
  entry->code.assign(code);
  // The weight is reset because ReadRimeTable reuses one entry for every line.
  entry->weight = 0;
  if (tab2 != std::string_view::npos) {
    std::string_view w = line.substr(tab2 + 1);
    // Only the third column is read; any later columns are cut off here.
    w = w.substr(0, w.find('\t'));
    double value = 0;
    const auto [ptr, ec] = std::from_chars(w.data(), w.data() + w.size(), value);
    // A percentage weight ("50%") keeps its number; anything unreadable is 0.
    if (ec == std::errc() && ptr != w.data()) entry->weight = value;
  }
  return true;
}

}  // namespace internal

namespace {

bool IsCodeLetters(std::string_view code) {
  return !code.empty() && std::all_of(code.begin(), code.end(), [](char c) {
    return c >= 'a' && c <= 'y';
  });
}

}  // namespace

std::vector<LeveledCode> ClassifyCodes(const std::vector<std::pair<std::string, double>>& codes) {
  // Heaviest first; a stable sort keeps the table's order among equals.
  std::vector<std::pair<std::string, double>> usable;
  for (const auto& c : codes) {
    // Codes containing z, or longer than four letters, are dropped before sorting.
    if (IsCodeLetters(c.first) && c.first.size() <= 4) usable.push_back(c);
  }
  std::stable_sort(usable.begin(), usable.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  size_t longest = 0;
  for (const auto& c : usable) longest = std::max(longest, c.first.size());
  // Codes {"g","gg"} give longest 2 and fullLength 0, so no code gets level 4 and both stay simple
  // codes.
  const size_t fullLength = longest >= 3 ? longest : 0;

  std::vector<LeveledCode> out;
  auto add = [&out](const std::string& code, int level) {
    const bool seen = std::any_of(out.begin(), out.end(),
                                  [&](const LeveledCode& c) { return c.code == code; });
    // The first level given to a code wins: a code already added as the full code is not added
    // again as a simple code.
    if (!seen) out.push_back({code, level});
  };
  for (const auto& c : usable) {
    if (c.first.size() == fullLength) add(c.first, 4);
  }
  for (size_t level = 1; level <= 3; ++level) {
    for (const auto& c : usable) {
      // When fullLength is 3, the three-letter codes were already added as level 4, so they are
      // skipped here.
      if (c.first.size() == level && level != fullLength) add(c.first, static_cast<int>(level));
    }
  }
  return out;
}

bool IsWordCode(std::string_view code) { return code.size() <= 4 && IsCodeLetters(code); }

bool LoadCharCodes(std::istream& in, CharCodeTable* table, std::string* error,
                   WordCodeTable* words) {
  std::unordered_map<char32_t, std::vector<std::pair<std::string, double>>> raw;
  if (words != nullptr) words->clear();
  std::unordered_map<std::string, double> wordWeights;
  std::u32string cps;
  ReadRimeTable(in, [&](const RimeEntry& e) {
    const char32_t cp = zivorna::SingleCodePoint(e.text);
    if (cp != 0) {
      raw[cp].emplace_back(e.code, e.weight);
    } else if (words != nullptr && IsWordCode(e.code) && zivorna::DecodeUtf8(e.text, &cps) &&
               cps.size() > 1) {
      const auto [it, added] = wordWeights.emplace(e.text, e.weight);
      // Only a strictly heavier weight replaces the stored code, so among equal weights the first
      // entry in file order is kept.
      if (added || e.weight > it->second) {
        it->second = e.weight;
        (*words)[e.text] = e.code;
      }
    }
  });
  table->clear();
  for (const auto& [cp, codes] : raw) {
    std::vector<LeveledCode> sorted = ClassifyCodes(codes);
    // A character whose codes were all dropped is left out, so a table holding only such codes
    // fails below.
    if (!sorted.empty()) table->emplace(cp, std::move(sorted));
  }
  if (table->empty()) {
    if (error != nullptr) *error = "no character entries in the table";
    return false;
  }
  return true;
}

}  // namespace zivorna::wubi
