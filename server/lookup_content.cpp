/*
 * Builds each character's page and picture on first request and keeps them in two bounded
 * AnswerCache instances. Page and Picture check the cache, look the character up, build the answer
 * and Put it. When two threads build one character at once, Put keeps the first string stored, and
 * both callers get that string.
 */
#include "server/lookup_content.h"

#include <mutex>

#include "server/pages.h"

namespace zivorna::server {

namespace {

// Pages are small; pictures are bounded in number so that a client walking
// through every character cannot grow memory without limit.
constexpr size_t kMaxCachedPages = 32768;
constexpr size_t kMaxCachedPictures = 4096;

}  // namespace

std::shared_ptr<const std::string> AnswerCache::Get(char32_t key) const {
  std::shared_lock lock(mutex_);
  const auto it = map_.find(key);
  return it == map_.end() ? nullptr : it->second;
}

std::shared_ptr<const std::string> AnswerCache::Put(char32_t key, std::string value) {
  auto item = std::make_shared<const std::string>(std::move(value));
  std::unique_lock lock(mutex_);
  const auto [it, added] = map_.emplace(key, item);
  // A racing Put drops its own string and returns the stored one.
  if (!added) return it->second;
  order_.push_back(key);
  // Eviction follows insertion order; Get never moves a key forward, and an evicted string lives
  // on in answers still holding it.
  if (order_.size() > capacity_) {
    map_.erase(order_.front());
    order_.pop_front();
  }
  return item;
}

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

std::shared_ptr<const std::string> LookupContent::Page(char32_t cp) {
  if (auto cached = pages_.Get(cp)) return cached;
  const std::optional<CharInfo> info = data_->Find(cp);
  if (!info) return nullptr;
  return pages_.Put(cp, BuildCharacterPage(cp, BuildFields(*info, table98_.get(), words98_.get())));
}

std::shared_ptr<const std::string> LookupContent::Picture(char32_t cp) {
  if (auto cached = pictures_.Get(cp)) return cached;
  const std::optional<CharInfo> info = data_->Find(cp);
  if (!info || !painter_) return nullptr;
  PictureRequest request;
  request.cp = cp;
  for (const LeveledCode& c : info->codes86) {
    // The level-4 Wubi 86 code is taken as the full code.
    if (c.level == 4) {
      request.fullCode = c.code;
      break;
    }
  }
  request.split = info->split86;
  if (outlines_) request.outline = outlines_->Find(cp);
  std::string jpeg = painter_->DrawJpeg(request);
  // An empty JPEG counts as no picture and is not cached, so a later request draws again.
  if (jpeg.empty()) return nullptr;
  return pictures_.Put(cp, std::move(jpeg));
}

}  // namespace zivorna::server
