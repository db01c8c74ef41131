/*
 * Converts a CharSplit to and from its one-line text form, and a Rule to and from its name. Both
 * name lookups scan the single kRuleNames table, so the two directions cannot drift apart.
 */
#include "wubi/split.h"

#include <array>
#include <charconv>

#include "wubi/fields.h"

namespace zivorna::wubi {

namespace {

constexpr std::array<std::pair<Rule, std::string_view>, 5> kRuleNames = {{
    {Rule::kKeyName, "key-name"},
    {Rule::kRootChar, "root-char"},
    {Rule::kSingleStroke, "single-stroke"},
    {Rule::kFourPlus, "four-plus"},
    {Rule::kWithId, "with-id"},
}};

bool IsKey(char c) { return c >= 'a' && c <= 'y'; }

}  // namespace

std::string_view RuleName(Rule rule) {
  for (const auto& [r, name] : kRuleNames) {
    if (r == rule) return name;
  }
  return "";
}

std::optional<Rule> RuleFromName(std::string_view name) {
  for (const auto& [r, n] : kRuleNames) {
    if (n == name) return r;
  }
  return std::nullopt;
}

std::string FormatSplit(const CharSplit& split) {
  // An unresolved split collapses to "-", so its roots and reason are not written.
  if (split.status != SplitStatus::kVerified) return "-";
  std::string out(RuleName(split.rule));
  out += ' ';
  out += split.idKey ? split.idKey : '-';
  for (const SplitRoot& root : split.roots) {
    out += ' ';
    out += root.form;
    out += ':';
    out += root.key;
    out += ':';
    out += root.strokes;
    out += ':';
    // Indices are joined by dots, so {0, 1, 7} becomes "0.1.7". An empty group leaves the item
    // ending in ':'.
    for (size_t i = 0; i < root.strokeGroup.size(); ++i) {
      if (i) out += '.';
      out += std::to_string(root.strokeGroup[i]);
    }
    if (!root.label.empty()) {
      out += ':';
      out += root.label;
    }
  }
  if (split.groupsUndecided) out += " ?";
  return out;
}

std::optional<CharSplit> ParseSplit(std::string_view text) {
  CharSplit split;
  // "-" gives a default split: unresolved, with no roots.
  if (text == "-") return split;
  const std::vector<std::string_view> items = SplitFields(text, ' ');
  // At least the rule, the identifier key and one root item.
  if (items.size() < 3) return std::nullopt;
  const std::optional<Rule> rule = RuleFromName(items[0]);
  if (!rule || items[1].size() != 1) return std::nullopt;
  split.rule = *rule;
  if (items[1] != "-") {
    if (!IsKey(items[1][0])) return std::nullopt;
    split.idKey = items[1][0];
  }
  // An identifier key must appear exactly when the rule is with-id, so "with-id -" and "four-plus
  // i" both fail.
  if ((split.rule == Rule::kWithId) != (split.idKey != 0)) return std::nullopt;
  size_t rootsEnd = items.size();
  if (items.back() == "?") {
    split.groupsUndecided = true;
    --rootsEnd;
    if (rootsEnd < 3) return std::nullopt;
  }
  for (size_t i = 2; i < rootsEnd; ++i) {
    const std::vector<std::string_view> parts = SplitFields(items[i], ':');
    if ((parts.size() != 4 && parts.size() != 5) || parts[0].empty() || parts[1].size() != 1 || !IsKey(parts[1][0]) ||
        !IsStrokeKinds(parts[2])) {
      return std::nullopt;
    }
    SplitRoot root{std::string(parts[0]), parts[1][0], std::string(parts[2]), {}, {}};
    if (parts.size() == 5) {
      // FormatSplit never writes an empty label, so a trailing ':' with nothing after it is
      // malformed.
      if (parts[4].empty()) return std::nullopt;
      root.label = std::string(parts[4]);
    }
    // An empty index field stands for a split without outline data. Otherwise there is one index
    // per stroke kind, so "szh" needs three.
    if (!parts[3].empty()) {
      for (std::string_view index : SplitFields(parts[3], '.')) {
        int value = -1;
        const auto [end, ec] = std::from_chars(index.data(), index.data() + index.size(), value);
        if (ec != std::errc() || end != index.data() + index.size() || value < 0) {
          return std::nullopt;
        }
        root.strokeGroup.push_back(value);
      }
      if (root.strokeGroup.size() != root.strokes.size()) return std::nullopt;
    }
    split.roots.push_back(std::move(root));
  }
  // Status is set only after every item passed.
  split.status = SplitStatus::kVerified;
  return split;
}

}  // namespace zivorna::wubi
