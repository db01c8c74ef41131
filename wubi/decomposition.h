// Component decompositions: which parts a character is built of,
// recursively. The data build fills them from the cjk-decomp data
// (databuild/cjk_decomp.h). The splitter uses them as independent evidence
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
  // Records that `key` (a character or a number naming an unencoded
  // component) is made of `parts` laid out as `layout`; a later entry for
  // the same key replaces an earlier one.
  void Add(std::string key, std::string layout, std::vector<std::string> parts);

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
