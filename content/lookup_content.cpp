/*
 * Builds each character's page and JPEG picture on first request and keeps them in two bounded
 * caches; also finds and loads every source the content needs. Page and Picture first ask their
 * cache; on a miss they look the character up, build the answer and hand back what Put returns.
 * Two threads building the same character at once therefore both get the single stored copy.
 * LoadLookupContent loads the data, an optional Wubi 98 table, the painter and the outlines in
 * that order, and returns null at the first one that fails.
 */
#include "content/lookup_content.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

#include "content/pages.h"
#include "pictures/glyph_picture.h"
#include "pictures/outline_data.h"

namespace zivorna::content {

namespace {

// Pages are small; pictures are bounded in number so that a client walking
// through every character cannot grow memory without limit.
constexpr size_t kMaxCachedPages = 32768;
constexpr size_t kMaxCachedPictures = 4096;

}  // namespace

// Many readers may hold the shared lock at once. The returned shared_ptr keeps the string alive
// for the caller even if a later Put evicts the entry.
std::shared_ptr<const std::string> AnswerCache::Get(char32_t key) const {
  std::shared_lock lock(mutex_);
  const auto it = map_.find(key);
  return it == map_.end() ? nullptr : it->second;
}

// The string is moved into its shared_ptr before the exclusive lock is taken. Eviction follows
// insertion order only, since Get never touches order_: with capacity 2, putting A, B, C erases A.
// A duplicate key keeps the first entry and drops `value`.
std::shared_ptr<const std::string> AnswerCache::Put(char32_t key, std::string value) {
  auto item = std::make_shared<const std::string>(std::move(value));
  std::unique_lock lock(mutex_);
  const auto [it, added] = map_.emplace(key, item);
  if (!added) return it->second;
  order_.push_back(key);
  if (order_.size() > capacity_) {
    map_.erase(order_.front());
    order_.pop_front();
  }
  return item;
}

// Members are initialised in their declaration order, not the parameters' order (painter comes
// third here, words98 fourth). The three fixed pages are built once, here.
LookupContent::LookupContent(std::unique_ptr<WubiData> data, std::unique_ptr<CharCodeTable> table98,
                             std::unique_ptr<GlyphPainter> painter,
                             std::unique_ptr<WordCodeTable> words98,
                             std::unique_ptr<OutlineData> outlines)
    : data_(std::move(data)),
      table98_(std::move(table98)),
      words98_(std::move(words98)),
      painter_(std::move(painter)),
      outlines_(std::move(outlines)),
      probePage_(BuildProbePage()),
      notFoundPage_(BuildNotFoundPage()),
      notAllowedPage_(BuildMethodNotAllowedPage()),
      pages_(kMaxCachedPages),
      pictures_(kMaxCachedPictures) {}

LookupContent::~LookupContent() = default;

std::shared_ptr<const std::string> LookupContent::Page(char32_t cp) {
  if (auto cached = pages_.Get(cp)) return cached;
  const std::optional<CharInfo> info = data_->Find(cp);
  // A character missing from the data gets null and nothing is cached for it, so a later call
  // looks it up again.
  if (!info) return nullptr;
  return pages_.Put(cp, BuildCharacterPage(cp, BuildFields(*info, table98_.get(), words98_.get())));
}

std::shared_ptr<const std::string> LookupContent::Picture(char32_t cp) {
  if (auto cached = pictures_.Get(cp)) return cached;
  const std::optional<CharInfo> info = data_->Find(cp);
  if (!info || !painter_) return nullptr;
  pictures::PictureRequest request;
  request.cp = cp;
  // Only the first level-4 (full) 86 code goes into the request; without one, fullCode keeps its
  // default.
  for (const LeveledCode& c : info->codes86) {
    if (c.level == 4) {
      request.fullCode = c.code;
      break;
    }
  }
  request.split = info->split86;
  if (outlines_) request.outline = outlines_->Find(cp);
  std::string jpeg = painter_->DrawJpeg(request);
  // An empty JPEG counts as failure and is not cached, so a later request draws again.
  if (jpeg.empty()) return nullptr;
  return pictures_.Put(cp, std::move(jpeg));
}

// An explicit path is returned without checking that it exists. The candidates are tried in order,
// system folder first; the two home folders are added only when HOME is set and non-empty.
// "Exists" means an ifstream on the path opens.
std::string FindWubi98Table(const std::string& explicitPath) {
  if (!explicitPath.empty()) return explicitPath;
  std::vector<std::string> candidates = {"/usr/share/rime-data/wubi98.dict.yaml"};
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    candidates.push_back(std::string(home) + "/.local/share/fcitx5/rime/wubi98.dict.yaml");
    candidates.push_back(std::string(home) + "/.config/ibus/rime/wubi98.dict.yaml");
  }
  for (const std::string& path : candidates) {
    if (std::ifstream(path).good()) return path;
  }
  return {};
}

std::unique_ptr<LookupContent> LoadLookupContent(const ContentOptions& options,
                                                 std::string* table98Used, std::string* error) {
  std::unique_ptr<WubiData> data =
      WubiData::Load(options.dataPath.empty() ? DefaultDataPath() : options.dataPath, error);
  if (!data) return nullptr;

  std::unique_ptr<CharCodeTable> table98;
  std::unique_ptr<WordCodeTable> words98;
  // The path is empty, so no table is loaded, only when no path was given and searching is off.
  const std::string table98Path = options.wubi98Path.empty() && !options.findWubi98
                                      ? std::string()
                                      : FindWubi98Table(options.wubi98Path);
  // `table98Used` is written unconditionally, so it must be non-null; it stays empty unless a
  // table loads.
  table98Used->clear();
  if (!table98Path.empty()) {
    std::ifstream in(table98Path);
    auto table = std::make_unique<CharCodeTable>();
    auto words = std::make_unique<WordCodeTable>();
    std::string tableError = in ? std::string() : "cannot read it";
    // A table named in the options that fails to open or parse is fatal. One found by searching is
    // skipped, leaving both tables null.
    if (in && wubi::LoadCharCodes(in, table.get(), &tableError, words.get())) {
      table98 = std::move(table);
      words98 = std::move(words);
      *table98Used = table98Path;
    } else if (!options.wubi98Path.empty()) {
      *error = "Wubi 98 table " + table98Path + ": " + tableError;
      return nullptr;
    }
  }

  std::unique_ptr<GlyphPainter> painter = GlyphPainter::Create(
      options.fontPath.empty() ? pictures::DefaultFontPath() : options.fontPath, error);
  if (!painter) return nullptr;
  std::unique_ptr<OutlineData> outlines = OutlineData::Load(
      options.outlinePath.empty() ? pictures::DefaultOutlineDataPath() : options.outlinePath,
      error);
  // A missing outline store is fatal here, although the constructor itself accepts null outlines.
  if (!outlines) return nullptr;
  return std::make_unique<LookupContent>(std::move(data), std::move(table98), std::move(painter),
                                         std::move(words98), std::move(outlines));
}

}  // namespace zivorna::content
