// What the lookup server serves, independent of HTTP: each character's page
// and picture, built on first use and cached, and the fixed pages; and
// loading all of it (the data file, a Wubi 98 table, the font and the
// outlines) from the files the options name.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "content/wubi_data.h"
#include "wubi/code_table.h"

namespace zivorna::pictures {
class GlyphPainter;
class OutlineData;
}  // namespace zivorna::pictures

namespace zivorna::content {

using pictures::GlyphPainter;
using pictures::OutlineData;
using wubi::CharCodeTable;
using wubi::WordCodeTable;

// A thread-safe map of finished answers; the oldest entry goes when full.
class AnswerCache {
 public:
  explicit AnswerCache(size_t capacity) : capacity_(capacity) {}
  [[nodiscard]] std::shared_ptr<const std::string> Get(char32_t key) const;
  // Stores `value` unless the key has an entry already; gives the entry kept.
  std::shared_ptr<const std::string> Put(char32_t key, std::string value);

 private:
  size_t capacity_;
  mutable std::shared_mutex mutex_;
  std::unordered_map<char32_t, std::shared_ptr<const std::string>> map_;
  std::deque<char32_t> order_;
};

class LookupContent {
 public:
  // `table98` is a Wubi 98 table the user gave, with its words' codes in
  // `words98`; null when none (the data's own Wubi 98 codes are used).
  // `outlines` may be null, and then every picture is plain, for want of
  // stroke data.
  LookupContent(std::unique_ptr<WubiData> data, std::unique_ptr<CharCodeTable> table98,
                std::unique_ptr<GlyphPainter> painter,
                std::unique_ptr<WordCodeTable> words98 = nullptr,
                std::unique_ptr<OutlineData> outlines = nullptr);
  ~LookupContent();
  LookupContent(const LookupContent&) = delete;
  LookupContent& operator=(const LookupContent&) = delete;

  // The character's GBK page / JPEG picture; null when it has no data.
  // Safe to call from any thread.
  [[nodiscard]] std::shared_ptr<const std::string> Page(char32_t cp);
  [[nodiscard]] std::shared_ptr<const std::string> Picture(char32_t cp);

  [[nodiscard]] const std::string& ProbePage() const { return probePage_; }
  [[nodiscard]] const std::string& NotFoundPage() const { return notFoundPage_; }
  [[nodiscard]] const std::string& MethodNotAllowedPage() const { return notAllowedPage_; }
  [[nodiscard]] const WubiData& data() const { return *data_; }

 private:
  std::unique_ptr<WubiData> data_;
  std::unique_ptr<CharCodeTable> table98_;
  std::unique_ptr<WordCodeTable> words98_;
  std::unique_ptr<GlyphPainter> painter_;
  std::unique_ptr<OutlineData> outlines_;
  const std::string probePage_;
  const std::string notFoundPage_;
  const std::string notAllowedPage_;
  AnswerCache pages_;
  AnswerCache pictures_;
};

// Where the content comes from; an empty path means the file built or
// installed with the program.
struct ContentOptions {
  std::string dataPath;     // the character data file
  std::string wubi98Path;   // a Wubi 98 table in Rime's format; empty: look for one
  // Whether an empty wubi98Path looks in the standard Rime data folders
  // (/usr/share/rime-data, ~/.local/share/fcitx5/rime, ~/.config/ibus/rime).
  bool findWubi98 = true;
  std::string fontPath;     // the font of plain pictures and legends
  std::string outlinePath;  // the packed stroke outlines
};

// Loads everything a server or an export needs. `*table98Used` is the Wubi 98
// table loaded, empty when none. A table named in the options must load; one
// found in the standard folders is used when it loads and passed over when
// it does not. Null with `*error` set when something needed cannot be
// loaded. Drawing pictures needs a QGuiApplication (or QApplication).
[[nodiscard]] std::unique_ptr<LookupContent> LoadLookupContent(const ContentOptions& options,
                                                               std::string* table98Used,
                                                               std::string* error);

// The Wubi 98 table to use: `explicitPath` when given, else the first
// wubi98.dict.yaml in the standard Rime data folders; empty when none.
[[nodiscard]] std::string FindWubi98Table(const std::string& explicitPath);

}  // namespace zivorna::content
