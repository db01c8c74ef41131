// Component decompositions (the cjk-decomp data): which parts a character
// is built of, recursively. The splitter uses them as independent evidence
// where two roots of one key fit a character's strokes about equally well
// (卩 or 阝, 日 or 曰, 人 or 八): the one the decomposition names wins.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zivorna::wubi {

class Decompositions {
 public:
  // Parses lines of the form "国:s(囗,玉)" (a key, a colon, a layout, and
  // the parts in parentheses, comma-separated; keys and parts are single
  // characters or numbers naming unencoded components). A repeat layout
  // (ra, rd, r3…, r4…) lists its one part as often as it repeats. Lines that do not
  // have this form are skipped, so the data may come wrapped in other text.
  static Decompositions Parse(std::string_view text);

  // Every part of `utf8char` at any depth (characters only, not numbered
  // components), the character itself excluded; empty when unknown.
  [[nodiscard]] std::unordered_set<std::string> PartsOf(const std::string& utf8char) const;

  // The direct parts of `key` (a character or a numbered component), in the
  // data's order; null when unknown.
  [[nodiscard]] const std::vector<std::string>* DirectParts(const std::string& key) const {
    const auto it = parts_.find(key);
    return it == parts_.end() ? nullptr : &it->second;
  }

  // How those parts are laid out: "a" side by side, "d" one above the
  // other, "s…" one around the others, and so on; empty when unknown.
  [[nodiscard]] std::string Layout(const std::string& key) const {
    const auto it = layouts_.find(key);
    return it == layouts_.end() ? std::string() : it->second;
  }

  [[nodiscard]] size_t size() const { return parts_.size(); }

 private:
  void Collect(const std::string& key, std::unordered_set<std::string>* out,
               std::unordered_set<std::string>* seen) const;
  std::unordered_map<std::string, std::vector<std::string>> parts_;
  std::unordered_map<std::string, std::string> layouts_;
};

}  // namespace zivorna::wubi
