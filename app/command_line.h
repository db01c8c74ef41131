// The program's command line: its options and how they are read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <QString>
#include <QStringList>

namespace zivorna::app {

struct ProgramOptions {
  // Lookup server base address; none: start the bundled server in-process.
  std::optional<std::string> serverUrl;
  // Probe page; none: the bundled server's "/" page, or with --server the
  // default public probe page.
  std::optional<std::string> probeUrl;
  // Text (UTF-8) typed into the entry box after start-up.
  std::optional<std::string> typeText;
  bool exitWhenIdle = false;
  bool printState = false;
  std::optional<std::string> screenshotPath;
  // Folder of the result file; empty: the default per-user folder. Each
  // program writes its own file there and removes it at exit.
  std::filesystem::path resultFolder;
  // The bundled server's character data file (--data); empty: the installed
  // one, or the build tree's when the program runs from there.
  std::string serverDataPath;
};

// The outcome of reading the command line.
struct ParsedCommandLine {
  ProgramOptions options;
  // Set when the program should end at once with this code (help, version,
  // or an error already printed).
  std::optional<int> exitCode;
};

// Reads the command line (arguments()[0] is the program). Prints help,
// version or errors itself.
[[nodiscard]] ParsedCommandLine ParseCommandLine(const QStringList& arguments);
// The text --help prints.
[[nodiscard]] QString HelpText();
// The program's version, as --version prints it.
[[nodiscard]] const char* ProgramVersion();

}  // namespace zivorna::app
