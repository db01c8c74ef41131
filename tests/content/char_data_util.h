// Helpers shared by the tests of the content and of the server above it:
// the built character data, and a page's fields as the program cuts them.
#pragma once

#include <string>
#include <vector>

#include "content/wubi_data.h"
#include "lookup/fields.h"
#include "platform/gbk.h"
#include "tests/support/gbk_text.h"

namespace zivorna::content::testing {

// The data file built with the server, loaded once.
inline const WubiData& BuiltData() {
  static const std::unique_ptr<WubiData> data = [] {
    std::string error;
    auto loaded = WubiData::Load(DefaultDataPath(), &error);
    if (!loaded) throw std::runtime_error(error);
    return loaded;
  }();
  return *data;
}

// The fields of a GBK page as the program cuts them, in UTF-8.
inline std::vector<std::string> FieldsAsUtf8(const std::string& gbkPage) {
  std::vector<std::string> out;
  for (const Text& f : ExtractFields(gbkPage)) out.push_back(platform::GbkToUtf8(f));
  return out;
}

using zivorna::testing::Gbk;

// Number of characters of a UTF-8 text.
inline size_t CharCount(const std::string& utf8) {
  size_t n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace zivorna::content::testing
