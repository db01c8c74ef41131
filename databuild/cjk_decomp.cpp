/*
 * Turns cjk-decomp text into wubi::Decompositions, adding one entry for each line shaped
 * key:layout(parts) and skipping every other line.
 */
#include "databuild/cjk_decomp.h"

#include <string>
#include <vector>

namespace zivorna::databuild {

wubi::Decompositions ParseCjkDecomp(std::string_view text) {
  wubi::Decompositions d;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t colon = line.find(':');
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    // Besides needing all three marks, the colon must not start the line and must come before the
    // last ')', which comes after the first '('.
    if (colon == std::string_view::npos || colon == 0 || open == std::string_view::npos ||
        close == std::string_view::npos || open < colon || close < open) {
      continue;
    }
    std::string key(line.substr(0, colon));
    // Keys holding a space, backquote or equals sign are rejected as entries.
    if (key.find_first_of(" `=") != std::string::npos) continue;
    std::vector<std::string> parts;
    std::string_view inside = line.substr(open + 1, close - open - 1);
    size_t i = 0;
    // The "<=" reads the piece after the last comma; empty pieces, as in "(囗,,玉)", are dropped.
    while (i <= inside.size()) {
      const size_t comma = inside.find(',', i);
      const size_t stop = comma == std::string_view::npos ? inside.size() : comma;
      if (stop > i) parts.emplace_back(inside.substr(i, stop - i));
      i = stop + 1;
    }
    if (parts.empty()) continue;
    // Repeats list their part once: ra(木) is 林, r3tr(口) is 品.
    const std::string_view layout = line.substr(colon + 1, open - colon - 1);
    size_t times = 1;
    // Repetition applies only with exactly one part: r3tr(口) gives 口, 口, 口.
    if (parts.size() == 1) {
      if (layout == "ra" || layout == "rd") times = 2;
      if (layout.substr(0, 2) == "r3") times = 3;
      if (layout.substr(0, 2) == "r4") times = 4;
    }
    for (size_t t = 1; t < times; ++t) parts.push_back(parts.front());
    d.Add(std::move(key), std::string(layout), std::move(parts));
  }
  return d;
}

}  // namespace zivorna::databuild
