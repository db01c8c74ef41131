/*
 * Converts between CharInfo records and the twelve-column TAB-separated lines of the character
 * data file, and loads that file. FromText keeps the whole text in memory, indexes each line by
 * the code point in its first column and records file order; Find parses a line only when it is
 * asked for. A line whose later columns are malformed is therefore still indexed at load, and only
 * shows up as nullopt from Find. Load reads the file's bytes and hands them to FromText, prefixing
 * any error with the path. FormatCharLine and ParseCharLine handle the columns in the same order.
 */
#include "content/wubi_data.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/data_files.h"
#include "wubi/fields.h"

#ifndef ZV_SERVER_DATA_NAME
#define ZV_SERVER_DATA_NAME "wubi_data.tsv"
#endif

namespace zivorna::content {

namespace {

std::vector<std::string_view> Split(std::string_view s, char sep) { return wubi::SplitFields(s, sep); }

// Drops empty pieces, so runs of spaces or an empty column add no empty word.
std::vector<std::string> Words(std::string_view s) {
  std::vector<std::string> out;
  for (std::string_view w : Split(s, ' ')) {
    if (!w.empty()) out.emplace_back(w);
  }
  return out;
}

// Separates items by single spaces; the separator is added only once the output is non-empty.
template <class T>
std::string Join(const std::vector<T>& items, auto&& format) {
  std::string out;
  for (const T& item : items) {
    if (!out.empty()) out += ' ';
    out += format(item);
  }
  return out;
}

// {"gghg", 4}, {"gg", 2} becomes "gghg:4 gg:2", the form ParseCodes reads back.
std::string FormatCodes(const std::vector<LeveledCode>& codes) {
  return Join(codes, [](const LeveledCode& c) { return c.code + ':' + std::to_string(c.level); });
}

std::string FormatWords(const std::vector<std::pair<std::string, std::string>>& words) {
  return Join(words, [](const std::pair<std::string, std::string>& w) {
    return w.first + ':' + w.second;
  });
}

// "gghg:4 gg:2" -> codes; false on an item without a level of 1 to 4.
bool ParseCodes(std::string_view column, std::vector<LeveledCode>* codes) {
  // Items appended before a failing item stay in `codes`; the callers then drop the whole record.
  for (const std::string& item : Words(column)) {
    const size_t colon = item.find(':');
    if (colon == std::string::npos) return false;
    LeveledCode code{item.substr(0, colon), 0};
    // A level that is not a number leaves 0 and fails the range check; "gg:12" fails as 12 > 4.
    std::from_chars(item.data() + colon + 1, item.data() + item.size(), code.level);
    if (code.level < 1 || code.level > 4) return false;
    codes->push_back(std::move(code));
  }
  return true;
}

// "五月:ggee 一五一十:ggfg" -> words; false on an item without a colon.
bool ParseWords(std::string_view column, std::vector<std::pair<std::string, std::string>>* words) {
  for (const std::string& item : Words(column)) {
    // The last colon splits the item, so a colon inside the word stays with the word.
    const size_t colon = item.rfind(':');
    if (colon == std::string::npos) return false;
    words->emplace_back(item.substr(0, colon), item.substr(colon + 1));
  }
  return true;
}

// The Wubi 98 columns, after the Wubi 86 ones.
void AppendWubi98Columns(const CharInfo& info, std::string* line) {
  *line += '\t' + (info.codes98 ? FormatCodes(*info.codes98) : std::string("-"));
  *line += '\t' + FormatWords(info.words98);
  *line += '\t' + wubi::FormatSplit(info.split98);
}

// "-" leaves codes98 nullopt (no Wubi 98 table), while an empty column emplaces an empty vector
// (the table lacks the character), keeping the two cases apart.
bool ParseWubi98Columns(std::string_view codes, std::string_view words, std::string_view split,
                        CharInfo* info) {
  if (codes != "-") {
    info->codes98.emplace();
    if (!ParseCodes(codes, &*info->codes98)) return false;
  }
  std::optional<wubi::CharSplit> split98 = wubi::ParseSplit(split);
  if (!split98) return false;
  info->split98 = std::move(*split98);
  return ParseWords(words, &info->words98);
}

}  // namespace

// Writes columns in the order ParseCharLine reads cols[0] to cols[11].
std::string FormatCharLine(const CharInfo& info) {
  std::string line;
  AppendUtf8(info.cp, &line);
  auto same = [](const std::string& s) { return s; };
  line += '\t' + Join(info.readings, same);
  line += '\t' + Join(info.otherReadings, same);
  line += '\t' + info.definition;
  line += '\t' + std::to_string(info.totalStrokes);
  line += '\t' + info.strokeOrder;
  line += '\t' + FormatCodes(info.codes86);
  line += '\t' + FormatWords(info.words);
  line += '\t' + wubi::FormatSplit(info.split86);
  AppendWubi98Columns(info, &line);
  return line;
}

std::optional<CharInfo> ParseCharLine(std::string_view line) {
  const std::vector<std::string_view> cols = Split(line, '\t');
  // Any other column count rejects the line, so a TAB inside a field makes it unreadable.
  if (cols.size() != 12) return std::nullopt;
  CharInfo info;
  info.cp = SingleCodePoint(cols[0]);
  // A zero code point means the first column was not accepted as one character.
  if (info.cp == 0) return std::nullopt;
  info.readings = Words(cols[1]);
  info.otherReadings = Words(cols[2]);
  info.definition = std::string(cols[3]);
  // A stroke count that does not parse leaves 0 without rejecting the line.
  std::from_chars(cols[4].data(), cols[4].data() + cols[4].size(), info.totalStrokes);
  info.strokeOrder = std::string(cols[5]);
  if (!ParseCodes(cols[6], &info.codes86) || !ParseWords(cols[7], &info.words)) {
    return std::nullopt;
  }
  std::optional<wubi::CharSplit> split = wubi::ParseSplit(cols[8]);
  if (!split) return std::nullopt;
  info.split86 = std::move(*split);
  if (!ParseWubi98Columns(cols[9], cols[10], cols[11], &info)) return std::nullopt;
  return info;
}

std::unique_ptr<WubiData> WubiData::Load(const std::string& path, std::string* error) {
  // Binary mode keeps the bytes as written, so the line offsets match the file.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error != nullptr) *error = "cannot read the character data " + path;
    return nullptr;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  std::unique_ptr<WubiData> data = FromText(std::move(buffer).str(), error);
  // For example "wubi_data.tsv: no characters in the character data".
  if (!data && error != nullptr) *error = path + ": " + *error;
  return data;
}

std::unique_ptr<WubiData> WubiData::FromText(std::string text, std::string* error) {
  auto data = std::unique_ptr<WubiData>(new WubiData());
  // The text is moved into the object before any view is taken, so the stored offsets index into
  // text_ and stay valid as long as text_ is unchanged.
  data->text_ = std::move(text);
  const std::string_view all = data->text_;
  size_t pos = 0;
  bool first = true;
  while (pos < all.size()) {
    size_t end = all.find('\n', pos);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view line = all.substr(pos, end - pos);
    if (first) {
      // The first line must equal the header exactly; a line ending in "\r\n" keeps its "\r" and
      // fails here.
      if (line != kWubiDataHeader) {
        if (error != nullptr) *error = "not a character data file (wrong header line)";
        return nullptr;
      }
      first = false;
    } else if (!line.empty()) {
      const size_t tab = line.find('\t');
      // A line without a TAB passes an empty key; only a non-zero code point is indexed.
      const char32_t cp = SingleCodePoint(line.substr(0, tab == std::string_view::npos ? 0 : tab));
      // For a repeated character the first line wins, and order_ lists it once.
      if (cp != 0 && data->index_.emplace(cp, std::make_pair(pos, line.size())).second) {
        data->order_.push_back(cp);
      }
    }
    // After a last line without '\n', pos moves past the end and the loop stops.
    pos = end + 1;
  }
  if (data->index_.empty()) {
    if (error != nullptr) *error = "no characters in the character data";
    return nullptr;
  }
  // Only the first character's line decides; if it does not parse, HasWubi98 is false.
  const std::optional<CharInfo> head = data->Find(data->order_.front());
  data->hasWubi98_ = head && head->codes98.has_value();
  return data;
}

// Parses again on every call; nullopt both for an unknown character and for a malformed line.
std::optional<CharInfo> WubiData::Find(char32_t cp) const {
  const auto it = index_.find(cp);
  if (it == index_.end()) return std::nullopt;
  return ParseCharLine(std::string_view(text_).substr(it->second.first, it->second.second));
}

std::string DefaultDataPath() { return platform::DataFilePath(ZV_SERVER_DATA_NAME); }

}  // namespace zivorna::content
