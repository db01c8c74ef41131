/*
 * Turns a character's 86 and 98 splits into the label's one-line split, the explanation's coloured
 * split sections and the rows of a tab-separated export table. Every public function first checks
 * that the split is verified and has roots; otherwise it shows a "待定" text or leaves columns
 * empty, so roots are never shown unless verified. The explanation sections share SectionLines for
 * both editions, differing only in title, root word and code list. WriteSplitTable streams the
 * header and one SplitTableRow per character the data finds.
 */
#include "content/split_text.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string_view>

#include "content/html_text.h"
#include "content/label_text.h"
#include "pictures/split_palette.h"

namespace zivorna::content {

namespace {

constexpr std::string_view kUnresolved = "拆分待定";
constexpr std::string_view kUnresolved98 = "98版拆分待定";
// Five groups of three keys: index / 3 picks the final stroke in kStrokeNames, index % 3 the shape
// in kShapeNames. 'f' is index 1, giving 横 and 上下型; 'h' is index 3, giving 竖 and 左右型.
constexpr std::string_view kZones = "gfdhjktreyuinbv";
constexpr std::string_view kStrokeNames[] = {"横", "竖", "撇", "点", "折"};
constexpr std::string_view kShapeNames[] = {"左右型", "上下型", "杂合型"};

// The first level-4 code in list order; empty when the list has none.
std::string FullCode(const std::vector<LeveledCode>& codes) {
  for (const LeveledCode& c : codes) {
    if (c.level == 4) return c.code;
  }
  return {};
}

std::string FullCode(const CharInfo& info) { return FullCode(info.codes86); }

// Every code below level 4, in list order, joined by `sep`; empty when there are none.
std::string ShortCodes(const std::vector<LeveledCode>& codes, std::string_view sep) {
  std::string out;
  for (const LeveledCode& c : codes) {
    if (c.level == 4) continue;
    if (!out.empty()) out += sep;
    out += c.code;
  }
  return out;
}

// How the rule makes the code; `root` is the edition's word for its roots
// (字根 in 86, 码元 in 98).
std::string RuleText(const wubi::CharSplit& split, std::string_view root) {
  const std::string r(root);
  switch (split.rule) {
    case wubi::Rule::kKeyName: return "键名" + r + "：键名连打四次";
    case wubi::Rule::kRootChar: return "成字" + r + "：键名码＋首笔、次笔、末笔";
    case wubi::Rule::kSingleStroke: return "单笔画：键名码两次＋LL";
    case wubi::Rule::kFourPlus: return "四码以上取第一二三末" + r;
    case wubi::Rule::kWithId: break;
  }
  // An identifier key outside kZones still names the rule, but without the stroke and shape
  // breakdown.
  const size_t at = kZones.find(split.idKey);
  // Exactly two roots read 两个; any other count reads 三个.
  const std::string rootsTaken = (split.roots.size() == 2 ? "两个" : "三个") + r;
  if (at == std::string_view::npos) return rootsTaken + "加末笔识别码";
  return rootsTaken + "加末笔识别码：末笔" + std::string(kStrokeNames[at / 3]) + " + " +
         std::string(kShapeNames[at % 3]) + " → " + split.idKey;
}

std::string Joined(const wubi::CharSplit& split, std::string_view sep) {
  std::string out;
  for (const wubi::SplitRoot& r : split.roots) {
    if (!out.empty()) out += sep;
    out += wubi::RootDisplay(r);
  }
  return out;
}

// The 拆分 lines of one edition: `title` then the roots in their colours,
// the rule with the full code, and the simple codes.
std::string SectionLines(const wubi::CharSplit& split, const std::vector<LeveledCode>& codes,
                         std::string_view title, std::string_view root) {
  // An empty title gives plain 拆分/取码/简码 headings for 86; "98版" prefixes all three for 98.
  std::string out(title);
  out += "拆分：" + SplitColourHtml(split);
  out += "<br>" + std::string(title) + "取码：" + RuleText(split, root) + " → " +
         EscapeHtml(FullCode(codes));
  const std::string shorts = ShortCodes(codes, "、");
  out += "<br>" + std::string(title) + "简码：" +
         (shorts.empty() ? std::string("无") : EscapeHtml(shorts));
  return out;
}

// The export columns of one edition's split after its code columns: roots,
// keys, root strokes, stroke groups, rule, identifier key, status.
std::string SplitColumns(const wubi::CharSplit& split) {
  // An unverified split yields empty roots, keys, strokes, groups, rule and key columns and the
  // status "unresolved", so each row keeps its column count.
  const bool verified = split.status == wubi::SplitStatus::kVerified && !split.roots.empty();
  std::string roots, keys, strokes, groups;
  if (verified) {
    for (size_t i = 0; i < split.roots.size(); ++i) {
      const wubi::SplitRoot& r = split.roots[i];
      if (i > 0) {
        roots += ' ';
        strokes += '/';
        groups += '/';
      }
      roots += r.form;
      keys += r.key;
      strokes += r.strokes;
      // Groups are joined with commas within a root and slashes between roots: groups {1,2} and
      // {3} give "1,2/3".
      for (size_t k = 0; k < r.strokeGroup.size(); ++k) {
        if (k > 0) groups += ',';
        groups += std::to_string(r.strokeGroup[k]);
      }
    }
    // Without outline data there are no groups at all, not empty ones.
    bool anyGroup = false;
    for (const wubi::SplitRoot& r : split.roots) anyGroup = anyGroup || !r.strokeGroup.empty();
    // Without this, roots that all lack groups would leave only the slashes, such as "//" for
    // three roots.
    if (!anyGroup) groups.clear();
  }
  // Seven columns in all; they must stay in step with SplitTableHeader and with the nine tabs of
  // the empty 98 branch.
  std::string line = roots + '\t' + keys + '\t' + strokes + '\t' + groups;
  line += '\t' + (verified ? std::string(wubi::RuleName(split.rule)) : std::string());
  line += '\t' + (verified && split.idKey ? std::string(1, split.idKey) : std::string());
  // A split whose roots and code are proven but whose stroke groups are a
  // guess (the order's, where the shapes could not decide) says so, so that
  // a reader of the stroke groups does not take them as proven.
  std::string status = verified ? "verified" : "unresolved";
  if (verified && wubi::StrokeGroupsUndecided(split)) status = "verified-groups-undecided";
  line += '\t' + status;
  return line;
}

}  // namespace

// Each root's colour comes from its position, and its key is upper-cased. The colour buffer holds
// "#RRGGBB" plus the terminator. Root text is escaped, but keys are not.
std::string SplitColourHtml(const wubi::CharSplit& split) {
  if (split.status != wubi::SplitStatus::kVerified || split.roots.empty()) return {};
  auto font = [](pictures::Rgb c, std::string_view text) {
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02X%02X%02X", c.r, c.g, c.b);
    return "<font color=\"" + std::string(colour) + "\">" + std::string(text) + "</font>";
  };
  auto upper = [](char key) {
    return std::string(1, key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key);
  };
  std::string out;
  for (size_t i = 0; i < split.roots.size(); ++i) {
    if (i > 0) out += ' ';
    out += font(pictures::RootColour(i), EscapeHtml(wubi::RootDisplay(split.roots[i])) + " " + upper(split.roots[i].key));
  }
  if (split.idKey != 0) out += " ＋识别码 " + font(pictures::kIdentifierGrey, upper(split.idKey));
  return out;
}

// Candidates are tried spaced first, then compact. The first one within kLabelFieldMaxWidth wins,
// the narrower of the field widths even though this is field 2. Single-root rules have just one
// candidate.
std::string SplitLine(const CharInfo& info) {
  const wubi::CharSplit& split = info.split86;
  const std::string code = FullCode(info);
  // An unverified split shows 拆分待定, followed by the full 86 code when there is one.
  if (split.status != wubi::SplitStatus::kVerified || split.roots.empty()) {
    return code.empty() ? std::string(kUnresolved) : std::string(kUnresolved) + " " + code;
  }
  std::vector<std::string> candidates;
  switch (split.rule) {
    case wubi::Rule::kKeyName:
      candidates = {wubi::RootDisplay(split.roots[0]) + "（键名）"};
      break;
    case wubi::Rule::kRootChar:
      candidates = {wubi::RootDisplay(split.roots[0]) + "（成字字根）"};
      break;
    case wubi::Rule::kSingleStroke:
      candidates = {wubi::RootDisplay(split.roots[0]) + "（单笔画）"};
      break;
    case wubi::Rule::kFourPlus:
      candidates = {Joined(split, " "), Joined(split, "")};
      break;
    case wubi::Rule::kWithId: {
      const std::string id(1, split.idKey);
      candidates = {Joined(split, " ") + " + " + id, Joined(split, "") + "+" + id};
      break;
    }
  }
  for (const std::string& c : candidates) {
    if (LabelWidth(c) <= kLabelFieldMaxWidth) return c;
  }
  // Too long for the label even without spaces: the explanation has it all.
  return "见下方拆分 " + code;
}

// Only the 86 split is shown here; SplitSection98 handles the 98 one.
std::string SplitSection(const CharInfo& info) {
  const wubi::CharSplit& split = info.split86;
  if (split.status != wubi::SplitStatus::kVerified || split.roots.empty()) {
    return "拆分：" + std::string(kUnresolved) + "（本字的字根拆分尚未经编码与笔画验证，不予显示）";
  }
  // The roots in their picture colours, each with its key.
  return SectionLines(split, info.codes86, "", "字根");
}

std::string SplitSection98(const CharInfo& info) {
  const wubi::CharSplit& split = info.split98;
  // Without 98 codes in the data, the 98 split counts as unresolved whatever its status says.
  if (!info.codes98 || split.status != wubi::SplitStatus::kVerified || split.roots.empty()) {
    return std::string(kUnresolved98) + "（本字的98版码元拆分尚未经98版编码与笔画验证，不予显示）";
  }
  return SectionLines(split, *info.codes98, "98版", "码元");
}

// Nineteen columns: the character, then code, short codes and seven split columns for each
// edition.
std::string SplitTableHeader() {
  return "char\tcode86\tshort86\troots86\tkeys86\troot_strokes86\tstroke_groups86\trule86\tid_key\t"
         "status86\tcode98\tshort98\troots98\tkeys98\troot_strokes98\tstroke_groups98\trule98\t"
         "id_key98\tstatus98";
}

std::string SplitTableRow(const CharInfo& info) {
  std::string line;
  AppendUtf8(info.cp, &line);
  line += '\t' + FullCode(info.codes86);
  line += '\t' + ShortCodes(info.codes86, "/");
  line += '\t' + SplitColumns(info.split86);
  // Without a Wubi 98 table when the data was made, nothing is known of 98.
  if (info.codes98) {
    line += '\t' + FullCode(*info.codes98);
    line += '\t' + ShortCodes(*info.codes98, "/");
    line += '\t' + SplitColumns(info.split98);
  } else {
    // Nine tabs leave the nine 98 columns empty, keeping the column count equal to the header's.
    line += std::string(9, '\t');
  }
  return line;
}

// "-" writes to standard output. Any other path is written to path.tmp and renamed over `path`
// only after a successful write, so a failed export leaves no partial file at `path`. Characters
// that Find does not return are skipped, and `error` may be null.
bool WriteSplitTable(const WubiData& data, const std::string& path, std::string* error) {
  auto writeTo = [&](std::ostream& out) {
    out << SplitTableHeader() << '\n';
    for (char32_t cp : data.Characters()) {
      if (const std::optional<CharInfo> info = data.Find(cp)) out << SplitTableRow(*info) << '\n';
    }
    out.flush();
    return static_cast<bool>(out);
  };
  if (path == "-") {
    if (writeTo(std::cout)) return true;
    if (error != nullptr) *error = "cannot write to standard output";
    return false;
  }
  const std::string tmp = path + ".tmp";
  bool ok = false;
  {
    // The stream is scoped so that it is flushed and closed before the rename; a failed open makes
    // `ok` false.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    ok = out && writeTo(out);
  }
  if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
  // Removes the temporary file after a failed write or rename.
  std::remove(tmp.c_str());
  if (error != nullptr) *error = "cannot write " + path;
  return false;
}

}  // namespace zivorna::content
