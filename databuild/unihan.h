// Unicode's Unihan database as the data build reads it (Unihan_Readings.txt
// and Unihan_IRGSources.txt of the Debian package unicode-data, which ships
// them compressed with bzip2): the readings, the definition and the total
// stroke count of the characters the build collects.
//
// A Unihan line is "U+4E94<TAB>kMandarin<TAB>wǔ"; '#' lines are comments.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "databuild/collected.h"

namespace zivorna::databuild {

// "U+4E94" -> 0x4E94 (upper-case hex digits, at least four); 0 when malformed.
[[nodiscard]] char32_t ParseUPlus(std::string_view s);

// Readings after the last ':' of each space-separated entry, commas
// separating several readings, each reading once, in order:
// "10048.060:liǎo,le,liào" -> {liǎo, le, liào}.
[[nodiscard]] std::vector<std::string> ReadingsAfterColons(std::string_view value);

// The readings of kHanyuPinlu by falling frequency (stable among equals):
// "xíng(2943) háng(218)" -> {xíng, háng}. A count that is missing or does not
// parse counts as 0.
[[nodiscard]] std::vector<std::string> PinluReadings(std::string_view value);

// Adds what one line of Unihan_Readings says of a character of `chars`:
// kMandarin, kHanyuPinlu, kXHC1983, kTGHZ2013 and kHanyuPinyin readings, and
// the kDefinition (tabs and line breaks made spaces). Lines of other
// characters or fields, comments and malformed lines change nothing.
void AddUnihanReading(std::string_view line, CharTable* chars);

// Adds what one line of Unihan_IRGSources says of a character of `chars`:
// its kTotalStrokes (the first value, which is the count of the simplified,
// mainland form). Other lines change nothing.
void AddUnihanStrokeCount(std::string_view line, CharTable* chars);

// Runs `bzip2 -dc` on the file at `path` and calls `onLine` for each line of
// its output (without the '\n'). False with `*error` set when the file
// cannot be read or bzip2 fails.
[[nodiscard]] bool ReadBzip2Lines(const std::string& path,
                                  const std::function<void(std::string_view)>& onLine,
                                  std::string* error);

}  // namespace zivorna::databuild
