// The wiring of window, handlers, lookups and lookup server for one run of
// the program, and its orderly end.
#pragma once

#include <filesystem>
#include <memory>

#include <QObject>
#include <QString>

#include "app/command_line.h"
#include "app/handlers.h"
#include "app/main_window.h"
#include "app/typing.h"
#include "lookup/lookup_worker.h"
#include "lookup/program_state.h"

namespace zivorna::server {
class LookupServer;
}

namespace zivorna::app {

// The GBK status line shown when the bundled lookup server cannot start.
[[nodiscard]] const Text& StatusNoLookupServer();

// One run of the program: the window, its handlers, the lookup worker and,
// unless another lookup server is named, the bundled server. Creating it
// clears away the result files of programs that no longer run; destroying it
// removes its own.
class Program : public QObject {
  Q_OBJECT

 public:
  // `state` must outlive the program.
  Program(ProgramState& state, ProgramOptions options);
  ~Program() override;

  // Creates the window, runs its created handler and shows it; then types
  // the --type text and watches for idle. False (with `*error`) when the
  // window cannot be made.
  bool Open(QString* error);

  // Ends every activity that could still touch the window or the state:
  // stops the worker (aborting transfers in flight) and brings the widgets
  // up to date. Idempotent.
  void StopLookups();
  // Stops the bundled server. Idempotent.
  void StopServer();

  // The state --print-state prints: one JSON object, texts in UTF-8.
  [[nodiscard]] QByteArray StateJson() const;

  [[nodiscard]] MainWindow* Window() const { return window_.get(); }
  [[nodiscard]] LookupWorker* Worker() const { return worker_.get(); }
  [[nodiscard]] const Text& LookupBaseUrl() const { return baseUrl_; }
  // Whether the --screenshot picture could not be saved.
  [[nodiscard]] bool ScreenshotFailed() const { return screenshotFailed_; }

 signals:
  // Start-up, the typed text and every lookup it started have finished.
  void Idle();

 private:
  void QueueLookup();
  void CheckIdle();

  ProgramState& state_;
  ProgramOptions options_;
  // Where this program's result file goes; the file is removed at exit.
  std::filesystem::path resultFolder_;
  std::unique_ptr<server::LookupServer> server_;
  Text baseUrl_;
  bool serverFailed_ = false;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<LookupWorker> worker_;
  std::unique_ptr<WindowHandlers> handlers_;
  std::unique_ptr<KeyboardTyper> typer_;  // the --type text; destroyed before the window
  bool typingDone_ = false;
  int queuedStarts_ = 0;
  bool idleReported_ = false;
  bool screenshotFailed_ = false;
};

}  // namespace zivorna::app
