// Unihan readings, definitions and stroke counts (see unihan.h).
#include "databuild/unihan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace zivorna::databuild {
namespace {

// Runs of spaces give no empty pieces: "a  b " gives {a, b}.
std::vector<std::string> SplitSpaces(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    const size_t j = s.find(' ', i);
    const size_t end = j == std::string_view::npos ? s.size() : j;
    if (end > i) out.emplace_back(s.substr(i, end - i));
    i = end;
  }
  return out;
}

// Empty values are dropped and the first occurrence keeps its place; the search is linear, which
// suits the few readings of a character.
void AddUnique(std::vector<std::string>* list, const std::string& value) {
  if (!value.empty() && std::find(list->begin(), list->end(), value) == list->end()) {
    list->push_back(value);
  }
}

// Same length out as in; the breaks become spaces so the definition stays on one line of the
// tab-separated output.
std::string Sanitize(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

// A Unihan line "U+XXXX<TAB>field<TAB>value" of a character in `chars`: that
// character's entry, the field and the value; a null entry otherwise.
struct UnihanLine {
  CollectedChar* c = nullptr;
  std::string_view field;
  std::string_view value;
};

// At least two tabs are needed; the value is everything after the second, later tabs included.
UnihanLine ParseUnihanLine(std::string_view line, CharTable* chars) {
  if (line.empty() || line[0] == '#') return {};
  const size_t t1 = line.find('\t');
  const size_t t2 = t1 == std::string_view::npos ? t1 : line.find('\t', t1 + 1);
  if (t2 == std::string_view::npos) return {};
  auto it = chars->find(ParseUPlus(line.substr(0, t1)));
  if (it == chars->end()) return {};
  return {&it->second, line.substr(t1 + 1, t2 - t1 - 1), line.substr(t2 + 1)};
}

}  // namespace

// Each digit shifts the code point by four bits: "U+4E94" goes 0x4, 0x4E, 0x4E9, 0x4E94.
// Lower-case digits return 0, and the size check demands at least four digits.
char32_t ParseUPlus(std::string_view s) {
  if (s.size() < 6 || s.substr(0, 2) != "U+") return 0;
  char32_t cp = 0;
  for (char c : s.substr(2)) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (v < 0) return 0;
    cp = cp * 16 + static_cast<char32_t>(v);
  }
  return cp;
}

std::vector<std::string> ReadingsAfterColons(std::string_view value) {
  std::vector<std::string> out;
  for (const std::string& entry : SplitSpaces(value)) {
    // The last colon, so a key holding colons still leaves only the readings; an entry with no
    // colon is taken whole.
    const size_t colon = entry.rfind(':');
    std::string_view readings = colon == std::string::npos
                                    ? std::string_view(entry)
                                    : std::string_view(entry).substr(colon + 1);
    size_t i = 0;
    // Up to and including the end, so the piece after the last comma is read; a trailing comma
    // yields an empty piece, which AddUnique drops.
    while (i <= readings.size()) {
      const size_t comma = readings.find(',', i);
      const size_t end = comma == std::string_view::npos ? readings.size() : comma;
      AddUnique(&out, std::string(readings.substr(i, end - i)));
      i = end + 1;
    }
  }
  return out;
}

std::vector<std::string> PinluReadings(std::string_view value) {
  std::vector<std::pair<long, std::string>> counted;
  for (const std::string& entry : SplitSpaces(value)) {
    // The reading is the text before '('; atol reads the digits up to ')' and gives 0 when none
    // follow.
    const size_t open = entry.find('(');
    const std::string reading = entry.substr(0, open);
    const long count = open == std::string::npos ? 0 : std::atol(entry.c_str() + open + 1);
    counted.emplace_back(count, reading);
  }
  // Stable, so equal counts keep their order; AddUnique afterwards keeps a repeated reading at its
  // highest-count place.
  std::stable_sort(counted.begin(), counted.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> out;
  for (const auto& c : counted) AddUnique(&out, c.second);
  return out;
}

void AddUnihanReading(std::string_view line, CharTable* chars) {
  const UnihanLine u = ParseUnihanLine(line, chars);
  if (u.c == nullptr) return;
  CollectedChar& c = *u.c;
  if (u.field == "kMandarin") {
    // kMandarin accumulates across lines; the other fields replace what an earlier line of the
    // same field gave.
    for (const std::string& r : SplitSpaces(u.value)) AddUnique(&c.mandarin, r);
  } else if (u.field == "kHanyuPinlu") {
    c.pinlu = PinluReadings(u.value);
  } else if (u.field == "kXHC1983") {
    c.xhc = ReadingsAfterColons(u.value);
  } else if (u.field == "kTGHZ2013") {
    c.tghz = ReadingsAfterColons(u.value);
  } else if (u.field == "kHanyuPinyin") {
    c.hanyuPinyin = ReadingsAfterColons(u.value);
  } else if (u.field == "kDefinition") {
    c.definition = Sanitize(u.value);
  }
}

void AddUnihanStrokeCount(std::string_view line, CharTable* chars) {
  const UnihanLine u = ParseUnihanLine(line, chars);
  if (u.c != nullptr && u.field == "kTotalStrokes") {
    // atoi stops at the first non-digit, so "7 8" gives 7, and a value with no leading digits
    // gives 0.
    u.c->totalStrokes = std::atoi(std::string(u.value).c_str());
  }
}

bool ReadBzip2Lines(const std::string& path, const std::function<void(std::string_view)>& onLine,
                    std::string* error) {
  // Opened only to report an unreadable file with its package name, before bzip2 would fail inside
  // the pipe.
  std::ifstream probe(path, std::ios::binary);
  if (!probe) {
    *error = "cannot read " + path + " (Debian package unicode-data)";
    return false;
  }
  // The path goes to the shell in single quotes, each quote in it closed,
  // escaped and reopened.
  std::string quoted = "'";
  // a'b becomes 'a'\''b'; the "--" keeps a path starting with '-' from being read as an option.
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  const std::string command = "bzip2 -dc -- " + quoted;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) {
    *error = "cannot run: " + command;
    return false;
  }
  std::string line;
  char buffer[1 << 16];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
    for (size_t i = 0; i < got; ++i) {
      // Lines split on '\n' only, so a '\r' stays in the line.
      if (buffer[i] == '\n') {
        onLine(std::string_view(line));
        line.clear();
      } else {
        line += buffer[i];
      }
    }
  }
  if (!line.empty()) onLine(std::string_view(line));
  // Released so the deleter does not close the pipe a second time; pclose gives bzip2's exit
  // status, and a failure is reported even though onLine has already seen the lines read.
  FILE* raw = pipe.release();
  if (pclose(raw) != 0) {
    *error = "decompression failed: " + command;
    return false;
  }
  return true;
}

}  // namespace zivorna::databuild
