// The character data file from the collected entries (see data_file_writer.h).
#include "databuild/data_file_writer.h"

#include <algorithm>

#include "wubi/code_table.h"

namespace zivorna::databuild {
namespace {

// Skips empty values and duplicates, keeping first-seen order.
void AddUnique(std::vector<std::string>* list, const std::string& value) {
  if (!value.empty() && std::find(list->begin(), list->end(), value) == list->end()) {
    list->push_back(value);
  }
}

// Sets the Wubi 98 codes of `info`, and the Wubi 98 codes of its words that
// the table lists. Without a table, `info` records that there was none.
void AddWubi98(const Wubi98Table* table, content::CharInfo* info) {
  // Leaving codes98 nullopt is what FormatCharLine writes as "-".
  if (table == nullptr) return;
  const auto it = table->chars.find(info->cp);
  info->codes98 =
      it == table->chars.end() ? std::vector<wubi::LeveledCode>() : wubi::ClassifyCodes(it->second);
  // words98 follows the order of info->words, so the 86 words must be filled before this runs.
  for (const auto& [word, code86] : info->words) {
    if (const auto w = table->words.find(word); w != table->words.end()) {
      info->words98.emplace_back(word, w->second);
    }
  }
}

}  // namespace

// Drops characters above U+FFFF and those without a code ClassifyCodes keeps, then sorts so the
// output does not depend on hash-map order.
std::vector<char32_t> CharactersToWrite(const CharTable& chars) {
  std::vector<char32_t> order;
  for (const auto& [cp, c] : chars) {
    if (cp <= 0xFFFF && !wubi::ClassifyCodes(c.codes).empty()) order.push_back(cp);
  }
  std::sort(order.begin(), order.end());
  return order;
}

content::CharInfo MakeCharInfo(char32_t cp, const CollectedChar& c, const std::vector<Word>& words,
                               const std::unordered_map<char32_t, wubi::CharSplit>& splits,
                               const Wubi98Table* wubi98,
                               const std::unordered_map<char32_t, wubi::CharSplit>* splits98) {
  content::CharInfo info;
  info.cp = cp;
  // The order of the lists sets reading priority: kMandarin first, then kHanyuPinlu, kXHC1983,
  // kTGHZ2013.
  for (const auto* list : {&c.mandarin, &c.pinlu, &c.xhc, &c.tghz}) {
    for (const std::string& r : *list) AddUnique(&info.readings, r);
  }
  for (const std::string& r : c.hanyuPinyin) {
    if (std::find(info.readings.begin(), info.readings.end(), r) == info.readings.end()) {
      AddUnique(&info.otherReadings, r);
    }
  }
  // With no modern reading, the historical ones become the readings and otherReadings is left
  // empty.
  if (info.readings.empty()) info.readings.swap(info.otherReadings);
  info.definition = c.definition;
  info.strokeOrder = c.strokeOrder;
  // With no Unihan count and stroke order "hsp", the total is 3.
  info.totalStrokes = c.totalStrokes > 0 ? c.totalStrokes : static_cast<int>(c.strokeOrder.size());
  info.codes86 = wubi::ClassifyCodes(c.codes);
  // Sorts a copy, heaviest first; stable_sort keeps table order among equal weights before the
  // first kWordsPerCharacter are taken.
  std::vector<size_t> heaviest = c.words;
  std::stable_sort(heaviest.begin(), heaviest.end(),
                   [&](size_t a, size_t b) { return words[a].weight > words[b].weight; });
  for (size_t k = 0; k < heaviest.size() && k < kWordsPerCharacter; ++k) {
    info.words.emplace_back(words[heaviest[k]].text, words[heaviest[k]].code);
  }
  if (auto it = splits.find(cp); it != splits.end()) info.split86 = it->second;
  // Runs after the words are set, since the Wubi 98 words are chosen from them.
  AddWubi98(wubi98, &info);
  // Without a Wubi 98 table no 98 split is taken, so split98 stays at its default even if
  // `splits98` has one.
  if (wubi98 != nullptr && splits98 != nullptr) {
    if (auto it = splits98->find(cp); it != splits98->end()) info.split98 = it->second;
  }
  return info;
}

void WriteDataFile(std::ostream& out, const std::vector<char32_t>& order, const CharTable& chars,
                   const std::vector<Word>& words,
                   const std::unordered_map<char32_t, wubi::CharSplit>& splits,
                   const Wubi98Table* wubi98,
                   const std::unordered_map<char32_t, wubi::CharSplit>* splits98) {
  // A character of `order` missing from `chars` is written from this empty entry instead of
  // failing.
  static const CollectedChar kNone;
  out << content::kWubiDataHeader << "\n";
  for (char32_t cp : order) {
    const auto it = chars.find(cp);
    const CollectedChar& c = it == chars.end() ? kNone : it->second;
    out << content::FormatCharLine(MakeCharInfo(cp, c, words, splits, wubi98, splits98)) << "\n";
  }
}

}  // namespace zivorna::databuild
