#include "content/static_export.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/gbk.h"
#include "text/utf8.h"

namespace zivorna::content {

bool WriteStaticFiles(LookupContent& content, const std::u32string& characters,
                      const std::string& dir, int* exported, std::string* error) {
  std::string scratch;
  if (error == nullptr) error = &scratch;
  if (exported != nullptr) *exported = 0;
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const char* sub : {"wubi", "wubis"}) {
    fs::create_directories(fs::path(dir) / sub, ec);
    if (ec) {
      *error = "cannot create " + (fs::path(dir) / sub).string() + ": " + ec.message();
      return false;
    }
  }
  auto write = [&](const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) *error = "cannot write " + path.string();
    return static_cast<bool>(out);
  };
  // The same file under a second name: a hard link, or a copy where the file
  // system has none. Clients ask for a character percent-encoded as GBK or as
  // UTF-8 (the program asks for pages in UTF-8 and pictures in GBK), and a
  // static server maps either to a file name byte for byte.
  auto alias = [&](const fs::path& file, const fs::path& name, const std::string& bytes) {
    std::error_code linkError;
    fs::remove(name, linkError);
    fs::create_hard_link(file, name, linkError);
    return !linkError || write(name, bytes);
  };
  // The probe page, served for "/" by a web server's index, so that programs
  // can probe the site itself (zivorna --probe http://host/).
  if (!write(fs::path(dir) / "index.html", content.ProbePage())) return false;
  for (char32_t cp : characters) {
    std::string utf8;
    AppendUtf8(cp, &utf8);
    bool lossless = false;
    const Text name = platform::Utf8ToGbk(utf8, &lossless);
    const auto page = content.Page(cp);
    const auto picture = content.Picture(cp);
    if (!lossless || name.size() != 2 || !page || !picture) continue;
    if (!write(fs::path(dir) / "wubi" / (name + ".htm"), *page) ||
        !write(fs::path(dir) / "wubis" / (name + ".jpg"), *picture) ||
        !alias(fs::path(dir) / "wubi" / (name + ".htm"), fs::path(dir) / "wubi" / (utf8 + ".htm"),
               *page) ||
        !alias(fs::path(dir) / "wubis" / (name + ".jpg"), fs::path(dir) / "wubis" / (utf8 + ".jpg"),
               *picture)) {
      return false;
    }
    if (exported != nullptr) ++*exported;
  }
  return true;
}

}  // namespace zivorna::content
