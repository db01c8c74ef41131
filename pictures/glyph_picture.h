// Pictures of characters, drawn with Qt and encoded as JPEG: the character's
// own strokes coloured by its 字根 when its split is verified, else the glyph
// from the font with a line saying why it is not split.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <QTransform>

#include "pictures/split_picture.h"
#include "wubi/outline.h"
#include "wubi/split.h"

namespace zivorna::pictures {

// The program shows pictures in a 104 x 104 box; twice that size is sharp on
// a 2x display and halves cleanly on a 1x one.
inline constexpr int kPictureWidth = 208;
inline constexpr int kPictureHeight = 208;

// Where the coloured picture draws the character's em square: a square of
// kGlyphSize pixels at (kGlyphLeft, kGlyphTop). The 字根 and their keys are
// listed to its right, the full code below it.
inline constexpr double kGlyphLeft = 4;
inline constexpr double kGlyphTop = 4;
inline constexpr double kGlyphSize = 146;

// Outline coordinates (y up, see wubi/outline.h) to picture pixels.
[[nodiscard]] QTransform OutlineToPicture();

// What the coloured picture needs to know about a character.
struct PictureRequest {
  char32_t cp = 0;
  std::string fullCode;                      // Wubi 86 full code, lower case; may be empty
  wubi::CharSplit split;                     // coloured only when verified
  std::optional<wubi::CharOutline> outline;  // nullopt: no stroke data
};

// "86: GGHG" for "gghg"; empty for an empty code.
[[nodiscard]] std::string CodeCaption(std::string_view fullCode);

class GlyphPainter {
 public:
  // Registers the font file with Qt's font database. Needs a QGuiApplication
  // (or QApplication); null with `*error` set when there is none or the font
  // cannot be loaded.
  static std::unique_ptr<GlyphPainter> Create(const std::string& fontPath, std::string* error);

  ~GlyphPainter();
  GlyphPainter(const GlyphPainter&) = delete;
  GlyphPainter& operator=(const GlyphPainter&) = delete;

  // A kPictureWidth x kPictureHeight JPEG: the character large on a
  // practice grid, with `caption` (its Wubi 86 code) below it. Safe to call
  // from any thread; empty when encoding fails.
  // With a reason other than kNone, a line below the caption gives it.
  [[nodiscard]] std::string DrawJpeg(char32_t cp, std::string_view caption,
                                     PlainReason reason = PlainReason::kNone);

  // The character's picture: its strokes filled in the colours of their
  // 字根 (split_palette.h), each 字根 with its key beside it, and the full
  // code with the 识别码 set apart in a dashed grey box; the plain picture
  // with the reason (WhyPlain) when the split cannot be shown, including
  // when a stroke's path does not parse. Safe to call from any thread.
  [[nodiscard]] std::string DrawJpeg(const PictureRequest& request);

 private:
  explicit GlyphPainter(std::string family);
  std::string RunOnPainterThread(std::function<std::string()> job);
  std::string DrawPlain(char32_t cp, const std::string& caption, PlainReason reason) const;
  std::string DrawSplit(const PictureRequest& request) const;

  std::string family_;
  // Every drawing is done on this one thread: Qt keeps its font engines and
  // glyph caches per thread, so drawing on each server worker would map the
  // font and cache its glyphs once per worker.
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
};

// The font the server draws with, from the Debian package fonts-wqy-microhei.
[[nodiscard]] std::string DefaultFontPath();

}  // namespace zivorna::pictures
