/*
 * Reads the hand-written split table and turns its entries into splits. ParseCuratedSplits only
 * parses each line into a character and its roots with stroke indices, and checks that each form
 * is in the root table. CuratedSplit later reads the stroke kinds at those indices out of a
 * character's strokes and finds each root's key by its form and its set of stroke kinds.
 * CuratedComponent first builds the stroke kinds from the roots' own table rows, then runs
 * CuratedSplit over them and marks the result verified.
 */
#include "wubi/curated.h"

#include <algorithm>

#include "wubi/fields.h"

namespace zivorna::wubi {

namespace {

// Each item must be one to three ASCII digits, so a value stays within 0..999. An empty item, as
// in "1..2" or a trailing dot, fails.
std::optional<std::vector<int>> ParseIndices(std::string_view text) {
  std::vector<int> out;
  for (const std::string_view item : SplitFields(text, '.')) {
    if (item.empty() || item.size() > 3) return std::nullopt;
    int value = 0;
    for (char c : item) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    out.push_back(value);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::unordered_map<std::string, std::vector<CuratedRoot>>> ParseCuratedSplits(
    std::string_view text, const std::vector<Root>& roots, std::string* error) {
  std::unordered_map<std::string, std::vector<CuratedRoot>> out;
  int lineNo = 0;
  // Every line is counted, blank and '#' lines included, so the number in an error is the line's
  // 1-based place in the text.
  for (const std::string_view line : SplitFields(text, '\n')) {
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    // Returns std::nullopt so that each check can end the parse with `return fail(...)`. The
    // message is dropped when the caller passes a null `error`.
    auto fail = [&](const std::string& why) {
      if (error != nullptr) *error = "line " + std::to_string(lineNo) + ": " + why;
      return std::nullopt;
    };
    const std::vector<std::string_view> fields = SplitFields(line, '\t');
    if (fields.size() != 2 || fields[0].empty() || FirstCodePoint(fields[0]) == 0) {
      return fail("expected a character, a TAB and its roots");
    }
    std::vector<CuratedRoot> entry;
    for (const std::string_view item : SplitFields(fields[1], ' ')) {
      // rfind takes the last colon, so the form is everything before it. "三:1.2.3" gives form 三
      // and strokes {1, 2, 3}; a colon at 0 would leave an empty form.
      const size_t colon = item.rfind(':');
      if (colon == std::string_view::npos || colon == 0) return fail("expected form:strokes");
      CuratedRoot root{std::string(item.substr(0, colon)), {}};
      const auto indices = ParseIndices(item.substr(colon + 1));
      if (!indices) return fail("bad stroke list in " + std::string(item));
      root.strokes = *indices;
      // Only the form is checked here; whether its strokes fit a row is known only once a
      // character's strokes are given to CuratedSplit.
      if (std::none_of(roots.begin(), roots.end(), [&](const Root& r) { return r.form == root.form; })) {
        return fail("no root " + root.form + " in the table");
      }
      entry.push_back(std::move(root));
    }
    if (entry.size() < 2) return fail("a split has two roots or more");
    if (!out.emplace(std::string(fields[0]), std::move(entry)).second) return fail("character listed twice");
  }
  return out;
}

std::optional<CharSplit> CuratedSplit(const std::vector<CuratedRoot>& entry, const std::string& kinds,
                                      const std::vector<Root>& roots) {
  CharSplit split;
  for (const CuratedRoot& root : entry) {
    SplitRoot sr;
    sr.form = root.form;
    for (int i : root.strokes) {
      if (i < 0 || static_cast<size_t>(i) >= kinds.size()) return std::nullopt;
      sr.strokes += kinds[static_cast<size_t>(i)];
    }
    sr.strokeGroup = root.strokes;
    // Both sides are sorted, so the order in which an entry lists a root's strokes does not
    // matter. The first row with this form and these stroke kinds gives the key.
    std::string sorted = sr.strokes;
    std::sort(sorted.begin(), sorted.end());
    for (const Root& row : roots) {
      std::string rowSorted = row.strokes;
      std::sort(rowSorted.begin(), rowSorted.end());
      if (row.form == root.form && rowSorted == sorted && row.kind != RootKind::kAlone) {
        sr.key = row.key;
        if (row.label != row.form) sr.label = row.label;
        break;
      }
    }
    // The key is still unset when no row matched, so the entry does not fit these strokes.
    if (sr.key == 0) return std::nullopt;
    split.roots.push_back(std::move(sr));
  }
  return split;
}

std::optional<KnownSplit> CuratedComponent(const std::vector<CuratedRoot>& entry,
                                           const std::vector<Root>& roots) {
  size_t total = 0;
  for (const CuratedRoot& root : entry) total += root.strokes.size();
  std::string kinds(total, '?');
  for (const CuratedRoot& root : entry) {
    const auto row = std::find_if(roots.begin(), roots.end(), [&](const Root& r) {
      return r.form == root.form && r.strokes.size() == root.strokes.size() && r.kind != RootKind::kAlone;
    });
    if (row == roots.end()) return std::nullopt;
    // The smallest index takes the row's first stroke, and so on. For example, indices {3, 1} with
    // a row "hs" put 'h' at 1 and 's' at 3.
    std::vector<int> order = root.strokes;
    std::sort(order.begin(), order.end());
    for (size_t k = 0; k < order.size(); ++k) {
      const auto i = static_cast<size_t>(order[k]);
      // total equals the number of indices, so requiring each index to land below total on a
      // still-'?' slot means every stroke 0..total-1 is named exactly once.
      if (order[k] < 0 || i >= total || kinds[i] != '?') return std::nullopt;
      kinds[i] = row->strokes[k];
    }
  }
  std::optional<CharSplit> split = CuratedSplit(entry, kinds, roots);
  if (!split) return std::nullopt;
  split->status = SplitStatus::kVerified;
  return KnownSplit{kinds, *split};
}

}  // namespace zivorna::wubi
