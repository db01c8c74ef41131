// The data build's readers of upstream formats: hanzi-writer JSON, our
// stroke-table corrections, Rime's stroke table and Wubi 86 dictionary,
// Unihan lines and values, the libime dump of the Wubi 98 table, and the
// cjk-decomp component decompositions. The first byte picks the reader, the
// rest is its text. Each must refuse or accept without a fault, and what it
// accepts must hold the promises of its header; an outline read from JSON
// must survive packing into the outline data and reading back, as the build
// packs it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "databuild/cjk_decomp.h"
#include "databuild/hanzi_writer_data.h"
#include "databuild/stroke_table.h"
#include "databuild/table_dump.h"
#include "databuild/unihan.h"
#include "databuild/wubi86_table.h"
#include "pictures/outline_data.h"
#include "wubi/fields.h"
#include "fuzz/fuzz_check.h"

namespace databuild = zivorna::databuild;
namespace wubi = zivorna::wubi;

namespace {

void HanziWriterJson(std::string_view json) {
  const auto outline = databuild::ParseHanziWriterJson(json);
  if (!outline) return;
  CHECK(outline->strokePaths.size() == outline->medians.size());
  for (const wubi::Polyline& m : outline->medians) CHECK(m.size() >= 2);
  const auto packed =
      zivorna::pictures::ParseOutlineRecord(zivorna::pictures::FormatOutlineRecord(*outline));
  CHECK(packed.has_value());
  CHECK(packed->strokePaths == outline->strokePaths);
  CHECK(packed->medians == outline->medians);
}

void StrokeFixes(std::string_view text) {
  std::string error;
  const auto fixes = databuild::ParseStrokeFixes(text, &error);
  if (!fixes) {
    CHECK(!error.empty());
    return;
  }
  databuild::StrokeOrders orders;
  for (const databuild::StrokeFix& fix : *fixes) {
    CHECK(fix.ch != 0);
    CHECK(wubi::IsStrokeKinds(fix.from) && wubi::IsStrokeKinds(fix.to));
    CHECK(!fix.to.empty() && fix.from != fix.to);
    orders.emplace(fix.ch, fix.from);
  }
  (void)databuild::ApplyStrokeFixes(*fixes, &orders);
}

void StrokeTable(std::string_view text) {
  std::istringstream in{std::string(text)};
  for (const auto& [cp, order] : databuild::ReadStrokeTable(in)) {
    CHECK(cp != 0);
    CHECK(wubi::IsStrokeKinds(order));
  }
}

void Unihan(std::string_view text) {
  databuild::CharTable chars;
  chars[0x4E94];
  chars[0x4E86];
  chars[0x20000];
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    databuild::AddUnihanReading(line, &chars);
    databuild::AddUnihanStrokeCount(line, &chars);
    (void)databuild::ParseUPlus(line);
    for (const auto& readings :
         {databuild::ReadingsAfterColons(line), databuild::PinluReadings(line)}) {
      for (const std::string& r : readings) CHECK(!r.empty() && r.find(' ') == std::string::npos);
    }
  }
  CHECK(chars.size() == 3);
  for (const auto& [cp, c] : chars) {
    CHECK(c.definition.find_first_of("\t\r\n") == std::string::npos);
  }
}

void Wubi98Dump(std::string_view text) {
  std::istringstream in{std::string(text)};
  const databuild::Wubi98Table table = databuild::ReadWubi98Table(in);
  for (const auto& [cp, codes] : table.chars) {
    CHECK(!codes.empty());
    for (const auto& [code, weight] : codes) CHECK(!code.empty() && weight == 0);
  }
  for (const auto& [word, code] : table.words) CHECK(wubi::IsWordCode(code));
}

void Wubi86Table(std::string_view text) {
  std::istringstream in{std::string(text)};
  databuild::CharTable chars;
  const std::vector<databuild::Word> words = databuild::ReadWubi86Table(in, &chars);
  for (const databuild::Word& w : words) CHECK(!w.code.empty() && w.code[0] != 'z');
  for (const auto& [cp, c] : chars) {
    for (size_t i : c.words) CHECK(i < words.size());
  }
}

void CjkDecomp(std::string_view text) {
  const wubi::Decompositions d = databuild::ParseCjkDecomp(text);
  // Every key a line may have given, and the parts it names: the walk over
  // parts must end (the data may loop) and leave out the key itself.
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    const std::string key(line.substr(0, line.find(':')));
    CHECK(d.PartsOf(key).count(key) == 0);
    (void)d.Layout(key);
    if (const auto* direct = d.DirectParts(key)) {
      for (const std::string& part : *direct) CHECK(d.PartsOf(part).count(part) == 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zivorna::fuzzing::ByFirstByte(
      data, size,
      {HanziWriterJson, StrokeFixes, StrokeTable, Unihan, Wubi98Dump, Wubi86Table, CjkDecomp});
  return 0;
}
