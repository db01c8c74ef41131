// The stroke outlines of every character the outline data covers, packed at
// build time (databuild/, the tool zv_make_outline_data) into one file that
// the server indexes at start and reads one character at a time.
//
// File layout (integers little-endian, unsigned 32-bit):
//   the 8 bytes kOutlineDataMagic, the number of characters N, then N index
//   entries {code point, offset from the start of the file, length} sorted by
//   code point, then the records. A record is UTF-8 text, one line per stroke
//   in writing order: the stroke's SVG outline path, a TAB, and its median
//   as "x,y" points separated by spaces.
//
// Only the index stays in memory (12 bytes a character); a record is read
// with one positioned read when its character is asked for, so the ~30 MB of
// outlines never count towards the server's resident memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "wubi/outline.h"

namespace zivorna::pictures {

inline constexpr std::string_view kOutlineDataMagic = "ZVOUTL1\n";

// One character's record (see above). Paths are kept as given; a TAB or line
// break inside a path would break the record, so the caller passes paths
// without them (the outline data's paths have none).
[[nodiscard]] std::string FormatOutlineRecord(const wubi::CharOutline& outline);
// Parses a record; nullopt when a line lacks its TAB, a median has fewer than
// two points or a number does not parse. Paths are not checked here: drawing
// does that, and falls back to a plain picture.
[[nodiscard]] std::optional<wubi::CharOutline> ParseOutlineRecord(std::string_view record);

// The whole file for `outlines` (any order; a repeated code point keeps its
// first outline).
[[nodiscard]] std::string BuildOutlineData(
    const std::vector<std::pair<char32_t, wubi::CharOutline>>& outlines);

class OutlineData {
 public:
  // Reads and checks the index of the file at `path`; null with `*error` set
  // when the file is missing or its header or index is malformed (entries
  // out of order, or pointing outside the file).
  static std::unique_ptr<OutlineData> Load(const std::string& path, std::string* error);
  ~OutlineData();
  OutlineData(const OutlineData&) = delete;
  OutlineData& operator=(const OutlineData&) = delete;

  // The outline of `cp`; nullopt when the file has none for it, or when its
  // record cannot be read or parsed. Safe to call from any thread.
  [[nodiscard]] std::optional<wubi::CharOutline> Find(char32_t cp) const;
  [[nodiscard]] bool Contains(char32_t cp) const;
  [[nodiscard]] size_t size() const { return index_.size(); }

 private:
  struct Entry {
    uint32_t cp;
    uint32_t offset;
    uint32_t length;
  };
  OutlineData(int fd, std::vector<Entry> index) : fd_(fd), index_(std::move(index)) {}
  [[nodiscard]] const Entry* Lookup(char32_t cp) const;

  int fd_;
  std::vector<Entry> index_;
};

// The path of the outline data file: the installed one under the program's
// prefix, or the one in the build tree when the program runs from there
// (platform/data_files.h).
[[nodiscard]] std::string DefaultOutlineDataPath();

}  // namespace zivorna::pictures
