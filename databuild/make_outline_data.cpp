// zv_make_outline_data: packs the stroke outlines of every character that has
// a file in the hanzi-writer-data package into the server's outline data file
// (see pictures/outline_data.h).
//
//   zv_make_outline_data --dir PACKAGE_FOLDER --out FILE
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "databuild/hanzi_writer_data.h"
#include "pictures/outline_data.h"
#include "text/utf8.h"

namespace {

// "M 282 720 Q 270 741 233 755 Z" -> "M282 720Q270 741 233 755Z": a space is
// kept only between two numbers, which is all the path syntax needs.
std::string CompactPath(std::string_view path) {
  std::string out;
  bool lastWasNumber = false;
  size_t i = 0;
  // Tokens are the runs between spaces; a run of several spaces, or one at either end, adds
  // nothing.
  while (i < path.size()) {
    if (path[i] == ' ') {
      ++i;
      continue;
    }
    size_t j = path.find(' ', i);
    if (j == std::string_view::npos) j = path.size();
    const std::string_view token = path.substr(i, j - i);
    // A token counts as a number when its first character is not a letter. Tracing "M 282 720 Q":
    // "M" gives "M"; "282" follows a letter, so "M282"; "720" follows a number, so "M282 720"; "Q"
    // gives "M282 720Q".
    const bool isNumber = !std::isalpha(static_cast<unsigned char>(token[0]));
    if (isNumber && lastWasNumber) out += ' ';
    out += token;
    // A token that starts as a number but ends in a letter, such as "5Z", lets the next number
    // follow with no space.
    lastWasNumber = isNumber && !std::isalpha(static_cast<unsigned char>(token.back()));
    i = j;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  std::string outPath;
  // Options are read in pairs; an unknown name is ignored with its value, and a last lone argument
  // is dropped.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view arg = argv[i];
    if (arg == "--dir") dir = argv[i + 1];
    else if (arg == "--out") outPath = argv[i + 1];
  }
  if (dir.empty() || outPath.empty()) {
    std::fputs("usage: zv_make_outline_data --dir PACKAGE_FOLDER --out FILE\n", stderr);
    return 2;
  }
  namespace fs = std::filesystem;
  std::vector<std::pair<char32_t, zivorna::wubi::CharOutline>> outlines;
  std::error_code ec;
  // When the folder cannot be opened, the loop body never runs and `ec` is set; the check after
  // the loop reports it.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().extension() != ".json") continue;
    const char32_t cp = zivorna::SingleCodePoint(entry.path().stem().string());
    if (cp == 0) continue;  // package files such as package.json
    std::optional<zivorna::wubi::CharOutline> outline =
        zivorna::databuild::LoadHanziWriterChar(dir, cp);
    if (!outline) {
      std::fprintf(stderr, "zv_make_outline_data: skipping malformed %s\n",
                   entry.path().c_str());
      continue;
    }
    // Parsing already turned tabs and line breaks into spaces, so compacting only has spaces to
    // handle.
    for (std::string& path : outline->strokePaths) path = CompactPath(path);
    outlines.emplace_back(cp, std::move(*outline));
  }
  if (ec || outlines.empty()) {
    std::fprintf(stderr, "zv_make_outline_data: no character files in %s\n", dir.c_str());
    return 1;
  }
  const std::string bytes = zivorna::pictures::BuildOutlineData(outlines);
  // The data goes to a side file that is renamed into place at the end, so a failed run leaves no
  // partial file under `outPath`.
  const std::string tmp = outPath + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream failed, so this one check covers both.
    if (!out.flush()) {
      std::fprintf(stderr, "zv_make_outline_data: cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  fs::rename(tmp, outPath, ec);
  if (ec) {
    std::fprintf(stderr, "zv_make_outline_data: cannot write %s\n", outPath.c_str());
    return 1;
  }
  std::printf("zv_make_outline_data: %zu characters, %zu bytes\n", outlines.size(), bytes.size());
  return 0;
}
