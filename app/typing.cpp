/*
 * Turns the UTF-8 text into code points once, then sends one per event-loop turn by posting
 * TypeNext again through a zero-delay timer.
 */
#include "app/typing.h"

#include <QString>
#include <QTimer>

#include "app/entry_box.h"

namespace zivorna::app {

KeyboardTyper::KeyboardTyper(QWidget* target, const std::string& text, QObject* parent)
    : QObject(parent), target_(target) {
  // Counting code points makes a character outside the BMP one key press, not two.
  for (uint c : QString::fromStdString(text).toUcs4()) toType_.push_back(static_cast<char32_t>(c));
}

void KeyboardTyper::Start() { QTimer::singleShot(0, this, &KeyboardTyper::TypeNext); }

void KeyboardTyper::TypeNext() {
  if (!target_) return;
  if (typed_ >= toType_.size()) {
    emit Done();
    return;
  }
  SendCharacterKey(target_, toType_[typed_++]);
  QTimer::singleShot(0, this, &KeyboardTyper::TypeNext);
}

}  // namespace zivorna::app
