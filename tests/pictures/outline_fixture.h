// Outlines and splits for picture tests: splits written by hand in the data
// file's one-line form, so that the tests do not depend on the splitter, and
// outlines read from the hanzi-writer-data package.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "databuild/hanzi_writer_data.h"
#include "wubi/outline.h"
#include "wubi/split.h"

namespace zivorna::pictures::testing {

inline wubi::CharSplit Split(std::string_view text) {
  std::optional<wubi::CharSplit> split = wubi::ParseSplit(text);
  if (!split) throw std::runtime_error("bad test split: " + std::string(text));
  return *split;
}

inline wubi::CharOutline PackageOutline(char32_t cp) {
  std::optional<wubi::CharOutline> outline = databuild::LoadHanziWriterChar(ZV_HANZI_WRITER_DIR, cp);
  if (!outline) throw std::runtime_error("no outline data for a test character");
  return *outline;
}

}  // namespace zivorna::pictures::testing
