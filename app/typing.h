// Typing a text into the entry box as if from the keyboard (--type).
#pragma once

#include <string>

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace zivorna::app {

// Sends a text's characters as key presses to a widget, one character per
// turn of the event loop, so that every key is handled (and any lookup it
// starts is queued) before the next one arrives.
class KeyboardTyper : public QObject {
  Q_OBJECT

 public:
  // `text` is UTF-8. Nothing is sent before Start().
  KeyboardTyper(QWidget* target, const std::string& text, QObject* parent = nullptr);

  // Sends the first character on the next turn of the event loop; Done
  // follows the last one (at once on the next turn for an empty text). Stops
  // early, without Done, when the target is destroyed.
  void Start();

 signals:
  void Done();

 private:
  void TypeNext();

  QPointer<QWidget> target_;
  std::u32string toType_;
  std::size_t typed_ = 0;
};

}  // namespace zivorna::app
