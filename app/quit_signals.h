// Ending the program on SIGINT and SIGTERM through its normal path.
#pragma once

#include <QWidget>

namespace zivorna::app {

// Closes `window` on SIGINT and SIGTERM, so that a terminal's Ctrl+C or a
// service manager ends the program as closing the window does. Call once,
// on the window's thread, with the window that ends the event loop.
void CloseOnQuitSignals(QWidget* window);

}  // namespace zivorna::app
