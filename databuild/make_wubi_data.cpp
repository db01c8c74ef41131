// Build-time tool: merges the Wubi 86 table, the stroke-order table and the
// Unihan readings, definitions and stroke counts into the server's data file,
// with every character's Wubi 86 split.
//
//   zv_make_wubi_data --wubi86 wubi86.dict.yaml --stroke stroke.dict.yaml
//       --readings Unihan_Readings.txt.bz2 --irg Unihan_IRGSources.txt.bz2
//       --roots roots86.tsv --outlines HANZI_WRITER_DIR --out wubi_data.tsv
//       [--curated splits86.tsv] [--decomp cjk-decomp.txt.js]
//       [--report wubi_split_report.txt] [--stroke-fixes stroke_fixes.tsv]
//       [--wubi98-dump wubi98.txt --roots98 roots98.tsv [--curated98 splits98.tsv]]
//       [--explain CHARS]
//
// --stroke-fixes names our corrections of the stroke table (stroke_table.h):
// each applies while the table still has the order it corrects, and a
// correction the table no longer needs is reported. --wubi98-dump names a
// Wubi 98 table dumped to text by `libime_tabledict -d` (Debian package
// fcitx5-table-wubi98); without it the data records that no Wubi 98 table was
// available. With the dump, --roots98 names the Wubi 98 码元 table (and --curated98
// the hand-written 98 splits), and every
// character that the 98 table codes is split into 码元 as well; the report
// then ends with the 98 outcome. --explain (a development aid) prints the splitter's trace for
// some characters instead of writing anything.
//
// This file opens the files and runs the steps in order; each source has its
// reader beside it: wubi86_table.h, stroke_table.h, unihan.h (read through
// `bzip2 -dc`), table_dump.h, split_step.h, data_file_writer.h. Output: a
// UTF-8 text file, a header line and then one line per character of the
// Wubi 86 table in the Basic Multilingual Plane, sorted by code point; the
// format is read by WubiData (content/wubi_data.h), which documents its
// columns.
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
#include <vector>

#include "databuild/collected.h"
#include "databuild/data_file_writer.h"
#include "databuild/split_step.h"
#include "databuild/stroke_table.h"
#include "databuild/table_dump.h"
#include "databuild/unihan.h"
#include "databuild/wubi86_table.h"
#include "text/utf8.h"

namespace zd = zivorna::databuild;

namespace {

using Args = std::map<std::string, std::string>;

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "zv_make_wubi_data: " << message << "\n";
  std::exit(1);
}

// The options as "--name value" pairs; stops naming the first required one
// that is missing or empty.
Args ParseArguments(int argc, char** argv) {
  Args args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* need :
       {"--wubi86", "--stroke", "--readings", "--irg", "--roots", "--outlines", "--out"}) {
    if (args[need].empty()) Fail(std::string("missing argument ") + need);
  }
  return args;
}

// The Wubi 98 table, or null when none is given.
std::unique_ptr<zd::Wubi98Table> ReadWubi98(const std::string& path) {
  if (path.empty()) return nullptr;
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path + " (a dump of the Debian package fcitx5-table-wubi98)");
  auto table = std::make_unique<zd::Wubi98Table>(zd::ReadWubi98Table(in));
  if (table->chars.empty()) Fail("no characters in " + path);
  return table;
}

// The Wubi 86 table: its characters into `chars`, and its words.
std::vector<zd::Word> ReadWubi86(const std::string& path, zd::CharTable* chars) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path + " (Debian package rime-data-wubi)");
  std::vector<zd::Word> words = zd::ReadWubi86Table(in, chars);
  if (chars->empty()) Fail("no characters in " + path);
  return words;
}

// The stroke order of each character of `chars`, with our corrections from
// `fixesPath` (none when empty); a correction that no longer matches the
// table is reported on standard error.
void AddStrokeOrders(const std::string& path, const std::string& fixesPath, zd::CharTable* chars) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path + " (Debian package rime-data-stroke)");
  zd::StrokeOrders orders = zd::ReadStrokeTable(in);
  std::erase_if(orders, [&](const auto& entry) { return chars->count(entry.first) == 0; });
  if (!fixesPath.empty()) {
    std::ifstream fixesIn(fixesPath, std::ios::binary);
    if (!fixesIn) Fail("cannot read " + fixesPath);
    std::ostringstream text;
    text << fixesIn.rdbuf();
    std::string error;
    const auto fixes = zd::ParseStrokeFixes(text.str(), &error);
    if (!fixes) Fail(fixesPath + ": " + error);
    for (const zd::StrokeFix& fix : zd::ApplyStrokeFixes(*fixes, &orders)) {
      std::string ch;
      zivorna::AppendUtf8(fix.ch, &ch);
      std::cerr << "zv_make_wubi_data: " << fixesPath << ": the stroke table no longer has " << ch
                << " as " << fix.from << "; correction not applied\n";
    }
  }
  for (auto& [cp, order] : orders) (*chars)[cp].strokeOrder = std::move(order);
}

// Each line of the bzip2-compressed Unihan file at `path` through `add`.
void ReadUnihan(const std::string& path, void (*add)(std::string_view, zd::CharTable*),
                zd::CharTable* chars) {
  std::string error;
  if (!zd::ReadBzip2Lines(
          path, [&](std::string_view line) { add(line, chars); }, &error)) {
    Fail(error);
  }
}

// Writes `text` to `path` as it is.
void WriteReport(const std::string& path, const std::string& text) {
  std::ofstream report(path, std::ios::binary | std::ios::trunc);
  report << text;
}

// Writes the data file beside `outPath` and renames it into place, so that a
// failed run leaves no partial file under the name the build expects.
void WriteData(const std::string& outPath, const std::vector<char32_t>& order,
               const zd::CharTable& chars, const std::vector<zd::Word>& words,
               const std::unordered_map<char32_t, zivorna::wubi::CharSplit>& splits,
               const zd::Wubi98Table* wubi98,
               const std::unordered_map<char32_t, zivorna::wubi::CharSplit>* splits98) {
  const std::string tmpPath = outPath + ".tmp";
  {
    std::ofstream out(tmpPath, std::ios::binary | std::ios::trunc);
    if (!out) Fail("cannot write " + tmpPath);
    zd::WriteDataFile(out, order, chars, words, splits, wubi98, splits98);
    out.flush();
    if (!out) Fail("write failed: " + tmpPath);
  }
  if (std::rename(tmpPath.c_str(), outPath.c_str()) != 0) Fail("cannot rename to " + outPath);
}

}  // namespace

int main(int argc, char** argv) {
  Args args = ParseArguments(argc, argv);

  const std::unique_ptr<zd::Wubi98Table> wubi98 = ReadWubi98(args["--wubi98-dump"]);
  zd::CharTable chars;
  const std::vector<zd::Word> words = ReadWubi86(args["--wubi86"], &chars);
  AddStrokeOrders(args["--stroke"], args["--stroke-fixes"], &chars);
  ReadUnihan(args["--readings"], zd::AddUnihanReading, &chars);
  ReadUnihan(args["--irg"], zd::AddUnihanStrokeCount, &chars);

  const std::vector<char32_t> order = zd::CharactersToWrite(chars);
  const zd::SplitSources sources{args["--roots"], args["--outlines"], args["--decomp"],
                                 args["--curated"]};
  std::string error;
  if (!args["--explain"].empty()) {
    std::u32string which;
    if (!zivorna::DecodeUtf8(args["--explain"], &which)) Fail("--explain: not UTF-8");
    const std::optional<std::string> text = zd::ExplainSplits(sources, order, chars, which, &error);
    if (!text) Fail(error);
    std::cout << *text;
    return 0;
  }
  const std::optional<zd::SplitOutcome> splits = zd::ComputeSplits(sources, order, chars, &error);
  if (!splits) Fail(error);
  std::string report = splits->report;
  std::optional<zd::SplitOutcome> splits98;
  if (wubi98) {
    if (args["--roots98"].empty()) Fail("--wubi98-dump needs --roots98");
    const zd::SplitSources sources98{args["--roots98"], args["--outlines"], args["--decomp"],
                                     args["--curated98"]};
    splits98 = zd::ComputeSplits98(sources98, order, chars, *wubi98, splits->splits, &error);
    if (!splits98) Fail(error);
    report += "# Wubi 98 码元 splits\n" + splits98->report;
  }
  if (!args["--report"].empty()) WriteReport(args["--report"], report);

  const std::string outPath = args["--out"];
  WriteData(outPath, order, chars, words, splits->splits, wubi98.get(),
            splits98 ? &splits98->splits : nullptr);
  std::cout << "zv_make_wubi_data: " << order.size() << " characters, " << words.size()
            << " words" << (wubi98 ? ", with the Wubi 98 table" : ", no Wubi 98 table") << " -> "
            << outPath << "\n";
  return 0;
}
