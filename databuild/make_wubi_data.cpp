// Build-time tool: merges the Wubi 86 table, the stroke-order table and the
// Unihan readings, definitions and stroke counts into the server's data file.
//
//   zv_make_wubi_data --wubi86 wubi86.dict.yaml --stroke stroke.dict.yaml
//       --readings Unihan_Readings.txt.bz2 --irg Unihan_IRGSources.txt.bz2
//       --out wubi_data.tsv [--wubi98-dump wubi98.txt] [--stroke-fixes stroke_fixes.tsv]
//
// --stroke-fixes names our corrections of the stroke table (ParseStrokeFixes
// in wubi_tables.h): each applies while the table still has the order it
// corrects, and a correction the table no longer needs is reported.
// --wubi98-dump names a Wubi 98 table dumped to text by `libime_tabledict -d`
// (Debian package fcitx5-table-wubi98); without it the data records that no
// Wubi 98 table was available.
//
// The Unihan files are read through `bzip2 -dc`. Output: a UTF-8 text file,
// a header line and then one line per character of the Wubi 86 table in the
// Basic Multilingual Plane, sorted by code point; the format is read by
// WubiData (wubi_data.h), which documents its columns.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <iconv.h>

#include "content/wubi_data.h"
#include "databuild/split_builder.h"
#include "databuild/stroke_table.h"
#include "databuild/table_dump.h"
#include "text/utf8.h"
#include "wubi/code_table.h"
#include "wubi/fields.h"

namespace zs = zivorna::databuild;

namespace {

constexpr size_t kWordsPerCharacter = 6;

struct Collected {
  std::vector<std::pair<std::string, double>> codes;
  std::vector<std::string> mandarin, pinlu, xhc, tghz, hanyuPinyin;
  std::string definition;
  int totalStrokes = 0;
  std::string strokeOrder;
  int strokeSection = -1;
  std::vector<size_t> words;  // indexes into the word list
};

struct Word {
  std::string text;
  std::string code;
  double weight = 0;
};

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "zv_make_wubi_data: " << message << "\n";
  std::exit(1);
}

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

// Runs `bzip2 -dc` on a file and calls `onLine` for each line of its output.
template <class OnLine>
void ReadBzip2Lines(const std::string& path, OnLine&& onLine) {
  std::ifstream probe(path, std::ios::binary);
  if (!probe) Fail("cannot read " + path + " (Debian package unicode-data)");
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  const std::string command = "bzip2 -dc -- " + quoted;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) Fail("cannot run: " + command);
  std::string line;
  char buffer[1 << 16];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
    for (size_t i = 0; i < got; ++i) {
      if (buffer[i] == '\n') {
        onLine(std::string_view(line));
        line.clear();
      } else {
        line += buffer[i];
      }
    }
  }
  if (!line.empty()) onLine(std::string_view(line));
  FILE* raw = pipe.release();
  if (pclose(raw) != 0) Fail("decompression failed: " + command);
}

// "U+4E94" -> 0x4E94; 0 when malformed.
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

void AddUnique(std::vector<std::string>* list, const std::string& value) {
  if (!value.empty() && std::find(list->begin(), list->end(), value) == list->end()) {
    list->push_back(value);
  }
}

// Readings after the last ':' of each space-separated entry, commas
// separating several readings: "10048.060:liǎo,le,liào" -> liǎo le liào.
std::vector<std::string> ReadingsAfterColons(std::string_view value) {
  std::vector<std::string> out;
  for (const std::string& entry : SplitSpaces(value)) {
    const size_t colon = entry.rfind(':');
    std::string_view readings = colon == std::string::npos ? std::string_view(entry)
                                                           : std::string_view(entry).substr(colon + 1);
    size_t i = 0;
    while (i <= readings.size()) {
      const size_t comma = readings.find(',', i);
      const size_t end = comma == std::string_view::npos ? readings.size() : comma;
      AddUnique(&out, std::string(readings.substr(i, end - i)));
      i = end + 1;
    }
  }
  return out;
}

// "xíng(2943) háng(218)" -> readings by falling frequency.
std::vector<std::string> PinluReadings(std::string_view value) {
  std::vector<std::pair<long, std::string>> counted;
  for (const std::string& entry : SplitSpaces(value)) {
    const size_t open = entry.find('(');
    const std::string reading = entry.substr(0, open);
    const long count = open == std::string::npos ? 0 : std::atol(entry.c_str() + open + 1);
    counted.emplace_back(count, reading);
  }
  std::stable_sort(counted.begin(), counted.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> out;
  for (const auto& c : counted) AddUnique(&out, c.second);
  return out;
}

std::string Sanitize(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

bool IsHan(char32_t cp) {
  return (cp >= 0x3400 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || cp >= 0x20000;
}

// True when `cp` is one of the 6,763 characters of GB 2312.
bool InGb2312(char32_t cp) {
  static iconv_t cd = iconv_open("GB2312", "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::array<char, 4> in{static_cast<char>(cp & 0xFF), static_cast<char>((cp >> 8) & 0xFF),
                         static_cast<char>((cp >> 16) & 0xFF), 0};
  std::array<char, 8> out{};
  char* inPtr = in.data();
  char* outPtr = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  const size_t written = out.size() - outLeft;
  return done != static_cast<size_t>(-1) && written == 2 &&
         static_cast<unsigned char>(out[0]) >= 0xB0;
}

const char* UnresolvedName(zivorna::wubi::Unresolved why) {
  switch (why) {
    case zivorna::wubi::Unresolved::kNone: return "verified";
    case zivorna::wubi::Unresolved::kNoStrokes: return "no-strokes";
    case zivorna::wubi::Unresolved::kTooManyStrokes: return "too-many-strokes";
    case zivorna::wubi::Unresolved::kNoSplit: return "no-split";
    case zivorna::wubi::Unresolved::kAmbiguous: return "ambiguous";
    case zivorna::wubi::Unresolved::kSearchLimit: return "search-limit";
    case zivorna::wubi::Unresolved::kUnprovenMiddle: return "unproven-middle";
  }
  return "?";
}

// Splits every character of `order` into roots and stores the splits in
// `splits`; writes a report of the shares verified and of every unresolved
// character to `reportPath`.
void ComputeSplits(const std::map<std::string, std::string>& args,
                   const std::vector<char32_t>& order,
                   std::unordered_map<char32_t, Collected>& chars,
                   std::unordered_map<char32_t, zivorna::wubi::CharSplit>* splits) {
  std::string error;
  auto builder = zs::SplitBuilder::Make(
      args.at("--roots"), args.at("--outlines"), args.count("--decomp") ? args.at("--decomp") : "",
      args.count("--curated") ? args.at("--curated") : "",
      [&](char32_t cp) {
        auto it = chars.find(cp);
        return it == chars.end() ? std::string() : it->second.strokeOrder;
      },
      &error);
  if (!builder) Fail(error);
  std::vector<zs::SplitBuilder::Job> jobs;
  for (char32_t cp : order) {
    zs::SplitBuilder::Job job{cp, chars[cp].strokeOrder, {}};
    for (const zivorna::wubi::LeveledCode& code : zivorna::wubi::ClassifyCodes(chars[cp].codes)) {
      if (code.level == 4) job.fullCodes.push_back(code.code);
    }
    jobs.push_back(std::move(job));
  }
  zs::SplitBuilder::Known known;
  const std::vector<zivorna::wubi::SplitResult> results = builder->SplitAll(jobs, &known);
  if (const auto explain = args.find("--explain"); explain != args.end()) {
    // Development aid: print the best candidates of some characters.
    std::u32string cps;
    if (!zivorna::DecodeUtf8(explain->second, &cps)) Fail("--explain: not UTF-8");
    for (char32_t cp : cps) {
      std::vector<std::string> fullCodes, trace;
      for (const zivorna::wubi::LeveledCode& code : zivorna::wubi::ClassifyCodes(chars[cp].codes)) {
        if (code.level == 4) fullCodes.push_back(code.code);
      }
      const auto r = builder->Split(cp, chars[cp].strokeOrder, fullCodes, &trace, &known);
      std::string ch;
      zivorna::AppendUtf8(cp, &ch);
      std::cout << ch << " " << chars[cp].strokeOrder << " -> " << UnresolvedName(r.why) << " "
                << zivorna::wubi::FormatSplit(r.split) << "\n";
      for (const std::string& t : trace) std::cout << "    " << t << "\n";
    }
    std::exit(0);
  }
  std::map<std::string, std::array<size_t, 2>> tally;  // reason -> {GB2312, other}
  std::ostringstream details;
  std::ostringstream differs;  // verified splits unlike their parts' splits
  for (size_t i = 0; i < jobs.size(); ++i) {
    const auto& r = results[i];
    const bool gb = InGb2312(jobs[i].cp);
    ++tally[UnresolvedName(r.why)][gb ? 0 : 1];
    if (r.why == zivorna::wubi::Unresolved::kNone) {
      (*splits)[jobs[i].cp] = r.split;
      if (r.searchSplit) {
        std::string ch;
        zivorna::AppendUtf8(jobs[i].cp, &ch);
        differs << ch << '\t' << zivorna::wubi::FormatSplit(r.split) << "\tsearch: "
                << zivorna::wubi::FormatSplit(*r.searchSplit) << '\n';
      }
    } else if (gb) {
      std::string ch;
      zivorna::AppendUtf8(jobs[i].cp, &ch);
      details << ch << '\t' << UnresolvedName(r.why) << '\t' << jobs[i].kinds;
      for (const std::string& c : jobs[i].fullCodes) details << '\t' << c;
      details << '\n';
    }
  }
  const auto it = args.find("--report");
  if (it == args.end() || it->second.empty()) return;
  std::ofstream report(it->second, std::ios::binary | std::ios::trunc);
  report << "# outcome\tGB2312\tother\n";
  for (const auto& [name, counts] : tally) {
    report << name << '\t' << counts[0] << '\t' << counts[1] << '\n';
  }
  report << "# unresolved GB2312 characters: char, reason, strokes, full codes\n" << details.str();
  report << "# verified splits from the parts where the search found another: char, split, search's split\n" << differs.str();
}

// --- Wubi 98 ---

// The Wubi 98 table as read from its text dump: each character's codes in
// table order (the dump has no weights), and the first code of each word.
struct Wubi98Table {
  std::unordered_map<char32_t, std::vector<std::pair<std::string, double>>> chars;
  zivorna::wubi::WordCodeTable words;
};

Wubi98Table ReadWubi98Dump(const std::string& path) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path + " (a dump of the Debian package fcitx5-table-wubi98)");
  Wubi98Table table;
  std::u32string cps;
  zs::ReadTableDump(in, [&](const zivorna::wubi::RimeEntry& e) {
    if (!zivorna::DecodeUtf8(e.text, &cps) || cps.empty()) return;
    if (cps.size() == 1) {
      table.chars[cps[0]].emplace_back(e.code, 0.0);
    } else if (zivorna::wubi::IsWordCode(e.code)) {
      table.words.emplace(e.text, e.code);
    }
  });
  if (table.chars.empty()) Fail("no characters in " + path);
  return table;
}

// Sets the Wubi 98 codes of `info`, and the Wubi 98 codes of its words that
// the table lists. Without a table, `info` records that there was none.
void AddWubi98(const Wubi98Table* table, zivorna::content::CharInfo* info) {
  if (table == nullptr) return;
  const auto it = table->chars.find(info->cp);
  info->codes98 = it == table->chars.end() ? std::vector<zivorna::wubi::LeveledCode>()
                                           : zivorna::wubi::ClassifyCodes(it->second);
  for (const auto& [word, code86] : info->words) {
    if (const auto w = table->words.find(word); w != table->words.end()) {
      info->words98.emplace_back(word, w->second);
    }
  }
}

// --- the steps of main, one per source read or file written ---

using CharTable = std::unordered_map<char32_t, Collected>;

// The options as "--name value" pairs; stops naming the first required one
// that is missing or empty.
std::map<std::string, std::string> ParseArguments(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* need : {"--wubi86", "--stroke", "--readings", "--irg", "--roots", "--outlines", "--out"}) {
    if (args[need].empty()) Fail(std::string("missing argument ") + need);
  }
  return args;
}

// The Rime Wubi 86 table: every character's codes into `chars`, and the
// words (of Han characters, not under the z key) with their heaviest code,
// each linked from the characters it holds.
std::vector<Word> ReadWubi86(const std::string& path, CharTable& chars) {
  std::vector<Word> words;
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path + " (Debian package rime-data-wubi)");
  std::unordered_map<std::string, size_t> wordIndex;
  std::u32string cps;
  zivorna::wubi::ReadRimeTable(in, [&](const zivorna::wubi::RimeEntry& e) {
    if (!zivorna::DecodeUtf8(e.text, &cps) || cps.empty()) return;
    if (cps.size() == 1) {
      chars[cps[0]].codes.emplace_back(e.code, e.weight);
      return;
    }
    if (e.code.empty() || e.code[0] == 'z' ||
        !std::all_of(cps.begin(), cps.end(), IsHan)) {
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
  for (size_t w = 0; w < words.size(); ++w) {
    if (!zivorna::DecodeUtf8(words[w].text, &cps)) continue;
    std::sort(cps.begin(), cps.end());
    cps.erase(std::unique(cps.begin(), cps.end()), cps.end());
    for (char32_t cp : cps) {
      auto it = chars.find(cp);
      if (it != chars.end()) it->second.words.push_back(w);
    }
  }
  if (chars.empty()) Fail("no characters in " + path);
  return words;
}

// Our corrections of the stroke table, where its kinds are plainly wrong
// (the last 丨 of 山 in 舢 written as 一).
void ApplyStrokeFixes(const std::string& path, CharTable& chars) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  const std::optional<std::vector<zs::StrokeFix>> fixes = zs::ParseStrokeFixes(text.str(), &error);
  if (!fixes) Fail(path + ": " + error);
  for (const zs::StrokeFix& fix : *fixes) {
    const auto it = chars.find(fix.ch);
    if (it != chars.end() && it->second.strokeOrder == fix.from) {
      it->second.strokeOrder = fix.to;
      continue;
    }
    std::string ch;
    zivorna::AppendUtf8(fix.ch, &ch);
    std::cerr << "zv_make_wubi_data: " << path << ": the stroke table no longer has " << ch << " as "
              << fix.from << "; correction not applied\n";
  }
}

// The Rime stroke table: the stroke order of the characters in `chars`. The
// table has sections separated by comment lines; a later section holds the
// mainland-standard order of characters whose order differs between
// standards, so its entry wins. Within a section the first entry counts.
void ReadStrokeOrders(const std::string& path, CharTable& chars) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path + " (Debian package rime-data-stroke)");
  std::string line;
  bool body = false;
  int section = 0;
  bool lastWasEntry = false;
  while (std::getline(in, line)) {
    if (!body) {
      body = line == "...";
      continue;
    }
    if (!line.empty() && line[0] == '#') {
      if (lastWasEntry) ++section;
      lastWasEntry = false;
      continue;
    }
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    lastWasEntry = true;
    const char32_t cp = zivorna::SingleCodePoint(std::string_view(line).substr(0, tab));
    std::string order = line.substr(tab + 1);
    order = order.substr(0, order.find('\t'));
    if (cp == 0 || !zivorna::wubi::IsStrokeKinds(order)) continue;
    auto it = chars.find(cp);
    if (it == chars.end()) continue;
    if (section > it->second.strokeSection) {
      it->second.strokeOrder = order;
      it->second.strokeSection = section;
    }
  }
}

// A Unihan line "U+XXXX<TAB>field<TAB>value" of a character in `chars`: that
// character's entry, the field and the value; a null entry otherwise.
struct UnihanLine {
  Collected* c = nullptr;
  std::string_view field;
  std::string_view value;
};

UnihanLine ParseUnihanLine(std::string_view line, CharTable& chars) {
  if (line.empty() || line[0] == '#') return {};
  const size_t t1 = line.find('\t');
  const size_t t2 = t1 == std::string_view::npos ? t1 : line.find('\t', t1 + 1);
  if (t2 == std::string_view::npos) return {};
  auto it = chars.find(ParseUPlus(line.substr(0, t1)));
  if (it == chars.end()) return {};
  return {&it->second, line.substr(t1 + 1, t2 - t1 - 1), line.substr(t2 + 1)};
}

// Unihan_Readings: the readings and the definition of the characters in
// `chars`.
void ReadUnihanReadings(const std::string& path, CharTable& chars) {
  ReadBzip2Lines(path, [&](std::string_view line) {
    const UnihanLine u = ParseUnihanLine(line, chars);
    if (u.c == nullptr) return;
    Collected& c = *u.c;
    if (u.field == "kMandarin") {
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
  });
}

// Unihan_IRGSources: the total stroke counts of the characters in `chars`.
void ReadUnihanStrokeCounts(const std::string& path, CharTable& chars) {
  ReadBzip2Lines(path, [&](std::string_view line) {
    const UnihanLine u = ParseUnihanLine(line, chars);
    // The first value is the count for the simplified (mainland) form.
    if (u.c != nullptr && u.field == "kTotalStrokes") {
      u.c->totalStrokes = std::atoi(std::string(u.value).c_str());
    }
  });
}

// The characters the data file lists: those of the Basic Multilingual Plane
// with at least one usable code, by code point.
std::vector<char32_t> CharactersToWrite(const CharTable& chars) {
  std::vector<char32_t> order;
  for (const auto& [cp, c] : chars) {
    if (cp <= 0xFFFF && !zivorna::wubi::ClassifyCodes(c.codes).empty()) order.push_back(cp);
  }
  std::sort(order.begin(), order.end());
  return order;
}

// One character's line of the data file, from all that was collected of it.
// Sorts the character's words, heaviest first.
zivorna::content::CharInfo MakeCharInfo(char32_t cp, Collected& c, const std::vector<Word>& words,
                          const std::unordered_map<char32_t, zivorna::wubi::CharSplit>& splits,
                          const Wubi98Table* wubi98) {
  zivorna::content::CharInfo info;
  info.cp = cp;
  // Readings in use today, the most frequent first; readings found only in
  // the historical dictionary are kept apart.
  for (const auto* list : {&c.mandarin, &c.pinlu, &c.xhc, &c.tghz}) {
    for (const std::string& r : *list) AddUnique(&info.readings, r);
  }
  for (const std::string& r : c.hanyuPinyin) {
    if (std::find(info.readings.begin(), info.readings.end(), r) == info.readings.end()) {
      AddUnique(&info.otherReadings, r);
    }
  }
  if (info.readings.empty()) info.readings.swap(info.otherReadings);
  info.definition = c.definition;
  info.strokeOrder = c.strokeOrder;
  info.totalStrokes = c.totalStrokes > 0 ? c.totalStrokes : static_cast<int>(c.strokeOrder.size());
  info.codes86 = zivorna::wubi::ClassifyCodes(c.codes);
  std::stable_sort(c.words.begin(), c.words.end(),
                   [&](size_t a, size_t b) { return words[a].weight > words[b].weight; });
  for (size_t k = 0; k < c.words.size() && k < kWordsPerCharacter; ++k) {
    info.words.emplace_back(words[c.words[k]].text, words[c.words[k]].code);
  }
  if (auto it = splits.find(cp); it != splits.end()) info.split86 = it->second;
  AddWubi98(wubi98, &info);
  return info;
}

// Writes the data file: the header, then one line per character of `order`.
// It is written beside `outPath` and renamed into place, so that a failed run
// leaves no partial file under the name the build expects.
void WriteDataFile(const std::string& outPath, const std::vector<char32_t>& order, CharTable& chars,
                   const std::vector<Word>& words,
                   const std::unordered_map<char32_t, zivorna::wubi::CharSplit>& splits,
                   const Wubi98Table* wubi98) {
  const std::string tmpPath = outPath + ".tmp";
  {
    std::ofstream out(tmpPath, std::ios::binary | std::ios::trunc);
    if (!out) Fail("cannot write " + tmpPath);
    out << zivorna::content::kWubiDataHeader << "\n";
    for (char32_t cp : order) {
      out << zivorna::content::FormatCharLine(MakeCharInfo(cp, chars[cp], words, splits, wubi98)) << "\n";
    }
    out.flush();
    if (!out) Fail("write failed: " + tmpPath);
  }
  if (std::rename(tmpPath.c_str(), outPath.c_str()) != 0) Fail("cannot rename to " + outPath);
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args = ParseArguments(argc, argv);

  std::unique_ptr<Wubi98Table> wubi98;
  if (!args["--wubi98-dump"].empty()) {
    wubi98 = std::make_unique<Wubi98Table>(ReadWubi98Dump(args["--wubi98-dump"]));
  }
  CharTable chars;
  const std::vector<Word> words = ReadWubi86(args["--wubi86"], chars);
  ReadStrokeOrders(args["--stroke"], chars);
  if (!args["--stroke-fixes"].empty()) ApplyStrokeFixes(args["--stroke-fixes"], chars);
  ReadUnihanReadings(args["--readings"], chars);
  ReadUnihanStrokeCounts(args["--irg"], chars);

  const std::vector<char32_t> order = CharactersToWrite(chars);
  std::unordered_map<char32_t, zivorna::wubi::CharSplit> splits;
  ComputeSplits(args, order, chars, &splits);

  const std::string outPath = args["--out"];
  WriteDataFile(outPath, order, chars, words, splits, wubi98.get());
  std::cout << "zv_make_wubi_data: " << order.size() << " characters, " << words.size()
            << " words" << (wubi98 ? ", with the Wubi 98 table" : ", no Wubi 98 table") << " -> "
            << outPath << "\n";
  return 0;
}
