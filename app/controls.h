// The window's display controls: the label that keeps its GBK text, the
// picture box that stretches a decoded picture over its area, and the HTML
// view that shows the result page and loads nothing else.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QImage>
#include <QLabel>
#include <QTextBrowser>
#include <QWidget>

#include "text/text.h"

namespace zivorna::app {

// A plain-text label (never markup) drawn from the top left, wrapped at word
// boundaries and clipped to its area.
//
// Only the start of a long text can be seen: the label's area holds about
// ten lines. So the label keeps and lays out no more than its first
// kShownLineLimit lines and kShownByteLimit bytes (whole characters); the
// rest would lie below its bottom edge. Appending to a text that already
// reaches past that limit costs nothing, however long the text has grown.
// The whole text is kept by the window's controls (WindowBridge).
class ResultLabel : public QLabel {
  Q_OBJECT

 public:
  static constexpr int kShownLineLimit = 64;
  static constexpr std::size_t kShownByteLimit = 8192;

  explicit ResultLabel(QWidget* parent = nullptr);
  // Replaces the text (GBK).
  void SetGbkText(std::string_view text);
  // Appends to the text (GBK). The result shows exactly as if the whole text
  // had been given to SetGbkText, also when a line break ("\r\n") or a
  // double-byte character is split between two calls.
  void AppendGbkText(std::string_view text);
  // The part of the text the label keeps: the whole text when it lies within
  // the limits above, else its start up to them.
  [[nodiscard]] const Text& ShownGbkText() const { return shown_; }
  // Whether text was left out for lying past the limits.
  [[nodiscard]] bool Clipped() const { return clipped_; }

 private:
  // Adds the bytes of `text` that lie within the limits to shown_.
  void Keep(std::string_view text);

  Text shown_;
  int lineBreaks_ = 0;       // line breaks in shown_
  bool afterCr_ = false;     // shown_ ends with "\r": a "\n" next ends that same break
  bool expectTrail_ = false;  // shown_ ends with the lead byte of a double-byte character
  bool clipped_ = false;
};

// The text a label shows for a GBK text: "\r\n" and a lone "\r" become line
// breaks, bytes that are not GBK show as U+FFFD.
[[nodiscard]] QString LabelDisplayText(const Text& gbk);

// Shows a picture decoded from encoded image bytes, stretched to fill the
// box; empty or undecodable bytes leave it without a picture.
class PictureBox : public QWidget {
  Q_OBJECT

 public:
  explicit PictureBox(QWidget* parent = nullptr);
  void SetPictureBytes(const ByteSet& bytes);
  [[nodiscard]] bool HasPicture() const { return !image_.isNull(); }
  // The decoded picture's own size (before stretching); empty without one.
  [[nodiscard]] QSize PictureSize() const { return pictureSize_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The box's size in device pixels.
  [[nodiscard]] QSize BoxPixels() const;
  // bytes_ decoded, at `pixels` when the picture is at least that large;
  // `own` (if given) receives the picture's own size.
  [[nodiscard]] QImage Decode(const QSize& pixels, QSize* own) const;

  QByteArray bytes_;         // the encoded picture shown; empty without one
  QImage image_;             // decoded, at the box's device pixels when it was larger
  QSize pictureSize_{0, 0};  // the picture's own size; 0 x 0 without one
  QImage scaled_;            // image_ at the box's size in device pixels
};

// The HTML view. It shows the result file (GBK HTML) or a page given
// directly; it runs no scripts (the document model has none), follows no
// links and loads no resource of its own: images, style sheets and the like
// that a page refers to are refused, so a page can never make the program
// reach the network or read other files.
class HtmlView : public QTextBrowser {
  Q_OBJECT

 public:
  explicit HtmlView(QWidget* parent = nullptr);
  // Reads the file (GBK HTML) and shows it. A file that cannot be read
  // leaves the view empty.
  void ShowFile(const std::string& path);
  // Shows the file at `path` that was just written with `contents`, from
  // those bytes rather than reading it back: as ShowFile would show it.
  void ShowWrittenFile(const std::string& path, Text contents);
  // Shows a page (GBK HTML) given directly.
  void ShowPage(const Text& page);

  // The file last shown, if the view shows one.
  [[nodiscard]] const std::optional<std::string>& ShownFile() const { return file_; }
  // The GBK HTML the view shows; none before the first page or when the
  // file could not be read.
  [[nodiscard]] const std::optional<Text>& ShownHtml() const { return html_; }

  QVariant loadResource(int type, const QUrl& name) override;

 private:
  std::optional<std::string> file_;
  std::optional<Text> html_;
};

}  // namespace zivorna::app
