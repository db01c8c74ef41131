#include "app/program.h"

#include <cstdio>

#include <QMetaObject>
#include <QPixmap>
#include <QWindow>

#include "app/state_json.h"
#include "lookup/result_file.h"
#include "server/lookup_server.h"
#include "web/http_get.h"
#include "web/probe.h"

namespace zivorna::app {

const Text& StatusNoLookupServer() {
  // "\r\n\r\n查询服务器未能启动" (the lookup server could not start)
  static const Text text =
      "\r\n\r\n\xB2\xE9\xD1\xAF\xB7\xFE\xCE\xF1\xC6\xF7\xCE\xB4\xC4\xDC\xC6\xF4\xB6\xAF";
  return text;
}

Program::Program(ProgramState& state, ProgramOptions options)
    : state_(state),
      options_(std::move(options)),
      resultFolder_(options_.resultFolder.empty() ? DefaultResultFolder() : options_.resultFolder) {
  // Result files of programs that ended without removing theirs (killed,
  // crashed) are of no use to anyone.
  RemoveStaleResultFiles(resultFolder_);
  if (options_.serverUrl) {
    baseUrl_ = *options_.serverUrl;
  } else {
    std::string error;
    server::ServerOptions serverOptions;
    serverOptions.dataPath = options_.serverDataPath;
    server_ = server::LookupServer::Start(serverOptions, &error);
    if (server_) {
      baseUrl_ = server_->BaseUrl();
    } else {
      serverFailed_ = true;
      std::fprintf(stderr, "zivorna: the bundled lookup server could not start: %s\n",
                   error.c_str());
    }
  }
  if (options_.probeUrl) {
    SetProbeUrl(*options_.probeUrl);
  } else if (server_) {
    SetProbeUrl(baseUrl_ + "/");
  }
}

Program::~Program() {
  StopLookups();
  StopServer();
  RemoveOwnResultFile(resultFolder_);
}

bool Program::Open(QString* error) {
  window_ = std::make_unique<MainWindow>();
  // Creates the native window now (it is shown later), so that a window
  // system that refuses it is noticed before anything else runs.
  (void)window_->winId();
  if (window_->windowHandle() == nullptr || window_->windowHandle()->handle() == nullptr) {
    if (error != nullptr) *error = QStringLiteral("The main window could not be created.");
    window_.reset();
    return false;
  }
  WindowBridge& controls = window_->Controls();

  if (!serverFailed_) {
    worker_ = std::make_unique<LookupWorker>(
        state_, controls, LookupSettings{baseUrl_, resultFolder_, {}, {}});
    // Runs on the worker's thread: only posts to this object's thread.
    worker_->SetIdleHandler([this] {
      QMetaObject::invokeMethod(this, &Program::CheckIdle, Qt::QueuedConnection);
    });
  }

  HandlerServices services;
  if (serverFailed_ && !options_.probeUrl) {
    // Nothing to look up, and no probe page of our own: report the network
    // as unreachable rather than reach out to the public probe page.
    services.probe = [] { return false; };
  } else {
    services.probe = [] { return ProbeNetwork(); };
  }
  services.fetchPicture = [](const Text& url) { return HttpGetBytes(url); };
  services.startLookup = [this] { QueueLookup(); };
  services.lookupBaseUrl = baseUrl_;
  handlers_ = std::make_unique<WindowHandlers>(controls, std::move(services));
  window_->Entry()->SetCharFilter([this](int code) { return handlers_->OnEntryCharInput(code); });

  handlers_->OnMainWindowCreated();
  if (serverFailed_) controls.AppendLabelText(StatusNoLookupServer());

  window_->ShowCentred();
  window_->activateWindow();
  window_->Entry()->setFocus();

  typer_ = std::make_unique<KeyboardTyper>(window_->Entry(), options_.typeText.value_or(""));
  connect(typer_.get(), &KeyboardTyper::Done, this, [this] {
    typingDone_ = true;
    CheckIdle();
  });
  typer_->Start();
  return true;
}

void Program::QueueLookup() {
  if (!worker_) return;
  // The filter runs before its character reaches the entry box; the lookup
  // is queued once the key has been handled, so that it reads the entry box
  // with the new character in it.
  ++queuedStarts_;
  QMetaObject::invokeMethod(
      this,
      [this] {
        --queuedStarts_;
        if (worker_) worker_->Start();
        CheckIdle();
      },
      Qt::QueuedConnection);
}

void Program::CheckIdle() {
  if (idleReported_ || !window_ || !typingDone_ || queuedStarts_ > 0) return;
  if (worker_ && !worker_->Idle()) return;
  idleReported_ = true;
  window_->Controls().ApplyPending();
  if (options_.screenshotPath) {
    const QString path = QString::fromStdString(*options_.screenshotPath);
    if (!window_->grab().save(path, "PNG")) {
      std::fprintf(stderr, "zivorna: could not save the screenshot to %s\n", qUtf8Printable(path));
      screenshotFailed_ = true;
    }
  }
  emit Idle();
  if (options_.exitWhenIdle) window_->close();
}

void Program::StopLookups() {
  if (worker_) worker_->Stop();
  if (window_) window_->Controls().ApplyPending();
}

void Program::StopServer() {
  if (server_) server_->Stop();
}

QByteArray Program::StateJson() const { return WindowStateJson(window_.get()); }

}  // namespace zivorna::app
