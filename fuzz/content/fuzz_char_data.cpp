// The character data file, which the server loads at start and a user may
// name with --data: one character's line, and the whole file. The first byte
// picks which, the rest is the text. A line read back from its own
// formatting must give the same character data; every character the loaded
// file lists must be found, and be the character asked for.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "content/wubi_data.h"
#include "fuzz/fuzz_check.h"

namespace content = zivorna::content;

namespace {

bool SameInfo(const content::CharInfo& a, const content::CharInfo& b) {
  return a.cp == b.cp && a.readings == b.readings && a.otherReadings == b.otherReadings &&
         a.definition == b.definition && a.totalStrokes == b.totalStrokes &&
         a.strokeOrder == b.strokeOrder && a.codes86 == b.codes86 && a.words == b.words &&
         a.split86 == b.split86 && a.codes98 == b.codes98 && a.words98 == b.words98 &&
         a.split98 == b.split98;
}

void LineRoundTrip(std::string_view line) {
  const auto info = content::ParseCharLine(line);
  if (!info) return;
  CHECK(info->cp != 0);
  const std::string formatted = content::FormatCharLine(*info);
  const auto again = content::ParseCharLine(formatted);
  CHECK(again.has_value());
  CHECK(SameInfo(*again, *info));
  CHECK(content::FormatCharLine(*again) == formatted);
}

void WholeFile(std::string_view text) {
  std::string error;
  const auto data = content::WubiData::FromText(std::string(text), &error);
  if (!data) {
    CHECK(!error.empty());
    return;
  }
  CHECK(data->size() == data->Characters().size());
  CHECK(data->size() > 0);
  for (char32_t cp : data->Characters()) {
    CHECK(data->Contains(cp));
    if (const auto info = data->Find(cp)) CHECK(info->cp == cp);
  }
  (void)data->HasWubi98();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    LineRoundTrip(text);
  } else {
    WholeFile(text);
  }
  return 0;
}
