// The stroke-order table and our corrections of it (see stroke_table.h).
#include "databuild/stroke_table.h"

#include "text/utf8.h"
#include "wubi/fields.h"

namespace zivorna::databuild {

// Each character's order is kept with the section it came from; an entry replaces it only from a
// later section, so within one section the first entry stands.
StrokeOrders ReadStrokeTable(std::istream& in) {
  StrokeOrders orders;
  std::unordered_map<char32_t, int> sectionOf;  // the section each order came from
  std::string line;
  bool body = false;
  int section = 0;
  bool lastWasEntry = false;
  while (std::getline(in, line)) {
    if (!body) {
      body = line == "...";
      continue;
    }
    if (!line.empty() && line[0] == '#') {
      // A run of comment lines separates two sections.
      if (lastWasEntry) ++section;
      // Reset so that the rest of a comment run, and comments before any entry, leave the section
      // count unchanged.
      lastWasEntry = false;
      continue;
    }
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    lastWasEntry = true;
    const char32_t cp = SingleCodePoint(std::string_view(line).substr(0, tab));
    std::string order = line.substr(tab + 1);
    // A third column is dropped: "天\thhpn\tx" keeps "hhpn"; without one, find gives npos and the
    // whole rest stays.
    order = order.substr(0, order.find('\t'));
    if (cp == 0 || !wubi::IsStrokeKinds(order)) continue;
    const auto [it, added] = sectionOf.emplace(cp, section);
    // 天 seen in section 0 and again in section 1 takes the later order; a second 天 in section 1
    // has an equal section and is ignored.
    if (added || section > it->second) {
      it->second = section;
      orders[cp] = std::move(order);
    }
  }
  return orders;
}

std::optional<std::vector<StrokeFix>> ParseStrokeFixes(std::string_view text, std::string* error) {
  std::vector<StrokeFix> fixes;
  int lineNo = 0;
  for (std::string_view line : wubi::SplitFields(text, '\n')) {
    // Counted before the skips, so an error names the line's place in the text, comment and blank
    // lines included.
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string_view> cols = wubi::SplitFields(line, '\t');
    StrokeFix fix;
    // Any other column count leaves ch at 0, which the check below turns into the error for that
    // line.
    if (cols.size() == 3) {
      fix = {SingleCodePoint(cols[0]), std::string(cols[1]), std::string(cols[2])};
    }
    if (fix.ch == 0 || !wubi::IsStrokeKinds(fix.from) || !wubi::IsStrokeKinds(fix.to) ||
        fix.from == fix.to) {
      if (error != nullptr) {
        *error = "line " + std::to_string(lineNo) +
                 ": want a character, its stroke order and a different corrected order";
      }
      return std::nullopt;
    }
    fixes.push_back(std::move(fix));
  }
  return fixes;
}

std::vector<StrokeFix> ApplyStrokeFixes(const std::vector<StrokeFix>& fixes, StrokeOrders* orders) {
  std::vector<StrokeFix> unmatched;
  for (const StrokeFix& fix : fixes) {
    const auto it = orders->find(fix.ch);
    // A character missing from the table is unmatched too; fixes apply in list order, so a later
    // fix of the same character is compared against an earlier one's `to`.
    if (it != orders->end() && it->second == fix.from) {
      it->second = fix.to;
    } else {
      unmatched.push_back(fix);
    }
  }
  return unmatched;
}

}  // namespace zivorna::databuild
