/*
 * Holds each key's direct parts and layout in two maps filled by Add. It walks the parts map depth
 * first to gather every part at any depth.
 */
#include "wubi/decomposition.h"

namespace zivorna::wubi {

namespace {

bool IsNumber(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

void Decompositions::Add(std::string key, std::string layout, std::vector<std::string> parts) {
  layouts_[key] = std::move(layout);
  parts_[std::move(key)] = std::move(parts);
}

void Decompositions::Collect(const std::string& key, std::unordered_set<std::string>* out,
                             std::unordered_set<std::string>* seen) const {
  // The seen set stops a shared part from being walked twice and ends any cycle in the data.
  if (!seen->insert(key).second) return;
  const auto it = parts_.find(key);
  if (it == parts_.end()) return;
  for (const std::string& part : it->second) {
    // Numbered components are walked through for their parts but are never reported.
    if (!IsNumber(part)) out->insert(part);
    Collect(part, out, seen);
  }
}

std::unordered_set<std::string> Decompositions::PartsOf(const std::string& utf8char) const {
  std::unordered_set<std::string> out;
  std::unordered_set<std::string> seen;
  Collect(utf8char, &out, &seen);
  out.erase(utf8char);
  return out;
}

}  // namespace zivorna::wubi
