// zivorna-server: the lookup server on its own.
//
//   zivorna-server [--listen HOST:PORT] [--wubi98 FILE] [--data FILE] [--threads N] [--access-log]
//   zivorna-server --export DIR --chars TEXT [--wubi98 FILE] [--data FILE]
//   zivorna-server --export-table FILE [--data FILE]
//
// Listens on 127.0.0.1:8786 unless told otherwise, prints the address it
// serves and runs until SIGINT or SIGTERM. With --export it writes the pages
// and pictures of the characters of TEXT (UTF-8; "all": every character of
// the data) as static files and exits;
// with --export-table it writes every character's Wubi 86 split as a TSV
// table and exits.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <QGuiApplication>

#include "content/split_text.h"
#include "content/wubi_data.h"
#include "server/lookup_server.h"
#include "text/utf8.h"

namespace {

#ifndef ZIVORNA_VERSION
#define ZIVORNA_VERSION "0"
#endif

constexpr int kDefaultPort = 8786;

void Usage(FILE* to) {
  std::fputs(
      "Usage: zivorna-server [--listen HOST:PORT] [--threads N] [--access-log] [--wubi98 FILE] "
      "[--data FILE]\n"
      "  or:  zivorna-server --export DIR --chars TEXT [--wubi98 FILE] [--data FILE]\n"
      "  or:  zivorna-server --export-table FILE [--data FILE]\n"
      "\n"
      "Options:\n"
      "  --listen HOST:PORT  address to serve on (default 127.0.0.1:8786; port 0: any free port)\n"
      "  --threads N         threads serving connections, 1 to 256 (default: one per core)\n"
      "  --access-log        log one line per request on standard error\n"
      "  --wubi98 FILE       Rime-format Wubi 98 dictionary, used instead of the packaged table\n"
      "                      (default: one in the standard Rime folders, if any)\n"
      "  --data FILE         character data file (default: the installed one,\n"
      "                      <prefix>/share/zivorna/wubi_data.tsv)\n"
      "  --export DIR        write the pages and pictures of --chars under DIR and exit\n"
      "  --chars TEXT        the characters to export (UTF-8), or all: every character\n"
      "                      of the data that has a GBK form\n"
      "  --export-table FILE\n"
      "                      write every character's Wubi 86 split as UTF-8 TSV to FILE\n"
      "                      (- for standard output) and exit\n"
      "  -h, --help          print this help and exit\n"
      "  -v, --version       print the version and exit\n",
      to);
}

// "HOST:PORT", "[V6]:PORT" or ":PORT" (host left as it was).
bool ParseListen(std::string_view arg, std::string* host, int* port) {
  const size_t colon = arg.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view h = arg.substr(0, colon);
  const std::string p(arg.substr(colon + 1));
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  char* end = nullptr;
  const long value = std::strtol(p.c_str(), &end, 10);
  if (p.empty() || *end != '\0' || value < 0 || value > 65535) return false;
  if (!h.empty()) *host = std::string(h);
  *port = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  zivorna::server::ServerOptions options;
  options.port = kDefaultPort;
  std::string exportDir;
  std::string exportChars;
  std::string exportTable;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    } else if (arg == "--version" || arg == "-v") {
      std::printf("zivorna-server %s\n", ZIVORNA_VERSION);
      return 0;
    } else if (arg == "--listen" && hasValue) {
      if (!ParseListen(argv[++i], &options.host, &options.port)) {
        std::fprintf(stderr, "zivorna-server: bad --listen value '%s' (want HOST:PORT)\n", argv[i]);
        return 2;
      }
    } else if (arg == "--threads" && hasValue) {
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (*argv[i] == '\0' || *end != '\0' || n < 1 || n > 256) {
        std::fprintf(stderr, "zivorna-server: bad --threads value '%s' (want 1 to 256)\n", argv[i]);
        return 2;
      }
      options.threads = static_cast<int>(n);
    } else if (arg == "--access-log") {
      options.accessLog = true;
    } else if (arg == "--wubi98" && hasValue) {
      options.wubi98Path = argv[++i];
    } else if (arg == "--data" && hasValue) {
      options.dataPath = argv[++i];
    } else if (arg == "--export" && hasValue) {
      exportDir = argv[++i];
    } else if (arg == "--chars" && hasValue) {
      exportChars = argv[++i];
    } else if (arg == "--export-table" && hasValue) {
      exportTable = argv[++i];
    } else {
      const bool takesValue = arg == "--listen" || arg == "--wubi98" || arg == "--data" ||
                              arg == "--export" || arg == "--chars";
      std::fprintf(stderr, takesValue ? "zivorna-server: option '%s' needs a value\n"
                                      : "zivorna-server: unknown option '%s'\n",
                   argv[i]);
      Usage(stderr);
      return 2;
    }
  }

  if (!exportTable.empty()) {
    std::string error;
    const std::string dataPath =
        options.dataPath.empty() ? zivorna::content::DefaultDataPath() : options.dataPath;
    const auto data = zivorna::content::WubiData::Load(dataPath, &error);
    if (!data || !zivorna::content::WriteSplitTable(*data, exportTable, &error)) {
      std::fprintf(stderr, "zivorna-server: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }

  if (!exportDir.empty()) {
    std::u32string chars;
    if (exportChars == "all") {
      // Every character of the data; those without a GBK form have no
      // address and are skipped by the export.
      std::string error;
      const auto data = zivorna::content::WubiData::Load(
          options.dataPath.empty() ? zivorna::content::DefaultDataPath() : options.dataPath,
          &error);
      if (!data) {
        std::fprintf(stderr, "zivorna-server: %s\n", error.c_str());
        return 1;
      }
      chars.assign(data->Characters().begin(), data->Characters().end());
    } else if (!zivorna::DecodeUtf8(exportChars, &chars) || chars.empty()) {
      std::fprintf(stderr,
                   "zivorna-server: --export needs --chars with UTF-8 characters, or all\n");
      return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::string error;
    int exported = 0;
    if (!zivorna::server::ExportStaticFiles(options, chars, exportDir, &exported, &error)) {
      std::fprintf(stderr, "zivorna-server: %s\n", error.c_str());
      return 1;
    }
    std::printf("zivorna-server: exported %d characters to %s\n", exported, exportDir.c_str());
    return 0;
  }

  // Block the stop signals in every thread (the ones started below inherit
  // the mask); the main thread takes them with sigwait.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Each connection holds a file descriptor: take the most the system allows
  // this process, rather than the usual soft limit of 1024.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  // Pictures are drawn off screen; no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  std::string error;
  auto server = zivorna::server::LookupServer::Start(options, &error);
  if (!server) {
    std::fprintf(stderr, "zivorna-server: %s\n", error.c_str());
    return 1;
  }
  std::string table98 = server->Wubi98Table();
  if (table98.empty()) {
    table98 = server->DataHasWubi98() ? "the packaged one (fcitx5-table-wubi98)" : "none installed";
  }
  std::printf("zivorna-server: serving on %s/ (Wubi 98 table: %s)\n", server->BaseUrl().c_str(),
              table98.c_str());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stopSignals, &signal);
  std::printf("zivorna-server: %s, stopping\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
  server->Stop();
  return 0;
}
