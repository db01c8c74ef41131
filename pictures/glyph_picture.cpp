/*
 * Draws character pictures as JPEG bytes with Qt, all on one worker thread owned by GlyphPainter.
 * Create registers the font and starts the painter; each DrawJpeg wraps its drawing in a job,
 * queues it under mutex_ and blocks until the worker has run it. The request form picks DrawSplit,
 * which colours strokes by 字根 and lists roots and code letters, or DrawPlain, which draws the font
 * glyph on a grid with a caption and optional reason. Both end in EncodeJpeg.
 */
#include "pictures/glyph_picture.h"

#include <algorithm>
#include <future>
#include <mutex>

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "pictures/split_palette.h"
#include "pictures/svg_path.h"

#ifndef ZV_SERVER_FONT_PATH
#define ZV_SERVER_FONT_PATH "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
#endif

namespace zivorna::pictures {

namespace {

// Registering fonts is kept to one thread at a time.
std::mutex& FontMutex() {
  // A function-local static, built on first use, so every call shares one mutex.
  static std::mutex m;
  return m;
}

}  // namespace

std::string DefaultFontPath() { return ZV_SERVER_FONT_PATH; }

std::unique_ptr<GlyphPainter> GlyphPainter::Create(const std::string& fontPath, std::string* error) {
  // Application fonts need a GUI application; a plain QCoreApplication, or none, is refused before
  // the font database is touched.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    if (error != nullptr) *error = "drawing pictures needs a QGuiApplication";
    return nullptr;
  }
  std::lock_guard lock(FontMutex());
  const int id = QFontDatabase::addApplicationFont(QString::fromStdString(fontPath));
  const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) {
    if (error != nullptr) {
      *error = "cannot load the font " + fontPath + " (Debian package fonts-wqy-microhei)";
    }
    return nullptr;
  }
  // The first family the file declares is the one every picture draws with.
  return std::unique_ptr<GlyphPainter>(new GlyphPainter(families.front().toStdString()));
}

GlyphPainter::GlyphPainter(std::string family) : family_(std::move(family)) {
  // Started in the body, not the initialiser list, because the loop uses mutex_, wake_ and jobs_,
  // which are declared after thread_ and only exist once the body runs.
  thread_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // The loop leaves only when the queue is empty, so jobs queued before stopping_ was set
      // still run and their callers' waits return.
      if (jobs_.empty()) return;  // stopping, and nothing left to draw
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      // The lock is dropped while a job draws, so other threads can queue more jobs meanwhile.
      lock.unlock();
      job();
      lock.lock();
    }
  });
}

GlyphPainter::~GlyphPainter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // join waits for every queued job, so the painter outlives any drawing in progress.
  wake_.notify_one();
  thread_.join();
}

std::string CodeCaption(std::string_view fullCode) {
  if (fullCode.empty()) return {};
  std::string caption = "86: ";
  for (char c : fullCode) {
    // Only ASCII a to z are upper-cased; digits and other bytes, including UTF-8 ones, pass
    // unchanged: "gghg" gives "86: GGHG".
    caption += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return caption;
}

QTransform OutlineToPicture() {
  const double scale = kGlyphSize / wubi::kOutlineSize;
  // x' = left + x * scale, y' = top + (kOutlineTop - y) * scale.
  return QTransform(scale, 0, 0, -scale, kGlyphLeft, kGlyphTop + wubi::kOutlineTop * scale);
}

std::string GlyphPainter::RunOnPainterThread(std::function<std::string()> job) {
  // Shared with the job, so that it outlives the caller's wait whatever the
  // order in which the two finish.
  auto task = std::make_shared<std::packaged_task<std::string()>>(std::move(job));
  std::future<std::string> result = task->get_future();
  {
    std::lock_guard lock(mutex_);
    // Once the destructor has begun, nothing is queued and the caller gets an empty string at
    // once.
    if (stopping_) return {};
    // The lambda copies the shared_ptr because std::function needs a copyable callable and a
    // packaged_task can only be moved.
    jobs_.emplace_back([task] { (*task)(); });
  }
  wake_.notify_one();
  // Blocks until the worker has run the job; an exception thrown by the job is rethrown here by
  // get.
  return result.get();
}

std::string GlyphPainter::DrawJpeg(char32_t cp, std::string_view caption, PlainReason reason) {
  return RunOnPainterThread(
      [this, cp, text = std::string(caption), reason] { return DrawPlain(cp, text, reason); });
}

std::string GlyphPainter::DrawJpeg(const PictureRequest& request) {
  // Capturing request by reference holds because RunOnPainterThread does not return until the job
  // has run, or never queues it.
  return RunOnPainterThread([this, &request] {
    const PlainReason reason =
        WhyPlain(request.split, request.outline ? &*request.outline : nullptr);
    if (reason != PlainReason::kNone) {
      return DrawPlain(request.cp, CodeCaption(request.fullCode), reason);
    }
    return DrawSplit(request);
  });
}

namespace {

QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

std::string EncodeJpeg(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Quality 90 keeps the 字根 colours true inside thin strokes.
  if (!image.save(&buffer, "JPG", 90)) return {};
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString Utf8(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

std::string GlyphPainter::DrawPlain(char32_t cp, const std::string& caption,
                                    PlainReason reason) const {
  QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // A practice grid (田字格) behind the glyph.
    const QRect box(29, 4, 150, 150);
    painter.setPen(QPen(QColor(0xD0, 0x50, 0x50), 2));
    painter.drawRect(box);
    QPen dashed(QColor(0xE8, 0xA0, 0xA0), 1, Qt::DashLine);
    painter.setPen(dashed);
    painter.drawLine(box.left(), box.center().y(), box.right(), box.center().y());
    painter.drawLine(box.center().x(), box.top(), box.center().x(), box.bottom());

    QFont glyphFont(QString::fromStdString(family_));
    glyphFont.setPixelSize(124);
    painter.setFont(glyphFont);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(&cp, 1));

    QFont captionFont(QString::fromStdString(family_));
    captionFont.setPixelSize(24);
    painter.setFont(captionFont);
    painter.setPen(QColor(0x20, 0x50, 0xA0));
    // The caption row runs from y 156 to 184 and the reason row from 184 to 206, both below the
    // grid square.
    painter.drawText(QRect(0, 156, kPictureWidth, 28), Qt::AlignCenter, Utf8(caption));

    if (reason != PlainReason::kNone) {
      QFont reasonFont(QString::fromStdString(family_));
      reasonFont.setPixelSize(18);
      painter.setFont(reasonFont);
      painter.setPen(ToQColor(kIdentifierGrey));
      painter.drawText(QRect(0, 184, kPictureWidth, 22), Qt::AlignCenter,
                       Utf8(PlainReasonText(reason)));
    }
  }
  return EncodeJpeg(image);
}

std::string GlyphPainter::DrawSplit(const PictureRequest& request) const {
  const wubi::CharOutline& outline = *request.outline;
  const wubi::CharSplit& split = request.split;
  // Every path must parse before anything is coloured.
  std::vector<QPainterPath> strokes;
  strokes.reserve(outline.strokePaths.size());
  const QTransform toPicture = OutlineToPicture();
  for (const std::string& d : outline.strokePaths) {
    std::optional<QPainterPath> path = ParseSvgPath(d);
    if (!path) {
      // One bad path turns the whole picture plain, with the code caption and kBadStrokeData as
      // its reason.
      return DrawPlain(request.cp, CodeCaption(request.fullCode), PlainReason::kBadStrokeData);
    }
    strokes.push_back(toPicture.map(*path));
  }
  // Strokes that no root's strokeGroup names keep root 0 and its colour; a stroke in two groups
  // takes the later root's.
  std::vector<int> rootOfStroke(strokes.size(), 0);
  for (size_t r = 0; r < split.roots.size(); ++r) {
    for (int s : split.roots[r].strokeGroup) rootOfStroke[static_cast<size_t>(s)] = static_cast<int>(r);
  }

  QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
  image.fill(ToQColor(kPictureBackground));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);

  // A faint practice grid (田字格), light enough not to compete with strokes.
  const QRectF box(kGlyphLeft, kGlyphTop, kGlyphSize, kGlyphSize);
  painter.setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 1));
  painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
  painter.setPen(QPen(QColor(0xDC, 0xDC, 0xDC), 1, Qt::DashLine));
  painter.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
  painter.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));

  // The strokes in writing order, each in its 字根's colour.
  painter.setPen(Qt::NoPen);
  for (size_t i = 0; i < strokes.size(); ++i) {
    painter.setBrush(ToQColor(RootColour(static_cast<size_t>(rootOfStroke[i]))));
    painter.drawPath(strokes[i]);
  }

  // The 字根 in writing order, right of the glyph: the form, then its key.
  const QString family = QString::fromStdString(family_);
  // With the glyph square ending at x 150, the column starts at 154 and is 52 pixels wide; its
  // left 55% (28.6 px) holds the form, the rest the key.
  const double columnLeft = kGlyphLeft + kGlyphSize + 4;
  const double columnWidth = kPictureWidth - columnLeft - 2;
  const size_t n = split.roots.size();
  // Rows are at most 36 pixels and centred on the glyph square: 3 roots give 36-pixel rows from y
  // 23, that is 4 + (146 - 108) / 2; 5 roots give 29.2-pixel rows from y 4.
  const double rowHeight = std::min(36.0, kGlyphSize / static_cast<double>(n));
  const double rowsTop = kGlyphTop + (kGlyphSize - rowHeight * static_cast<double>(n)) / 2;
  QFont formFont(family);
  // Both fonts are the row height less 8, at least 10: 28 pixels for 36-pixel rows.
  formFont.setPixelSize(static_cast<int>(std::max(10.0, rowHeight - 8)));
  QFont keyFont(family);
  keyFont.setPixelSize(static_cast<int>(std::max(10.0, rowHeight - 8)));
  keyFont.setBold(true);
  const QFontMetricsF formMetrics(formFont);
  const auto drawable = [&](char32_t c) { return formMetrics.inFontUcs4(static_cast<uint>(c)); };
  for (size_t r = 0; r < n; ++r) {
    const QRectF row(columnLeft, rowsTop + rowHeight * static_cast<double>(r), columnWidth,
                     rowHeight);
    painter.setPen(ToQColor(RootColour(r)));
    // A root the font cannot draw is named by its label (具头 for 𥃭), and
    // a name of two or more characters is made small enough to fit.
    const QString text = Utf8(RootPictureText(split.roots[r], drawable));
    const QRectF formBox(row.left(), row.top(), columnWidth * 0.55, row.height());
    QFont fitted = formFont;
    const double width = formMetrics.horizontalAdvance(text);
    if (width > formBox.width()) {
      // Shrinks in proportion to the overflow, to no less than 8 pixels: a 57.2-pixel form in the
      // 28.6-pixel box takes a 28-pixel font to 14.
      fitted.setPixelSize(std::max(8, static_cast<int>(formFont.pixelSize() * formBox.width() / width)));
    }
    painter.setFont(fitted);
    painter.drawText(formBox, Qt::AlignCenter, text);
    painter.setFont(keyFont);
    // Shifted by the a-to-A offset, so 'g' is drawn as 'G'.
    const char key = static_cast<char>(split.roots[r].key - 'a' + 'A');
    painter.drawText(QRectF(row.left() + columnWidth * 0.55, row.top(), columnWidth * 0.45,
                            row.height()),
                     Qt::AlignCenter, QString(QChar(key)));
  }

  // The full code below: letters typed for a 字根 in its colour, stroke
  // letters in ink, the 识别码 grey in a dashed box with its name.
  const double codeTop = kGlyphTop + kGlyphSize + 4;
  // The code strip spans y 154 to 206 (52 pixels); after the 24-pixel "86" label, 30-pixel cells
  // start at x 30, so four letters end at x 150.
  const double codeHeight = kPictureHeight - codeTop - 2;
  QFont labelFont(family);
  labelFont.setPixelSize(16);
  painter.setFont(labelFont);
  painter.setPen(ToQColor(kInk));
  const double labelWidth = 24;
  painter.drawText(QRectF(kGlyphLeft, codeTop, labelWidth, codeHeight), Qt::AlignCenter,
                   QStringLiteral("86"));
  QFont codeFont(family);
  codeFont.setPixelSize(34);
  codeFont.setBold(true);
  const double cell = 30;
  double x = kGlyphLeft + labelWidth + 2;
  for (const CodeLetter& letter : CodeLetters(split, request.fullCode)) {
    const QRectF cellRect(x, codeTop + 2, cell, codeHeight - 4);
    const QString text(QChar(letter.letter >= 'a' && letter.letter <= 'z'
                                 ? letter.letter - 'a' + 'A'
                                 : letter.letter));
    painter.setFont(codeFont);
    // The 识别码 letter gets the dashed grey box with its name to the right; other letters take their
    // root's colour, or ink when root is negative.
    if (letter.identifier) {
      painter.setPen(QPen(ToQColor(kIdentifierGrey), 1.5, Qt::DashLine));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(cellRect.adjusted(1, 1, -1, -1), 4, 4);
      painter.setPen(ToQColor(kIdentifierGrey));
      painter.drawText(cellRect, Qt::AlignCenter, text);
      QFont nameFont(family);
      nameFont.setPixelSize(17);
      painter.setFont(nameFont);
      painter.drawText(QRectF(x + cell + 2, codeTop, kPictureWidth - x - cell - 4, codeHeight),
                       Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("识别码"));
    } else {
      painter.setPen(letter.root >= 0 ? ToQColor(RootColour(static_cast<size_t>(letter.root)))
                                      : ToQColor(kInk));
      painter.drawText(cellRect, Qt::AlignCenter, text);
    }
    x += cell;
  }
  painter.end();
  return EncodeJpeg(image);
}

}  // namespace zivorna::pictures
