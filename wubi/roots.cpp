/*
 * Reads the root table's tab-separated text into Root records line by line, stopping at the first
 * malformed line and naming it through the error string. It also maps kind letters to RootKind and
 * stroke kinds to key letters, and tells which forms wrap others. Single-glyph columns become code
 * points through OneCodePoint, whose character's outline supplies the root's shape.
 */
#include "wubi/roots.h"

#include <charconv>

#include "wubi/fields.h"

namespace zivorna::wubi {

namespace {

// The one code point of a UTF-8 text of exactly one character; 0 otherwise.
char32_t OneCodePoint(std::string_view s) {
  size_t length = 0;
  const char32_t cp = FirstCodePoint(s, &length);
  // Any text longer than its first code point gives 0, which ParseRootTable reports as a missing
  // or bad shape source.
  return length == s.size() ? cp : 0;
}

// Matching is exact, so a lower-case "k" or "KK" gives nullopt.
std::optional<RootKind> KindFromLetter(std::string_view s) {
  if (s == "K") return RootKind::kKeyName;
  if (s == "C") return RootKind::kRootChar;
  if (s == "S") return RootKind::kSingleStroke;
  if (s == "O") return RootKind::kOther;
  if (s == "A") return RootKind::kAlone;
  if (s == "H") return RootKind::kHandOnly;
  return std::nullopt;
}

}  // namespace

bool WrapsOthers(std::string_view form) {
  // Only a whole form matches, so a longer mnemonic that merely contains one of these never
  // counts.
  for (const char* wrapping : {"囗", "匚", "戈", "弋", "戋", "丁", "心"}) {
    if (form == wrapping) return true;
  }
  return false;
}

// Only the five lower-case kind letters map; any other char, upper case included, gives 0.
char StrokeKey(char kind) {
  switch (kind) {
    case 'h': return 'g';
    case 's': return 'h';
    case 'p': return 't';
    case 'n': return 'y';
    case 'z': return 'n';
    default: return 0;
  }
}

std::optional<std::vector<Root>> ParseRootTable(std::string_view text, std::string* error) {
  std::vector<Root> roots;
  int lineNumber = 0;
  // lineNumber counts every line, blank and comment lines included, so the message names the
  // file's own line.
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = "line " + std::to_string(lineNumber) + ": " + why;
    return std::nullopt;
  };
  for (std::string_view line : SplitFields(text, '\n')) {
    ++lineNumber;
    // One trailing CR is dropped so CRLF files parse like LF files.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string_view> cols = SplitFields(line, '\t');
    if (cols.size() != 6) return fail("expected 6 columns");
    Root root;
    root.form = std::string(cols[0]);
    // Spaces and colons are refused because split roots carry this form and FormatSplit separates
    // items by spaces and fields by colons.
    if (cols[0].empty() || cols[0].find_first_of(" :") != std::string_view::npos) {
      return fail("bad form");
    }
    if (cols[1].size() != 1 || cols[1][0] < 'a' || cols[1][0] > 'y') return fail("bad key");
    root.key = cols[1][0];
    const std::optional<RootKind> kind = KindFromLetter(cols[2]);
    if (!kind) return fail("bad kind");
    root.kind = *kind;
    if (!IsStrokeKinds(cols[3])) return fail("bad strokes");
    root.strokes = std::string(cols[3]);
    // "=" takes all strokes of the form itself and leaves shapeStrokes empty; a mnemonic form is
    // more than one code point and fails here.
    if (cols[4] == "=") {
      root.shapeSource = OneCodePoint(cols[0]);
      if (root.shapeSource == 0) return fail("a named form needs a shape source");
    } else {
      // For example, "木:2,3" gives shapeSource 木 and shapeStrokes {2, 3}.
      const size_t colon = cols[4].find(':');
      if (colon == std::string_view::npos) return fail("bad shape");
      root.shapeSource = OneCodePoint(cols[4].substr(0, colon));
      if (root.shapeSource == 0) return fail("bad shape source");
      for (std::string_view index : SplitFields(cols[4].substr(colon + 1), ',')) {
        int value = -1;
        const auto [end, ec] = std::from_chars(index.data(), index.data() + index.size(), value);
        // The whole field must parse: "", "1x" and "-1" are all rejected.
        if (ec != std::errc() || end != index.data() + index.size() || value < 0) {
          return fail("bad shape stroke index");
        }
        root.shapeStrokes.push_back(value);
      }
      if (root.shapeStrokes.size() != root.strokes.size()) {
        return fail("shape strokes and stroke kinds differ in number");
      }
    }
    if (cols[5].empty()) return fail("empty label");
    root.label = std::string(cols[5]);
    roots.push_back(std::move(root));
  }
  // A file of only comments and blank lines fails, with no line number in the message.
  if (roots.empty()) {
    if (error != nullptr) *error = "no roots";
    return std::nullopt;
  }
  return roots;
}

}  // namespace zivorna::wubi
