#include "app/controls.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <utility>

#include "platform/gbk.h"

namespace zivorna::app {

QString LabelDisplayText(const Text& gbk) {
  QString shown = QString::fromStdU16String(platform::GbkToUtf16(gbk));
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

ResultLabel::ResultLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setFrameShape(QFrame::NoFrame);
  setMargin(0);
  setIndent(0);
  setTextInteractionFlags(Qt::NoTextInteraction);
}

void ResultLabel::Keep(std::string_view text) {
  for (const char c : text) {
    if (clipped_) return;
    const auto byte = static_cast<unsigned char>(c);
    if (expectTrail_) {
      expectTrail_ = false;
      shown_.push_back(c);
      continue;
    }
    if (byte == '\n' && afterCr_) {  // the second half of "\r\n"
      afterCr_ = false;
      shown_.push_back(c);
      continue;
    }
    afterCr_ = false;
    if (byte == '\r' || byte == '\n') {
      if (lineBreaks_ + 1 >= kShownLineLimit) {
        clipped_ = true;
        return;
      }
      ++lineBreaks_;
      afterCr_ = byte == '\r';
      shown_.push_back(c);
      continue;
    }
    // GBK: a byte from 0x81 to 0xFE leads a double-byte character.
    const bool lead = byte >= 0x81 && byte <= 0xFE;
    if (shown_.size() + (lead ? 2 : 1) > kShownByteLimit) {
      clipped_ = true;
      return;
    }
    expectTrail_ = lead;
    shown_.push_back(c);
  }
}

void ResultLabel::SetGbkText(std::string_view text) {
  shown_.clear();
  lineBreaks_ = 0;
  afterCr_ = false;
  expectTrail_ = false;
  clipped_ = false;
  Keep(text);
  setText(LabelDisplayText(shown_));
}

void ResultLabel::AppendGbkText(std::string_view text) {
  const std::size_t before = shown_.size();
  Keep(text);
  if (shown_.size() != before) setText(LabelDisplayText(shown_));
}

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
}

QSize PictureBox::BoxPixels() const { return (QSizeF(size()) * devicePixelRatioF()).toSize(); }

QImage PictureBox::Decode(const QSize& pixels, QSize* own) const {
  QByteArray data = QByteArray::fromRawData(bytes_.constData(), bytes_.size());
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  // A picture larger than the box is decoded straight at the box's size:
  // the JPEG decoder then scales while decoding (averaging, as the
  // stretch below does), which costs a fraction of a full decode followed
  // by a scale. Decoding is bounded by the image reader's allocation limit,
  // so a picture that claims a huge size fails instead of exhausting memory.
  const QSize size = reader.size();
  if (own != nullptr) *own = size;
  if (!pixels.isEmpty() && size.width() >= pixels.width() && size.height() >= pixels.height()) {
    reader.setScaledSize(pixels);
  }
  return reader.read();
}

void PictureBox::SetPictureBytes(const ByteSet& bytes) {
  bytes_ = QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
  image_ = QImage();
  pictureSize_ = QSize(0, 0);
  scaled_ = QImage();
  if (!bytes_.isEmpty()) {
    QSize own;
    image_ = Decode(BoxPixels(), &own);
    if (!image_.isNull()) pictureSize_ = own.isValid() ? own : image_.size();
  }
  if (image_.isNull()) bytes_.clear();
  update();
}

void PictureBox::paintEvent(QPaintEvent* /*event*/) {
  if (image_.isNull()) return;
  // Stretched once per picture and box size, averaging every source pixel
  // (a filtered draw would sample a few and drop the rest when shrinking),
  // at the screen's own pixel density so that a 2x display gets every pixel.
  // A box whose size in device pixels changed since decoding (another
  // screen) decodes the picture anew for it.
  const qreal ratio = devicePixelRatioF();
  const QSize pixels = BoxPixels();
  if (scaled_.size() != pixels) {
    if (image_.size() != pixels && pictureSize_.width() >= pixels.width() &&
        pictureSize_.height() >= pixels.height()) {
      const QImage again = Decode(pixels, nullptr);
      if (!again.isNull()) image_ = again;
    }
    scaled_ = image_.size() == pixels
                  ? image_
                  : image_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled_.setDevicePixelRatio(ratio);
  }
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), scaled_);
}

HtmlView::HtmlView(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setUndoRedoEnabled(false);
}

void HtmlView::ShowFile(const std::string& path) {
  file_ = path;
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    html_.reset();
    clear();
    return;
  }
  const QByteArray bytes = file.readAll();
  html_ = Text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  setHtml(QString::fromStdU16String(platform::GbkToUtf16(*html_)));
}

void HtmlView::ShowWrittenFile(const std::string& path, Text contents) {
  file_ = path;
  html_ = std::move(contents);
  setHtml(QString::fromStdU16String(platform::GbkToUtf16(*html_)));
}

void HtmlView::ShowPage(const Text& page) {
  file_.reset();
  html_ = page;
  setHtml(QString::fromStdU16String(platform::GbkToUtf16(page)));
}

QVariant HtmlView::loadResource(int /*type*/, const QUrl& /*name*/) {
  // The pages are given whole (ShowFile reads the result file itself), so
  // any resource the document asks for is something a page refers to:
  // refused.
  return {};
}

}  // namespace zivorna::app
