// The last step of the data build: what was collected of each character
// becomes its line of the character data file (content/wubi_data.h).
#pragma once

#include <ostream>
#include <unordered_map>
#include <vector>

#include "content/wubi_data.h"
#include "databuild/collected.h"
#include "databuild/table_dump.h"
#include "wubi/split.h"

namespace zivorna::databuild {

// How many words the file lists under a character: its heaviest.
inline constexpr size_t kWordsPerCharacter = 6;

// The characters the data file lists: those of the Basic Multilingual Plane
// with at least one usable Wubi 86 code (wubi::ClassifyCodes), by code point.
[[nodiscard]] std::vector<char32_t> CharactersToWrite(const CharTable& chars);

// One character's data from all that was collected of it:
// - readings in use today (kMandarin, then kHanyuPinlu, kXHC1983, kTGHZ2013),
//   each once; readings only the historical dictionary (kHanyuPinyin) has
//   are kept apart, and are the readings when there are no others;
// - the total stroke count from Unihan, else the length of the stroke order;
// - the heaviest kWordsPerCharacter words (table order among equals);
// - its verified split from `splits`, if any;
// - with `wubi98`, its Wubi 98 codes (none when the table lacks it) and the
//   Wubi 98 codes of those of its words that the table lists, and its
//   verified 98 split from `splits98` (if given); without, a record that
//   there was no Wubi 98 table.
[[nodiscard]] content::CharInfo MakeCharInfo(
    char32_t cp, const CollectedChar& c, const std::vector<Word>& words,
    const std::unordered_map<char32_t, wubi::CharSplit>& splits, const Wubi98Table* wubi98,
    const std::unordered_map<char32_t, wubi::CharSplit>* splits98 = nullptr);

// Writes the data file's header line, then one line per character of `order`
// (each in `chars`).
void WriteDataFile(std::ostream& out, const std::vector<char32_t>& order, const CharTable& chars,
                   const std::vector<Word>& words,
                   const std::unordered_map<char32_t, wubi::CharSplit>& splits,
                   const Wubi98Table* wubi98,
                   const std::unordered_map<char32_t, wubi::CharSplit>* splits98 = nullptr);

}  // namespace zivorna::databuild
