/*
 * Each write changes the locked copy and bumps that control's version counter; ApplyPending
 * compares each counter with the one last shown and hands the widgets only what changed. From
 * other threads, at most one apply stays posted until it runs.
 */
#include "app/window_bridge.h"

#include <algorithm>
#include <utility>

#include <QMetaObject>
#include <QThread>

namespace zivorna::app {

// labelGiven_ starts at the label's first length, so the first append gives the widget only the
// new bytes.
WindowBridge::WindowBridge(ResultLabel& label, PictureBox& picture, HtmlView& html)
    : labelWidget_(label),
      pictureWidget_(picture),
      htmlWidget_(html),
      label_(label.ShownGbkText()),
      labelGiven_(label_.size()) {}

Text WindowBridge::EntryText() {
  std::lock_guard lock(mutex_);
  return entry_;
}

Text WindowBridge::LabelText() {
  std::lock_guard lock(mutex_);
  return label_;
}

void WindowBridge::SetLabelText(const Text& text) {
  std::unique_lock lock(mutex_);
  label_ = text;
  // A text that grew long and was then replaced by a short one gives its
  // memory back.
  if (label_.capacity() > 2 * label_.size() + 4096) label_.shrink_to_fit();
  labelReplaced_ = true;
  ++labelVersion_;
  RequestApply(lock);
}

void WindowBridge::AppendLabelText(const Text& text) {
  std::unique_lock lock(mutex_);
  label_ += text;
  ++labelVersion_;
  RequestApply(lock);
}

void WindowBridge::SetPicture(const ByteSet& bytes) {
  std::unique_lock lock(mutex_);
  picture_ = bytes;
  ++pictureVersion_;
  RequestApply(lock);
}

void WindowBridge::Navigate(const std::string& filePath) {
  std::unique_lock lock(mutex_);
  pageFile_ = filePath;
  pageHtml_.clear();
  pageWritten_ = false;
  ++pageVersion_;
  RequestApply(lock);
}

void WindowBridge::NavigateWritten(const std::string& filePath, const Text& contents) {
  std::unique_lock lock(mutex_);
  pageFile_ = filePath;
  pageHtml_ = contents;
  pageWritten_ = true;
  ++pageVersion_;
  RequestApply(lock);
}

void WindowBridge::ShowHtml(const Text& page) {
  std::unique_lock lock(mutex_);
  pageFile_.reset();
  pageHtml_ = page;
  pageWritten_ = false;
  ++pageVersion_;
  RequestApply(lock);
}

void WindowBridge::EntryChanged(const Text& text) {
  std::lock_guard lock(mutex_);
  entry_ = text;
}

void WindowBridge::RequestApply(std::unique_lock<std::mutex>& lock) {
  if (QThread::currentThread() == labelWidget_.thread()) {
    // ApplyPending takes the mutex again, and std::mutex is not recursive, so keeping the lock
    // here would deadlock.
    lock.unlock();
    ApplyPending();
    return;
  }
  // ApplyPending clears applyPosted_ under the lock before reading the copy, so a write after that
  // point posts a new apply and is not missed.
  if (applyPosted_) return;
  applyPosted_ = true;
  // Queued to the controls' thread; the controls outlive every writer.
  QMetaObject::invokeMethod(
      &labelWidget_, [this] { ApplyPending(); }, Qt::QueuedConnection);
}

void WindowBridge::ApplyPending() {
  // The widget lays out at most kShownByteLimit bytes; two bytes more let it
  // see that the text goes on past its limit.
  constexpr std::size_t kGivenLimit = ResultLabel::kShownByteLimit + 2;
  std::optional<Text> label;
  bool labelReplaced = false;
  std::optional<ByteSet> picture;
  std::optional<std::optional<std::string>> file;
  Text html;
  bool written = false;
  {
    std::lock_guard lock(mutex_);
    applyPosted_ = false;
    if (shownLabel_ != labelVersion_) {
      labelReplaced = labelReplaced_;
      // Example: with labelGiven_ 10 and a 15-byte label below the limit, an append hands over
      // bytes 10 to 15; once labelGiven_ reaches kGivenLimit, from is not below to, the text is
      // empty and the widget is left alone.
      const std::size_t from = labelReplaced_ ? 0 : labelGiven_;
      const std::size_t to = std::min(label_.size(), kGivenLimit);
      label = from < to ? label_.substr(from, to - from) : Text();
      labelGiven_ = label_.size();
      labelReplaced_ = false;
      shownLabel_ = labelVersion_;
    }
    if (shownPicture_ != pictureVersion_) {
      // Handed over rather than copied: only the widget needs the bytes now.
      picture = std::move(picture_);
      picture_.clear();
      shownPicture_ = pictureVersion_;
    }
    if (shownPage_ != pageVersion_) {
      file = pageFile_;
      html = std::move(pageHtml_);
      pageHtml_.clear();
      written = pageWritten_;
      shownPage_ = pageVersion_;
    }
  }
  // The widgets are changed outside the lock, so writers on other threads never wait on widget
  // work.
  if (label) {
    if (labelReplaced) {
      labelWidget_.SetGbkText(*label);
    } else if (!label->empty()) {
      labelWidget_.AppendGbkText(*label);
    }
  }
  if (picture) pictureWidget_.SetPictureBytes(*picture);
  // The outer optional says the page changed; an empty inner one means there is no file and the
  // HTML text is shown as a page.
  if (file) {
    if (*file && written) {
      htmlWidget_.ShowWrittenFile(**file, std::move(html));
    } else if (*file) {
      htmlWidget_.ShowFile(**file);
    } else {
      htmlWidget_.ShowPage(html);
    }
  }
}

}  // namespace zivorna::app
