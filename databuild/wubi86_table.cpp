// Rime's Wubi 86 dictionary: character codes and words (see wubi86_table.h).
#include "databuild/wubi86_table.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "text/utf8.h"
#include "wubi/code_table.h"

namespace zivorna::databuild {
namespace {

bool IsHan(char32_t cp) {
  return (cp >= 0x3400 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || cp >= 0x20000;
}

}  // namespace

std::vector<Word> ReadWubi86Table(std::istream& in, CharTable* chars) {
  std::vector<Word> words;
  std::unordered_map<std::string, size_t> wordIndex;
  std::u32string cps;
  wubi::ReadRimeTable(in, [&](const wubi::RimeEntry& e) {
    if (!DecodeUtf8(e.text, &cps) || cps.empty()) return;
    if (cps.size() == 1) {
      (*chars)[cps[0]].codes.emplace_back(e.code, e.weight);
      return;
    }
    if (e.code.empty() || e.code[0] == 'z' || !std::all_of(cps.begin(), cps.end(), IsHan)) {
      return;
    }
    auto [it, added] = wordIndex.emplace(e.text, words.size());
    if (added) {
      words.push_back({e.text, e.code, e.weight});
    } else if (e.weight > words[it->second].weight) {
      words[it->second].code = e.code;
      words[it->second].weight = e.weight;
    }
  });
  // Linked once the whole table is read, so that a word listed before its
  // characters is still listed under them.
  for (size_t w = 0; w < words.size(); ++w) {
    if (!DecodeUtf8(words[w].text, &cps)) continue;
    std::sort(cps.begin(), cps.end());
    cps.erase(std::unique(cps.begin(), cps.end()), cps.end());
    for (char32_t cp : cps) {
      auto it = chars->find(cp);
      if (it != chars->end()) it->second.words.push_back(w);
    }
  }
  return words;
}

}  // namespace zivorna::databuild
