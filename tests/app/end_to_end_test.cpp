// The program as a whole: the real binary, run offscreen against lookup and
// probe servers on loopback, typed into with --type, its final state read
// from --print-state.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "tests/support/gbk_text.h"
#include "tests/support/local_server.h"
#include "tests/support/raw_test_server.h"

namespace zivorna::app {
namespace {

using namespace std::chrono_literals;
using zivorna::testing::ClosedPort;
using zivorna::testing::Gbk;

// Builds a solid image of the given size as JPEG, so a test can check that the program read back
// exactly that width and height (50x40 below).
std::string JpegBytes(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return bytes.toStdString();
}

// A character page with its six fields, in GBK.
std::string CharacterPage() {
  // Six labelled fields separated by <bR>. The tests expect the first five in the window label and
  // the last one in the explanation HTML.
  return Gbk(
      "<html><body><div><span>拼音：</span>wǔ<bR><span>字根：</span>五一丨<bR>"
      "<span>笔顺：</span>横竖折横<bR><span>86版：</span>GGHG<bR>"
      "<span>98版：</span>GGHG<bR><span>解释：</span>数目字，四加一。<bR></div></body></html>");
}

// Each field is prefixed with the character, and fields are joined by blank CRLF lines: four
// separators for five fields.
const char* kExpectedLabel =
    "五的汉语拼音：wǔ\r\n\r\n五的五笔字根：五一丨\r\n\r\n五的笔画顺序：横竖折横\r\n\r\n"
    "86版五笔输入：GGHG\r\n\r\n98版五笔输入：GGHG";
const char* kExpectedHtml =
    "<style>\r\n  p{color:red;}\r\n</style><p>五</p>的解释：<br>数目字，四加一。";
// A macro, so it can be joined with string literals in case tables and assertions.
#define INITIAL_LABEL "五笔字根查询\r\n\r\n五笔拆字查询\r\n\r\nZivorna"

// The probe passes only with the page that carries the marker value; the other page lacks it.
std::string ProbePage(bool withMarker) {
  return withMarker ? "<html><input value=\"百度一下\"></html>" : "<html>sign in first</html>";
}

// The page of 五: the HTTP layer may send the character as GBK or as UTF-8.
bool IsPagePath(const std::string& path) {
  return path == "/wubi/" + Gbk("五") + ".htm" || path == "/wubi/五.htm";
}

// A lookup server that also serves the probe page at "/".
struct LookupSite {
  // When false, "/" serves the page without the marker.
  bool probeMarker = true;
  // Serve the page of 五 for every character, not only for 五.
  bool pageForEveryCharacter = false;
  // When false, picture requests get a 404 HTML answer instead of a JPEG.
  bool pictureFound = true;
  // Requests for pictures of this character (GBK) never get an answer.
  Text hangingPicture;
  std::unique_ptr<testing::LocalServer> server;

  void Start() {
    server = std::make_unique<testing::LocalServer>(
        [this](const httplib::Request& req, httplib::Response& res) {
          if (req.path == "/") {
            res.set_content(ProbePage(probeMarker), "text/html; charset=utf-8");
          } else if (req.path.rfind("/wubis/", 0) == 0 && req.path.size() > 11) {
            const Text character = req.path.substr(7, req.path.size() - 11);
            if (!hangingPicture.empty() && character == hangingPicture) {
              // The request is held until the test calls Release, which keeps the program in the
              // middle of a lookup.
              server->HoldUntilReleased();
              return;
            }
            if (pictureFound) {
              res.set_content(JpegBytes(50, 40), "image/jpeg");
            } else {
              res.status = 404;
              res.set_content("<html>404 Not Found</html>", "text/html");
            }
          } else if (IsPagePath(req.path) ||
                     (pageForEveryCharacter && req.path.rfind("/wubi/", 0) == 0)) {
            // Labelled as GBK, the encoding that Gbk gives to the page bytes.
            res.set_content(CharacterPage(), "text/html; charset=gbk");
          } else {
            res.status = 404;
            res.set_content("not found", "text/plain");
          }
        });
  }
  [[nodiscard]] std::string Base() const { return server->Base(); }
  // Counts how often this exact path appears among the server's recorded requests.
  [[nodiscard]] int CountPaths(const std::string& path) const {
    int n = 0;
    for (const auto& p : server->Paths()) n += p == path ? 1 : 0;
    return n;
  }
  [[nodiscard]] int CountPageRequests() const {
    // Counts both spellings of the page of 五, GBK and UTF-8.
    int n = 0;
    for (const auto& p : server->Paths()) n += IsPagePath(p) ? 1 : 0;
    return n;
  }
};

// What one run left behind. Collect overwrites exitCode, using -200 for a crash or a kill.
struct ProgramRun {
  bool finished = false;
  qint64 pid = 0;
  int exitCode = -100;
  QByteArray out;
  QByteArray err;
  // Parsed from the last stdout line. It stays empty when that line is not a JSON object.
  QJsonObject state;
  std::string Describe() const { return "stderr: " + err.toStdString() + "\nstdout: " + out.toStdString(); }
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(home.isValid()); }

  // Uses the offscreen platform and no display. Proxy variables from the test's own environment
  // are dropped. HOME, cache and runtime folders point into the per-test temporary folder, so
  // result files can be inspected and vanish with it.
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "http_proxy", "HTTP_PROXY", "all_proxy"}) {
      env.remove(QString::fromLatin1(name));
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    return env;
  }

  void Launch(QProcess& process, const QStringList& args, const QProcessEnvironment& env) const {
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ZIVORNA_BINARY), args);
    ASSERT_TRUE(process.waitForStarted(10000));
  }

  static ProgramRun Collect(QProcess& process, int timeoutMs) {
    ProgramRun run;
    // A run that has not ended in time is killed, and finished stays false so the test can report
    // the timeout.
    run.finished = process.waitForFinished(timeoutMs);
    if (!run.finished) {
      process.kill();
      process.waitForFinished(5000);
    }
    // -200 marks a crash or a kill, apart from any code the program itself returns.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -200;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    // trimmed() drops the final newline, so the last element is the last printed line, where the
    // state is expected.
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    run.state = QJsonDocument::fromJson(lines.last()).object();
    return run;
  }

  ProgramRun RunToIdle(QStringList args, const QProcessEnvironment& env) {
    // These two flags let the run end by itself and print the state that Collect reads.
    args << QStringLiteral("--print-state") << QStringLiteral("--exit-when-idle");
    QProcess process;
    Launch(process, args, env);
    // Read before Collect: once the process has ended, processId() returns 0.
    const qint64 pid = process.processId();
    ProgramRun run = Collect(process, 30000);
    run.pid = pid;
    return run;
  }
  ProgramRun RunToIdle(const QStringList& args) { return RunToIdle(args, Environment()); }

  // The result file of the program with this pid.
  [[nodiscard]] QString ResultFile(qint64 pid) const {
    // Lies under the XDG_CACHE_HOME set by Environment, with one file per pid.
    return home.filePath(QStringLiteral("cache/zivorna/ls-%1.html").arg(pid));
  }
  [[nodiscard]] QStringList ResultFilesLeft() const {
    // The wildcard and QDir::Hidden also catch hidden or differently named leftovers, not only
    // ls-<pid>.html.
    return QDir(home.filePath(QStringLiteral("cache/zivorna")))
        .entryList({QStringLiteral("*ls*")}, QDir::Files | QDir::Hidden);
  }

  QTemporaryDir home;
};

QString Utf8(const char* text) { return QString::fromUtf8(text); }

TEST_F(ProgramTest, TypedCharacterShowsItsFieldsPictureAndExplanation) {
  LookupSite site;
  site.Start();
  const QString screenshot = home.filePath(QStringLiteral("window.png"));
  const ProgramRun run = RunToIdle({"--server", QString::fromStdString(site.Base()), "--probe",
                             QString::fromStdString(site.Base() + "/"), "--type", Utf8("五"),
                             "--screenshot", screenshot});
  ASSERT_TRUE(run.finished) << run.Describe();
  EXPECT_EQ(run.exitCode, 0) << run.Describe();
  EXPECT_EQ(run.state["title"].toString(), QStringLiteral("Zivorna"));
  EXPECT_EQ(run.state["entry"].toString(), Utf8("五"));
  EXPECT_EQ(run.state["label"].toString(), Utf8(kExpectedLabel)) << run.Describe();
  EXPECT_EQ(run.state["picture"].toObject()["width"].toInt(), 50) << run.Describe();
  EXPECT_EQ(run.state["picture"].toObject()["height"].toInt(), 40);
  EXPECT_EQ(run.state["html_file"].toString(), ResultFile(run.pid));
  EXPECT_EQ(run.state["html"].toString(), Utf8(kExpectedHtml));
  EXPECT_EQ(ResultFilesLeft(), QStringList()) << "the result file is removed at exit";

  // Start-up fetched the sample picture; each byte of 五 started a lookup.
  const std::string picture = "/wubis/" + Gbk("五") + ".jpg";
  EXPECT_EQ(site.CountPaths("/"), 3);
  EXPECT_EQ(site.CountPaths(picture), 3);
  EXPECT_EQ(site.CountPageRequests(), 2);

  // The picture is of the client area: the outer size less whatever frame
  // the platform reports, and never smaller than the controls need.
  const QImage shot(screenshot);
  // The same 561x565 outer size and 528x512 controls extent that the desktop test checks on a
  // framed window.
  EXPECT_LE(shot.width(), 561);
  EXPECT_LE(shot.height(), 565);
  EXPECT_GE(shot.width(), 528);
  EXPECT_GE(shot.height(), 512);
}

// The pid of a process that has ended.
qint64 EndedProcess() {
  // The child exits at once and waitpid reaps it, so the returned pid belongs to a process that
  // has already ended.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST_F(ProgramTest, TwoProgramsAtOnceEachShowTheirOwnExplanation) {
  LookupSite site;
  // Every character gets the page of 五, so 六 resolves too. Each HTML must still start with the
  // typed character, showing that each program wrote its own result.
  site.pageForEveryCharacter = true;
  site.Start();
  // A result file left behind by a program that was killed.
  ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("cache/zivorna"))));
  const QString stale = ResultFile(EndedProcess());
  {
    QFile file(stale);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<p>stale</p>");
  }

  const QStringList common = {"--server", QString::fromStdString(site.Base()), "--probe",
                              QString::fromStdString(site.Base() + "/"), "--print-state",
                              "--exit-when-idle"};
  QProcess first;
  QProcess second;
  // Both start before either is collected, so they run at the same time and share one cache
  // folder.
  Launch(first, QStringList(common) << "--type" << Utf8("五"), Environment());
  Launch(second, QStringList(common) << "--type" << Utf8("六"), Environment());
  const qint64 firstPid = first.processId();
  const qint64 secondPid = second.processId();
  const ProgramRun one = Collect(first, 30000);
  const ProgramRun two = Collect(second, 30000);
  ASSERT_TRUE(one.finished && two.finished) << one.Describe() << two.Describe();
  EXPECT_EQ(one.state["html_file"].toString(), ResultFile(firstPid)) << one.Describe();
  EXPECT_EQ(two.state["html_file"].toString(), ResultFile(secondPid)) << two.Describe();
  EXPECT_TRUE(one.state["html"].toString().startsWith(Utf8("<style>\r\n  p{color:red;}\r\n</style><p>五</p>")))
      << one.Describe();
  EXPECT_TRUE(two.state["html"].toString().startsWith(Utf8("<style>\r\n  p{color:red;}\r\n</style><p>六</p>")))
      << two.Describe();
  // Each removed its own file at exit; the first to start removed the stale one.
  EXPECT_EQ(ResultFilesLeft(), QStringList());
}

TEST_F(ProgramTest, LookupProblemsLeaveTheWindowAsItWas) {
  struct Case {
    const char* name;
    bool probeMarker;
    bool pictureFound;
    bool serverReachable;
    const char* label;
    bool picture;
    bool html;
  };
  // Each case changes the site or swaps in a closed port. It then checks the label, and whether a
  // picture and HTML were produced.
  const Case cases[] = {
      {"picture not found", true, false, true, kExpectedLabel, false, true},
      {"lookup server unreachable", true, true, false,
       INITIAL_LABEL "\r\n\r\n网络连接成功！", false, false},
      {"probe page without its marker", false, true, true,
       INITIAL_LABEL "\r\n\r\n网络连接失败！"
       "\r\n\r\n请检查网络连接\r\n\r\n请检查网络连接",
       false, false},
  };
  for (const Case& c : cases) {
    LookupSite site;
    site.probeMarker = c.probeMarker;
    site.pictureFound = c.pictureFound;
    site.Start();
    // Only the lookup server goes away. The probe still reaches the site, so the expected label
    // carries the probe's success line.
    const std::string lookupBase =
        c.serverReachable ? site.Base() : "http://127.0.0.1:" + std::to_string(ClosedPort());
    const ProgramRun run = RunToIdle({"--server", QString::fromStdString(lookupBase), "--probe",
                               QString::fromStdString(site.Base() + "/"), "--type", Utf8("五")});
    ASSERT_TRUE(run.finished) << c.name << run.Describe();
    EXPECT_EQ(run.exitCode, 0) << c.name;
    EXPECT_EQ(run.state["entry"].toString(), Utf8("五")) << c.name;
    EXPECT_EQ(run.state["label"].toString(), Utf8(c.label)) << c.name << run.Describe();
    EXPECT_EQ(run.state["picture"].isObject(), c.picture) << c.name;
    EXPECT_EQ(run.state["html"].isString(), c.html) << c.name;
    EXPECT_EQ(run.state["html_file"].isString(), c.html) << c.name;
    if (!c.probeMarker) {
      // The failed probe started no lookup.
      EXPECT_EQ(site.server->Paths(), std::vector<std::string>({"/", "/", "/"})) << c.name;
    }
  }
}

TEST_F(ProgramTest, ClosingDuringALookupEndsPromptly) {
  LookupSite site;
  site.hangingPicture = Gbk("啊");
  site.Start();
  QProcess process;
  // Without --exit-when-idle, only the SIGTERM below ends this run.
  Launch(process,
         {"--server", QString::fromStdString(site.Base()), "--probe",
          QString::fromStdString(site.Base() + "/"), "--type", Utf8("啊"), "--print-state"},
         Environment());
  // Waiting for the held picture request ensures the lookup is under way and stuck when the close
  // comes.
  ASSERT_TRUE(site.server->WaitForPath("/wubis/" + Gbk("啊") + ".jpg", 20s));

  // SIGTERM closes the window, as the close button does.
  QElapsedTimer timer;
  timer.start();
  process.terminate();
  const ProgramRun run = Collect(process, 10000);
  const qint64 elapsed = timer.elapsed();
  // Released only after the timing, so the held request cannot help the program finish.
  site.server->Release();
  ASSERT_TRUE(run.finished) << run.Describe();
  EXPECT_EQ(run.exitCode, 0) << run.Describe();
  RecordProperty("shutdown_ms", static_cast<int>(elapsed));
  EXPECT_LT(elapsed, 3000) << "took " << elapsed << " ms to end";
  EXPECT_EQ(run.state["entry"].toString(), Utf8("啊"));
  // The label never got the character's fields, because the lookup did not complete.
  EXPECT_EQ(run.state["label"].toString(), Utf8(INITIAL_LABEL "\r\n\r\n网络连接成功！"));
}

TEST_F(ProgramTest, BundledServerAnswersWhenNoServerIsNamed) {
  // No --server, so the answer has to come from the bundled server.
  const ProgramRun run = RunToIdle({"--type", Utf8("五")});
  ASSERT_TRUE(run.finished) << run.Describe();
  // The bundled server's data is built with the program, so it must start.
  ASSERT_FALSE(run.err.contains("lookup server could not start")) << run.Describe();
  EXPECT_EQ(run.exitCode, 0) << run.Describe();
  const QString label = run.state["label"].toString();
  EXPECT_TRUE(label.startsWith(Utf8("五的汉语拼音："))) << label.toStdString();
  // Checks shape rather than exact text: the label starts with the first field, contains the code,
  // and has four separators, meaning five fields as in kExpectedLabel.
  EXPECT_TRUE(label.contains(QStringLiteral("gghg"), Qt::CaseInsensitive)) << label.toStdString();
  EXPECT_EQ(label.count(QStringLiteral("\r\n\r\n")), 4) << label.toStdString();
  EXPECT_TRUE(run.state["picture"].isObject()) << run.Describe();
  EXPECT_TRUE(run.state["html"].toString().contains(Utf8("的解释：")));
}

TEST_F(ProgramTest, NoLookupAndNoTrafficWithoutALookupServer) {
  // A named lookup server that is down still gets a probe; here the probe
  // page answers but the bundled server is replaced by nothing at all.
  LookupSite site;
  site.Start();
  // ClosedPort gives a port nothing listens on, so no lookup can be answered.
  const ProgramRun run = RunToIdle({"--server", QString::fromStdString("http://127.0.0.1:" + std::to_string(ClosedPort())),
                             "--probe", QString::fromStdString(site.Base() + "/"), "--type", "ab"});
  ASSERT_TRUE(run.finished) << run.Describe();
  EXPECT_EQ(run.exitCode, 0);
  // ASCII typed: discarded without a probe; only the start-up probe ran.
  EXPECT_EQ(site.CountPaths("/"), 1);
  // The typed ASCII leaves the entry empty.
  EXPECT_EQ(run.state["entry"].toString(), QString());
}

// A display number no X server listens on.
QString SilentDisplay() {
  // Scans upward for a number with neither an X socket nor a lock file, and returns the first one
  // found.
  for (int n = 437;; ++n) {
    if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
        !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) {
      return QStringLiteral(":%1").arg(n);
    }
  }
}

TEST_F(ProgramTest, StartUpProblemsAreReportedWithTheirExitCodes) {
  // noDisplay drops the offscreen platform set by Environment, which already removed DISPLAY.
  // silentDisplay names a display no server owns, and silentX11 also forces the xcb platform.
  QProcessEnvironment noDisplay = Environment();
  noDisplay.remove(QStringLiteral("QT_QPA_PLATFORM"));
  QProcessEnvironment silentDisplay = noDisplay;
  silentDisplay.insert(QStringLiteral("DISPLAY"), SilentDisplay());
  QProcessEnvironment silentX11 = silentDisplay;
  silentX11.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  const QString program = QStringLiteral(ZIVORNA_BINARY);
  const QString server = QStringLiteral(ZIVORNA_SERVER_BINARY);
  const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort());
  struct Case {
    const char* name;
    QString binary;
    QStringList args;
    QProcessEnvironment env;
    int exitCode;
    const char* message;  // in what the program printed, stdout or stderr
  };
  // Expected exit codes: 255 for display problems, 1 for bad client options, 2 for the failed
  // screenshot and for server option errors, and 0 for help and version. The screenshot case uses
  // closed ports and --exit-when-idle, so the run reaches saving without any lookup.
  const Case cases[] = {
      {"no display", program, {}, noDisplay, 255, "no display"},
      {"a display that does not answer", program, {}, silentDisplay, 255, "does not answer"},
      {"an X11 display that does not answer", program, {}, silentX11, 255, "does not answer"},
      {"server not http", program, {"--server", "ftp://127.0.0.1/"}, Environment(), 1, "--server"},
      {"unknown option", program, {"--frobnicate"}, Environment(), 1, "frobnicate"},
      {"stray argument", program, {"stray"}, Environment(), 1, "stray"},
      {"screenshot that cannot be saved", program,
       {"--server", closed, "--probe", closed + "/", "--exit-when-idle", "--screenshot",
        "/nonexistent-folder/x.png"},
       Environment(), 2, "could not save the screenshot to /nonexistent-folder/x.png"},
      // Help and version need no display, not even an answering one.
      {"help", program, {"--help"}, silentDisplay, 0, "Usage: zivorna [options]\n"},
      {"help-all", program, {"--help-all"}, noDisplay, 0, "Usage: zivorna [options]\n"},
      {"version", program, {"--version"}, noDisplay, 0, "zivorna "},
      {"server: unknown option", server, {"--bogus"}, Environment(), 2,
       "unknown option '--bogus'"},
      {"server: option without its value", server, {"--listen"}, Environment(), 2,
       "option '--listen' needs a value"},
      {"server: help", server, {"--help"}, Environment(), 0, "--export DIR"},
  };
  for (const Case& c : cases) {
    QProcess process;
    process.setProcessEnvironment(c.env);
    process.start(c.binary, c.args);
    ASSERT_TRUE(process.waitForStarted(10000)) << c.name;
    const ProgramRun run = Collect(process, 20000);
    ASSERT_TRUE(run.finished) << c.name;
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << run.Describe();
    // The message may be on either stream, so both are searched together.
    EXPECT_TRUE((run.out + run.err).contains(c.message)) << c.name << run.Describe();
  }
}

TEST_F(ProgramTest, HelpNamesTheProgramAndEveryOption) {
  struct Case {
    QString binary;
    std::vector<const char*> lines;
  };
  const Case cases[] = {
      {QStringLiteral(ZIVORNA_BINARY),
       {"Usage: zivorna [options]", "--server <URL>", "--probe <URL>", "--type <TEXT>",
        "--exit-when-idle", "--print-state", "--screenshot <FILE>", "--data <FILE>"}},
      {QStringLiteral(ZIVORNA_SERVER_BINARY),
       {"Usage: zivorna-server [", "--listen HOST:PORT", "--wubi98 FILE", "--data FILE",
        "--export DIR", "--chars TEXT"}},
  };
  for (const Case& c : cases) {
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.start(c.binary, {QStringLiteral("--help")});
    ASSERT_TRUE(process.waitForStarted(10000));
    const ProgramRun run = Collect(process, 20000);
    EXPECT_EQ(run.exitCode, 0) << run.Describe();
    // The usage must show the short program name, not the full path in ZIVORNA_BINARY or
    // ZIVORNA_SERVER_BINARY.
    EXPECT_FALSE(run.out.contains(c.binary.toUtf8())) << "the usage shows the path: " << run.Describe();
    for (const char* line : c.lines) {
      EXPECT_TRUE(run.out.contains(line)) << line << "\n" << run.Describe();
    }
  }
}

}  // namespace
}  // namespace zivorna::app
