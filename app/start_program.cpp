#include "app/start_program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <xcb/xcb.h>

#include <QApplication>
#include <QMessageBox>

#include "app/command_line.h"
#include "app/exit_routines.h"
#include "app/program.h"
#include "app/quit_signals.h"
#include "lookup/program_state.h"

#ifndef ZIVORNA_APP_ID
#define ZIVORNA_APP_ID "zivorna"
#endif

namespace zivorna::app {
namespace {

// Whether a window system is named at all; without one Qt would end the
// process with its own fatal error instead of letting us report it.
bool HasWindowSystem(int argc, char** argv) {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return true;
  }
  return false;
}

// The platform Qt will load: the -platform argument, else QT_QPA_PLATFORM
// (the first of a list), else Qt's default, X11 ("xcb").
std::string PlatformToLoad(int argc, char** argv) {
  std::string name;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
      name = argv[i + 1];
    }
  }
  if (name.empty()) {
    const char* value = std::getenv("QT_QPA_PLATFORM");
    if (value != nullptr) name = value;
  }
  name = name.substr(0, name.find_first_of(";:"));  // "xcb:option" and lists
  return name.empty() ? "xcb" : name;
}

// Whether the X display that DISPLAY names accepts a connection. Qt's X11
// platform ends the process (SIGABRT) when it cannot connect, so the program
// asks first and reports a display that does not answer itself.
bool XDisplayAnswers() {
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen);
  const bool answers = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answers;
}

bool AsksForInformation(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    for (const char* flag : {"-h", "--help", "-help", "-?", "--help-all", "-v", "--version"}) {
      if (std::strcmp(argv[i], flag) == 0) return true;
    }
  }
  return false;
}

}  // namespace

int StartProgram(int argc, char** argv) {
  if (AsksForInformation(argc, argv)) {
    // Help and version only print: they need no display, not even when the
    // one named does not answer.
    qputenv("QT_QPA_PLATFORM", "offscreen");
  } else if (!HasWindowSystem(argc, argv)) {
    std::fputs("zivorna: cannot open the window: no display (DISPLAY is not set).\n", stderr);
    return -1;
  } else if (PlatformToLoad(argc, argv) == "xcb" && !XDisplayAnswers()) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr,
                 "zivorna: cannot open the window: no display (the X display '%s' does not "
                 "answer).\n",
                 display != nullptr ? display : "");
    return -1;
  }
  QApplication::setApplicationName(QStringLiteral("zivorna"));
  // The installed desktop entry's name, by which Wayland compositors find the
  // window's menu entry and icon (X11 desktops match StartupWMClass).
  QGuiApplication::setDesktopFileName(QStringLiteral(ZIVORNA_APP_ID));
  QApplication::setApplicationVersion(QString::fromLatin1(ProgramVersion()));
  QApplication app(argc, argv);
  const ParsedCommandLine parsed = ParseCommandLine(QApplication::arguments());
  if (parsed.exitCode) return *parsed.exitCode;

  ProgramState state;
  InitProgramState(state);
  ExitRoutines exitRoutines;
  exitRoutines.Register("ReleaseProgramState", [&state] { ReleaseProgramState(state); });

  int exitCode = 0;
  Program program(state, parsed.options);
  QString error;
  const bool opened = program.Open(&error);
  if (opened) {
    CloseOnQuitSignals(program.Window());
    QApplication::exec();
    if (program.ScreenshotFailed()) exitCode = 2;
  } else {
    QMessageBox::critical(nullptr, QStringLiteral("Zivorna"), error);
    exitCode = -1;
  }
  // No lookup may touch the state once it is released: stop them first.
  program.StopLookups();
  exitRoutines.RunAll();
  if (opened && parsed.options.printState) {
    const QByteArray json = program.StateJson();
    std::fwrite(json.constData(), 1, static_cast<std::size_t>(json.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  program.StopServer();
  return exitCode;
}

}  // namespace zivorna::app
