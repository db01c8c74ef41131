#include "content/pages.h"

#include <cstdio>

#include <QString>

#include "content/html_text.h"
#include "content/label_text.h"
#include "content/split_text.h"
#include "platform/gbk.h"

namespace zivorna::content {

namespace {

constexpr std::string_view kNone = "（无资料）";
constexpr std::string_view kNo98Table = "未安装98版码表";
constexpr std::string_view kNotIn98Table = "98版码表未收此字";

const char* LevelName(int level) {
  switch (level) {
    case 1: return "一级简码";
    case 2: return "二级简码";
    case 3: return "三级简码";
    default: return "全码";
  }
}

// A reading as the label shows it. The label is plain GBK text, where a
// character reference would show as such; a reading with a tone-marked letter
// that GBK lacks ("ḿ", "m̀", "ǹg") is written with a tone number instead
// ("m2", "m4", "ng4"), the other common way of writing pinyin.
std::string LabelReading(const std::string& reading) {
  bool lossless = false;
  (void)platform::Utf8ToGbk(reading, &lossless);
  if (lossless) return reading;
  const QString decomposed = QString::fromStdString(reading).normalized(QString::NormalizationForm_D);
  QString bare;
  int tone = 0;
  for (const QChar c : decomposed) {
    switch (c.unicode()) {
      case 0x0304: tone = 1; break;  // macron
      case 0x0301: tone = 2; break;  // acute
      case 0x030C: tone = 3; break;  // caron
      case 0x0300: tone = 4; break;  // grave
      default: bare += c;
    }
  }
  std::string out = bare.normalized(QString::NormalizationForm_C).toStdString();
  if (tone > 0) out += static_cast<char>('0' + tone);
  return out;
}


// The items joined by `sep`: the leading items, as many whole ones as fit in
// `maxWidth` (at least one).
std::string FitList(const std::vector<std::string>& items, std::string_view sep, int maxWidth) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    std::string next = out;
    if (i > 0) next += sep;
    next += items[i];
    if (i > 0 && LabelWidth(next) > maxWidth) break;
    out = std::move(next);
  }
  return out;
}

// "xcag 简x/xc/xca": the first full code and the simple codes that fit.
std::string CodeSummary(const std::vector<LeveledCode>& codes) {
  std::string full;
  std::vector<std::string> simple;
  for (const LeveledCode& c : codes) {
    if (c.level == 4 && full.empty()) full = c.code;
    if (c.level < 4) simple.push_back(c.code);
  }
  std::string out = full.empty() ? std::string("无全码") : full;
  std::string tail;
  for (const std::string& s : simple) {
    const std::string next = tail.empty() ? " 简" + s : tail + "/" + s;
    if (LabelWidth(out + next) > kLabelFieldMaxWidth) break;
    tail = next;
  }
  return out + tail;
}

std::string AllCodes(const std::vector<LeveledCode>& codes) {
  std::string out;
  for (const LeveledCode& c : codes) {
    if (!out.empty()) out += "、";
    out += c.code + "（" + LevelName(c.level) + "）";
  }
  return out;
}

std::string Join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (const std::string& s : items) {
    if (!out.empty()) out += sep;
    out += s;
  }
  return out;
}

// The stroke count the page gives: that of the order it lists, when it lists
// one, so that the count and the order never contradict each other (Unihan's
// count follows other conventions for some characters, 纛 25 where the
// order has 24); Unihan's count alone otherwise, 0 when unknown.
int StrokeCount(const CharInfo& info) {
  return info.strokeOrder.empty() ? info.totalStrokes : static_cast<int>(info.strokeOrder.size());
}

// The stroke names when they fit the label, else the stroke numbers, else
// (a character of many strokes) the stroke count with a pointer to the
// explanation, which has the whole order either way.
std::string StrokeField(const CharInfo& info) {
  const std::string& letters = info.strokeOrder;
  if (letters.empty()) return std::string(kNone);
  const int maxWidth = LabelFieldMaxWidth(3);
  for (std::string candidate : {StrokeNames(letters), StrokeNumbers(letters)}) {
    if (LabelWidth(candidate) <= maxWidth) return candidate;
  }
  return std::to_string(StrokeCount(info)) + "画，笔顺见解释";
}

// The Wubi 98 codes to show: a user's table wins over the data's codes.
// Null with `*message` set when there are none.
const std::vector<LeveledCode>* Wubi98Codes(const CharInfo& info, const CharCodeTable* table98,
                                           std::string_view* message) {
  if (table98 != nullptr) {
    const auto it = table98->find(info.cp);
    if (it != table98->end()) return &it->second;
    *message = kNotIn98Table;
    return nullptr;
  }
  if (!info.codes98) {
    *message = kNo98Table;
    return nullptr;
  }
  if (info.codes98->empty()) {
    *message = kNotIn98Table;
    return nullptr;
  }
  return &*info.codes98;
}

// The Wubi 98 code of one of the character's words; empty when the table
// in use does not list it.
std::string Wubi98WordCode(const CharInfo& info, const CharCodeTable* table98,
                           const WordCodeTable* words98, const std::string& word) {
  if (table98 != nullptr) {
    if (words98 == nullptr) return {};
    const auto it = words98->find(word);
    return it == words98->end() ? std::string() : it->second;
  }
  for (const auto& [text, code] : info.words98) {
    if (text == word) return code;
  }
  return {};
}

std::string Explanation(const CharInfo& info, const CharCodeTable* table98,
                        const WordCodeTable* words98) {
  std::string out = "<b>";
  out += info.definition.empty() ? std::string("（暂无英文释义）") : EscapeHtml(info.definition);
  out += "</b><br>";
  out += "读音：" + (info.readings.empty() ? std::string(kNone) : EscapeHtml(Join(info.readings, "、")));
  out += "<br>";
  if (!info.otherReadings.empty()) {
    out += "《汉语大字典》另收：" + EscapeHtml(Join(info.otherReadings, "、")) + "<br>";
  }
  out += "笔画：";
  if (const int count = StrokeCount(info); count > 0) out += std::to_string(count) + "画";
  if (!info.strokeOrder.empty()) {
    out += "，笔顺 " + StrokeNames(info.strokeOrder) + "（" + StrokeNumbers(info.strokeOrder) + "）";
  }
  out += "<br>";
  out += "86版编码：" + EscapeHtml(AllCodes(info.codes86)) + "<br>";
  out += SplitSection(info) + "<br>";
  out += "98版编码：";
  std::string_view no98;
  const std::vector<LeveledCode>* codes98 = Wubi98Codes(info, table98, &no98);
  out += codes98 == nullptr ? std::string(no98) : EscapeHtml(AllCodes(*codes98));
  // The 98 split was proven against the data's own 98 codes.
  if (info.codes98) out += "<br>" + SplitSection98(info);
  if (!info.words.empty()) {
    // With a Wubi 98 table each word has both codes, "86版/98版", and a dash
    // for a word the Wubi 98 table does not list.
    const bool with98 = table98 != nullptr || info.codes98.has_value();
    out += with98 ? "<br>常用词（词组编码 86版/98版）：" : "<br>常用词（86版词组编码）：";
    for (size_t i = 0; i < info.words.size(); ++i) {
      if (i > 0) out += "、";
      out += EscapeHtml(info.words[i].first) + " " + EscapeHtml(info.words[i].second);
      if (with98) {
        const std::string code98 = Wubi98WordCode(info, table98, words98, info.words[i].first);
        out += "/" + (code98.empty() ? std::string("—") : EscapeHtml(code98));
      }
    }
  }
  return out;
}

}  // namespace

std::string StrokeNames(std::string_view letters) {
  std::string out;
  for (char c : letters) {
    switch (c) {
      case 'h': out += "横"; break;
      case 's': out += "竖"; break;
      case 'p': out += "撇"; break;
      case 'n': out += "捺"; break;
      case 'z': out += "折"; break;
      default: break;
    }
  }
  return out;
}

std::string StrokeNumbers(std::string_view letters) {
  std::string out;
  for (char c : letters) {
    switch (c) {
      case 'h': out += '1'; break;
      case 's': out += '2'; break;
      case 'p': out += '3'; break;
      case 'n': out += '4'; break;
      case 'z': out += '5'; break;
      default: break;
    }
  }
  return out;
}

std::vector<std::string> BuildFields(const CharInfo& info, const CharCodeTable* table98,
                                     const WordCodeTable* words98) {
  std::vector<std::string> fields(6);
  std::vector<std::string> readings;
  for (const std::string& r : info.readings) readings.push_back(LabelReading(r));
  fields[0] = readings.empty() ? std::string(kNone)
                               : EscapeHtml(FitList(readings, " ", LabelFieldMaxWidth(1)));
  fields[1] = EscapeHtml(SplitLine(info));
  fields[2] = StrokeField(info);
  fields[3] = EscapeHtml(CodeSummary(info.codes86));
  std::string_view no98;
  const std::vector<LeveledCode>* codes98 = Wubi98Codes(info, table98, &no98);
  fields[4] = codes98 == nullptr ? std::string(no98) : EscapeHtml(CodeSummary(*codes98));
  fields[5] = Explanation(info, table98, words98);
  return fields;
}

Text BuildCharacterPage(char32_t cp, const std::vector<std::string>& fields) {
  static constexpr std::string_view kLabels[6] = {"汉语拼音", "五笔字根", "笔画顺序",
                                                  "86版五笔", "98版五笔", "解释"};
  std::string ch;
  AppendUtf8(cp, &ch);
  ch = EscapeHtml(ch);
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta http-equiv=\"Content-Type\" "
      "content=\"text/html; charset=gbk\">\n<title>" +
      ch + " - 五笔编码查询</title></head>\n<body>\n<h1>" + ch + "</h1>\n<p>";
  for (size_t i = 0; i < 6; ++i) {
    page += "<span>";
    page += kLabels[i];
    page += "：</span>";
    if (i < fields.size()) page += fields[i];
    page += "<bR>\n";
  }
  page += "</p>\n</body></html>\n";
  return EncodeGbkWithReferences(page);
}

std::string BuildProbePage() {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>五笔查询服务</title></head>\n"
         "<body><p>本机五笔查询服务运行中。</p><p>连通标记：百度一下</p></body></html>\n";
}

Text BuildNotFoundPage() {
  return EncodeGbkWithReferences(
      "<!DOCTYPE html>\n<html><head><meta http-equiv=\"Content-Type\" "
      "content=\"text/html; charset=gbk\"><title>404</title></head>\n"
      "<body><p>404：没有这个页面，或未收录这个字。</p></body></html>\n");
}

Text BuildMethodNotAllowedPage() {
  return EncodeGbkWithReferences(
      "<!DOCTYPE html>\n<html><head><meta http-equiv=\"Content-Type\" "
      "content=\"text/html; charset=gbk\"><title>405</title></head>\n"
      "<body><p>405：只接受 GET 和 HEAD 请求。</p></body></html>\n");
}


}  // namespace zivorna::content
