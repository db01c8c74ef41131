// The real window on a real X11 desktop: the program runs on a virtual X
// server (Xvfb) of its own, under a window manager that draws frames
// (openbox), driven with real pointer events (xdotool). Offscreen runs have
// no frame at all, so the frame's size, the window's placement and what the
// window manager lets the user do with it show up only here.
//
// Xvfb, openbox, xdotool, xprop and xwininfo come from scripts/setup.sh; a
// missing one fails the test rather than skipping it.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "tests/support/raw_test_server.h"

// Rectangles in failure messages as x,y widthxheight.
void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "x" << s.height(); }

namespace zivorna::app {
namespace {

using zivorna::testing::ClosedPort;

constexpr QSize kScreen{1280, 1024};
constexpr QSize kOuterSize{561, 565};
// Every control lies within this much of the client area.
constexpr QSize kControlsExtent{528, 512};

// Waits up to `ms` for `done`, polling.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QThread::msleep(20);
  }
  return true;
}

void Stop(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(5000);
  }
}

// A virtual X server on a display number it picks itself (-displayfd), with
// openbox managing its windows. Both end with the suite.
class Desktop {
 public:
  // Empty on success, else what went wrong.
  std::string Start() {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
        return std::string(tool) + " is not installed; run scripts/setup.sh";
      }
    }
    server_.setProgram(QStringLiteral("Xvfb"));
    server_.setArguments({"-displayfd", "1", "-screen", "0",
                          QStringLiteral("%1x%2x24").arg(kScreen.width()).arg(kScreen.height()),
                          "-nolisten", "tcp", "-noreset"});
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    server_.start();
    if (!server_.waitForStarted(10000)) return "Xvfb did not start";
    const bool named = WaitFor(
        [this] {
          (void)server_.waitForReadyRead(50);
          return server_.canReadLine();
        },
        10000);
    if (!named) {
      return "Xvfb named no display: " + server_.readAllStandardError().toStdString();
    }
    display_ = QStringLiteral(":") + QString::fromLatin1(server_.readLine().trimmed());

    manager_.setProcessEnvironment(Environment());
    manager_.setProgram(QStringLiteral("openbox"));
    manager_.setArguments({"--sm-disable"});
    manager_.start();
    if (!manager_.waitForStarted(10000)) return "openbox did not start";
    const bool managing = WaitFor(
        [this] { return Run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"); },
        10000);
    if (!managing) return "openbox did not take over the display " + display_.toStdString();
    return {};
  }

  ~Desktop() {
    Stop(manager_);
    Stop(server_);
  }

  // The environment of a program on this display.
  [[nodiscard]] QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "http_proxy", "HTTP_PROXY",
                             "all_proxy", "XAUTHORITY"}) {
      env.remove(QString::fromLatin1(name));
    }
    env.insert(QStringLiteral("DISPLAY"), display_);
    return env;
  }

  // Runs an X tool on this display; its standard output.
  [[nodiscard]] QString Run(const char* tool, const QStringList& args) const {
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.start(QString::fromLatin1(tool), args);
    if (!process.waitForFinished(10000)) {
      process.kill();
      process.waitForFinished();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
  }

 private:
  QProcess server_;
  QProcess manager_;
  QString display_;
};

// Where the window is: its client area and the frame around it.
struct Placement {
  QRect client;
  QRect outer;
};

class DesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = new Desktop;
    error_ = desktop_->Start();
  }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(error_.empty()) << "the desktop could not be set up: " << error_;
    ASSERT_TRUE(home_.isValid());
    // No lookup server and no probe page answer: the window is all there is.
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort());
    QProcessEnvironment env = desktop_->Environment();
    env.insert(QStringLiteral("HOME"), home_.path());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.path());
    // Under AddressSanitizer: libxkbcommon-x11, which Qt's X11 platform
    // loads, hands strndup keymap names that are not NUL-terminated, which
    // strict string checks report although strndup stops at the length.
    if (env.contains(QStringLiteral("ASAN_OPTIONS"))) {
      env.insert(QStringLiteral("ASAN_OPTIONS"),
                 env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":strict_string_checks=0"));
    }
    program_.setProcessEnvironment(env);
    program_.start(QStringLiteral(ZIVORNA_BINARY), {"--server", closed, "--probe", closed + "/"});
    ASSERT_TRUE(program_.waitForStarted(10000));
    ASSERT_TRUE(WaitFor(
        [this] { return program_.state() == QProcess::NotRunning || !WindowId().isEmpty(); }, 20000));
    ASSERT_EQ(program_.state(), QProcess::Running)
        << "the program ended before its window showed: " << program_.readAllStandardError().toStdString();
    ASSERT_TRUE(WaitFor([this] { return !WindowId().isEmpty(); }, 1000)) << "the window never showed";
    window_ = WindowId();
  }

  void TearDown() override {
    if (program_.state() == QProcess::NotRunning) return;
    program_.terminate();  // closes the window, as its close button does
    EXPECT_TRUE(program_.waitForFinished(10000));
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_.exitCode(), 0) << program_.readAllStandardError().toStdString();
    Stop(program_);
  }

  // The id of the program's visible top-level window, empty before it shows.
  [[nodiscard]] QString WindowId() const {
    return desktop_->Run("xdotool", {"search", "--onlyvisible", "--name", "^Zivorna$"})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
        .value(0);
  }

  // The window's client area and its frame, once the window manager has
  // framed it.
  [[nodiscard]] std::optional<Placement> Where() const {
    const QString info = desktop_->Run("xwininfo", {"-id", window_});
    const auto number = [&info](const char* label) {
      const QRegularExpression re(QString::fromLatin1(label) + QStringLiteral(":\\s*(-?\\d+)"));
      return re.match(info).captured(1).toInt();
    };
    const QRect client(number("Absolute upper-left X"), number("Absolute upper-left Y"),
                       number("Width"), number("Height"));
    const QRegularExpressionMatch extents =
        QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"))
            .match(desktop_->Run("xprop", {"-id", window_, "_NET_FRAME_EXTENTS"}));
    if (!extents.hasMatch() || client.isEmpty()) return std::nullopt;
    const int left = extents.captured(1).toInt();
    const int right = extents.captured(2).toInt();
    const int top = extents.captured(3).toInt();
    const int bottom = extents.captured(4).toInt();
    return Placement{client, client.adjusted(-left, -top, right, bottom)};
  }

  // Waits until the frame is `want` (or the time is up); the placement then.
  [[nodiscard]] std::optional<Placement> WaitForOuter(const QRect& want) const {
    std::optional<Placement> now;
    WaitFor([&] {
      now = Where();
      return now && now->outer == want;
    });
    return now;
  }

  // Drags the title bar by `by` with the left button, in small steps as a
  // hand would.
  void DragTitleBar(const Placement& from, QPoint by) const {
    const QPoint grab(from.outer.x() + from.outer.width() / 3, from.outer.y() + (from.client.y() - from.outer.y()) / 2);
    const auto move = [this](QPoint p) {
      (void)desktop_->Run("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y())});
      QThread::msleep(60);
    };
    move(grab);
    (void)desktop_->Run("xdotool", {"mousedown", "1"});
    QThread::msleep(60);
    for (int step = 1; step <= 4; ++step) move(grab + by * step / 4);
    (void)desktop_->Run("xdotool", {"mouseup", "1"});
    QThread::msleep(200);
  }

  static Desktop* desktop_;
  static std::string error_;
  QTemporaryDir home_;
  QProcess program_;
  QString window_;
};

Desktop* DesktopTest::desktop_ = nullptr;
std::string DesktopTest::error_;

TEST_F(DesktopTest, FrameHasTheOuterSizeCentredAndKeepsItWhileDragged) {
  const QRect centred(QPoint((kScreen.width() - kOuterSize.width()) / 2,
                             (kScreen.height() - kOuterSize.height()) / 2),
                      kOuterSize);
  std::optional<Placement> shown = WaitForOuter(centred);
  ASSERT_TRUE(shown) << "the window was never framed";
  EXPECT_EQ(shown->outer, centred) << "client area " << ::testing::PrintToString(shown->client);
  // The frame is taken from the outer size, and the controls still fit.
  EXPECT_LT(shown->client.width(), kOuterSize.width());
  EXPECT_LT(shown->client.height(), kOuterSize.height());
  EXPECT_GE(shown->client.width(), kControlsExtent.width());
  EXPECT_GE(shown->client.height(), kControlsExtent.height());

  // Each drag moves the window by exactly the drag and changes nothing else:
  // no jump back to the centre, no change of size.
  for (const QPoint by : {QPoint(60, 45), QPoint(-110, -30), QPoint(25, 70)}) {
    const Placement before = *shown;
    DragTitleBar(before, by);
    shown = WaitForOuter(before.outer.translated(by));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->outer, before.outer.translated(by)) << "drag by " << by.x() << "," << by.y();
    EXPECT_EQ(shown->client.size(), before.client.size());
  }
}

TEST_F(DesktopTest, WindowCanBeMinimisedAndClosedButNotMaximisedOrResized) {
  std::optional<Placement> shown;
  ASSERT_TRUE(WaitFor([&] { return (shown = Where()).has_value(); }));
  const QString actions = desktop_->Run("xprop", {"-id", window_, "_NET_WM_ALLOWED_ACTIONS"});
  struct Case {
    const char* action;
    bool allowed;
  };
  const Case cases[] = {
      {"_NET_WM_ACTION_MINIMIZE", true},      {"_NET_WM_ACTION_CLOSE", true},
      {"_NET_WM_ACTION_MOVE", true},          {"_NET_WM_ACTION_MAXIMIZE_HORZ", false},
      {"_NET_WM_ACTION_MAXIMIZE_VERT", false}, {"_NET_WM_ACTION_RESIZE", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(actions.contains(QString::fromLatin1(c.action)), c.allowed)
        << c.action << " in " << actions.toStdString();
  }

  // A double click on the title bar maximises a window that may be
  // maximised; this one stays as it is.
  const Placement before = *shown;
  const QPoint title(before.outer.x() + before.outer.width() / 3,
                     before.outer.y() + (before.client.y() - before.outer.y()) / 2);
  (void)desktop_->Run("xdotool", {"mousemove", QString::number(title.x()), QString::number(title.y()),
                                  "click", "--repeat", "2", "--delay", "80", "1"});
  QThread::msleep(400);
  shown = Where();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->outer, before.outer);
  EXPECT_FALSE(desktop_->Run("xprop", {"-id", window_, "_NET_WM_STATE"}).contains("MAXIMIZED"));
}

}  // namespace
}  // namespace zivorna::app
