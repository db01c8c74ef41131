// The window's state as --print-state prints it.
#pragma once

#include <QByteArray>

#include "app/main_window.h"

namespace zivorna::app {

// One JSON object, texts in UTF-8: {"title", "entry", "label", "picture":
// {"width", "height"} or null, "html_file", "html"}; the label is the whole
// text the bridge holds, not only the part the widget shows. `{}` when there
// is no window.
[[nodiscard]] QByteArray WindowStateJson(MainWindow* window);

}  // namespace zivorna::app
