/*
 * Builds a Qt command-line parser with the program's options and turns the arguments into a
 * ParsedCommandLine. ParseCommandLine and HelpText each build a fresh parser and option set
 * through SetUpParser, so the help shown always matches what is parsed. Parsing stops at the first
 * outcome. Parse errors, stray arguments and bad values print to standard error and set exit code
 * 1. Help and version print to standard output with code 0. Otherwise the options are filled in
 * and exitCode stays empty.
 */
#include "app/command_line.h"

#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>

#ifndef ZIVORNA_VERSION
// Used when the build defines no version; --version then prints "zivorna 0".
#define ZIVORNA_VERSION "0"
#endif

namespace zivorna::app {
namespace {

// Holding the options in one struct lets SetUpParser register, and ParseCommandLine query, the
// very same option objects.
struct CommandLineOptions {
  QCommandLineOption server{QStringLiteral("server"),
                            QStringLiteral("Use the lookup server at URL (scheme and host, e.g. "
                                           "http://127.0.0.1:8786) instead of starting the "
                                           "bundled one."),
                            QStringLiteral("URL")};
  QCommandLineOption probe{QStringLiteral("probe"),
                           QStringLiteral("Probe the network with the page at URL. Default: the "
                                          "bundled server's \"/\" page; with --server, the "
                                          "public probe page."),
                           QStringLiteral("URL")};
  QCommandLineOption type{QStringLiteral("type"),
                          QStringLiteral("After start-up, type TEXT into the entry box one "
                                         "character at a time, as if from the keyboard."),
                          QStringLiteral("TEXT")};
  // Options without a value name take no argument; only isSet tells whether they were given.
  QCommandLineOption exitWhenIdle{QStringLiteral("exit-when-idle"),
                                  QStringLiteral("Quit once start-up, the typed text and every "
                                                 "lookup it started have finished.")};
  QCommandLineOption printState{QStringLiteral("print-state"),
                                QStringLiteral("At exit, print the window's state as one JSON "
                                               "object on standard output.")};
  QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                QStringLiteral("When idle, save a PNG picture of the window "
                                               "to FILE."),
                                QStringLiteral("FILE")};
  QCommandLineOption data{QStringLiteral("data"),
                          QStringLiteral("Give the bundled lookup server the character data "
                                         "FILE instead of the installed one."),
                          QStringLiteral("FILE")};
};

void SetUpParser(QCommandLineParser& parser, const CommandLineOptions& o) {
  parser.setApplicationDescription(QStringLiteral(
      "Zivorna: look up how a Chinese character is typed with the Wubi input method.\n"
      "Type one character into the entry box to see its pinyin, Wubi radicals, stroke\n"
      "order, Wubi 86 and 98 codes, a picture and an explanation."));
  // Makes "-server URL" read as "--server URL" instead of as the single-letter options -s, -e, -r
  // and so on.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOptions(
      {o.server, o.probe, o.type, o.exitWhenIdle, o.printState, o.screenshot, o.data});
}

// The parser's help names the program by the path it was started with
// ("Usage: /usr/local/bin/zivorna [options]"); the usage line shows its name.
QString HelpWithProgramName(const QCommandLineParser& parser) {
  QString text = parser.helpText();
  const QString started = QStringLiteral("Usage: ") + QCoreApplication::arguments().value(0);
  // Example: started as "/usr/local/bin/zivorna", the text "Usage: /usr/local/bin/zivorna
  // [options]" becomes "Usage: zivorna [options]"; the trailing space keeps a longer path from
  // matching.
  if (text.startsWith(started + QLatin1Char(' '))) {
    text.replace(0, started.size(), QStringLiteral("Usage: zivorna"));
  }
  return text;
}

bool IsHttpUrl(const QString& url) {
  return url.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
         url.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

}  // namespace

const char* ProgramVersion() { return ZIVORNA_VERSION; }

QString HelpText() {
  QCommandLineParser parser;
  CommandLineOptions options;
  SetUpParser(parser, options);
  return HelpWithProgramName(parser);
}

ParsedCommandLine ParseCommandLine(const QStringList& arguments) {
  ParsedCommandLine result;
  QCommandLineParser parser;
  CommandLineOptions o;
  SetUpParser(parser, o);
  // Prints the message and a hint to standard error, sets exit code 1 and returns a copy of the
  // result, so each check can end with return fail(...); the exit code tells the caller to stop
  // whatever options were already filled in.
  const auto fail = [&result](const QString& message) {
    std::fprintf(stderr, "zivorna: %s\nTry 'zivorna --help'.\n", qUtf8Printable(message));
    result.exitCode = 1;
    return result;
  };
  // parse, unlike process, does not end the program itself, so its error text gets this program's
  // prefix and exit code.
  if (!parser.parse(arguments)) return fail(parser.errorText());
  // --help-all as well: the options Qt itself takes are not ours to document.
  if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
    std::fputs(qUtf8Printable(HelpWithProgramName(parser)), stdout);
    result.exitCode = 0;
    return result;
  }
  if (parser.isSet(QStringLiteral("version"))) {
    std::printf("zivorna %s\n", ProgramVersion());
    result.exitCode = 0;
    return result;
  }
  // No positional arguments are declared, so any leftover word is an error; only the first is
  // named.
  if (!parser.positionalArguments().isEmpty()) {
    return fail(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
  }
  ProgramOptions& options = result.options;
  if (parser.isSet(o.server)) {
    QString url = parser.value(o.server);
    if (!IsHttpUrl(url)) return fail(QStringLiteral("--server needs an http:// or https:// URL"));
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    options.serverUrl = url.toStdString();
  }
  if (parser.isSet(o.probe)) {
    const QString url = parser.value(o.probe);
    if (!IsHttpUrl(url)) return fail(QStringLiteral("--probe needs an http:// or https:// URL"));
    options.probeUrl = url.toStdString();
  }
  // Any text is accepted here, even an empty one.
  if (parser.isSet(o.type)) options.typeText = parser.value(o.type).toStdString();
  if (parser.isSet(o.screenshot)) {
    const QString file = parser.value(o.screenshot);
    // The parser accepts an empty value such as --screenshot=, so it is refused here.
    if (file.isEmpty()) return fail(QStringLiteral("--screenshot needs a file name"));
    options.screenshotPath = file.toStdString();
  }
  if (parser.isSet(o.data)) {
    const QString file = parser.value(o.data);
    if (file.isEmpty()) return fail(QStringLiteral("--data needs a file name"));
    options.serverDataPath = file.toStdString();
  }
  // Flags are always written, false when absent.
  options.exitWhenIdle = parser.isSet(o.exitWhenIdle);
  options.printState = parser.isSet(o.printState);
  return result;
}

}  // namespace zivorna::app
