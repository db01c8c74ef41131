// Reading the per-character stroke files of the hanzi-writer-data package:
// one JSON file per character, named after it ("国.json"), holding the
// strokes' outlines ("strokes") and medians ("medians").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "wubi/outline.h"

namespace zivorna::databuild {

// Parses one file's JSON text; nullopt when it is malformed, when the two
// lists differ in length, or when a median has fewer than two points. Tabs
// and line breaks in a path (separators in SVG) become spaces, so that every
// path fits the packed outline record (pictures/outline_data.h).
[[nodiscard]] std::optional<wubi::CharOutline> ParseHanziWriterJson(std::string_view json);

// Reads the file of `cp` in the package folder `dir`; nullopt when there is
// none or it is malformed.
[[nodiscard]] std::optional<wubi::CharOutline> LoadHanziWriterChar(const std::string& dir,
                                                                   char32_t cp);

}  // namespace zivorna::databuild
