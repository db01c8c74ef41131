// Character pages built from the generated data: the program's own field
// extraction finds exactly six fields holding the expected data, and the page
// is GBK throughout.
#include "content/pages.h"

#include <gtest/gtest.h>

#include "tests/content/char_data_util.h"

namespace zivorna::content {
namespace {

using testing::BuiltData;
using testing::CharCount;
using testing::FieldsAsUtf8;

// The character's page from the built data. The data holds Wubi 98 codes
// only when the packaged table was installed at build time; `keep98` false
// drops them, so that the page is the same on every machine.
std::string PageOf(char32_t cp, const CharCodeTable* table98 = nullptr, bool keep98 = false) {
  std::optional<CharInfo> info = BuiltData().Find(cp);
  if (!info) return {};
  if (!keep98) {
    info->codes98.reset();
    info->words98.clear();
  }
  return BuildCharacterPage(cp, BuildFields(*info, table98));
}

TEST(CharacterPage, CarriesSixFieldsWithTheCharactersData) {
  struct Case {
    const char* name;
    char32_t cp;
    std::string pinyin;        // field 1 starts with
    std::string strokeOrder;   // field 3 starts with
    std::string code86;        // field 4 starts with
    std::string explanation;   // field 6 contains
  };
  const std::vector<Case> cases = {
      {"五, level-2 simple code", U'五', "wǔ", "横竖折横", "gghg 简gg/ggh", "five"},
      {"啊, several tones", U'啊', "a ā á ǎ à", "2515212512", "kbsk 简kb/kbs", "《汉语大字典》另收：è"},
      {"丂, in GBK but not in GB2312", U'丂', "kǎo", "横折", "gnv", "gnv（全码）"},
      {"行, more readings than the label holds", U'行', "xíng háng", "撇撇竖横横竖", "tfhh 简tf",
       "读音：xíng、háng、hàng、xìng、héng"},
  };
  for (const Case& c : cases) {
    const std::string page = PageOf(c.cp);
    ASSERT_FALSE(page.empty()) << "case: " << c.name;
    EXPECT_TRUE(platform::IsValidGbk(page)) << "case: " << c.name;
    const std::vector<std::string> f = FieldsAsUtf8(page);
    ASSERT_EQ(f.size(), 6u) << "case: " << c.name;
    EXPECT_EQ(f[0].rfind(c.pinyin, 0), 0u) << "case: " << c.name << " field 1: " << f[0];
    EXPECT_FALSE(f[1].empty()) << "case: " << c.name;
    EXPECT_EQ(f[2].rfind(c.strokeOrder, 0), 0u) << "case: " << c.name << " field 3: " << f[2];
    EXPECT_EQ(f[3].rfind(c.code86, 0), 0u) << "case: " << c.name << " field 4: " << f[3];
    EXPECT_EQ(f[4], "未安装98版码表") << "case: " << c.name;
    EXPECT_NE(f[5].find(c.explanation), std::string::npos) << "case: " << c.name << " field 6: " << f[5];
  }
}

TEST(CharacterPage, LabelFieldsStayWholeAndTheExplanationKeepsEverything) {
  struct Case {
    const char* name;
    char32_t cp;
    std::string readings;  // field 1
    std::string strokes;   // field 3
  };
  const std::vector<Case> cases = {
      {"五: four stroke names", U'五', "wǔ", "横竖折横"},
      {"是: nine names still fit", U'是', "shì shi", "竖折横横横竖横撇捺"},
      {"啊: ten strokes as numbers", U'啊', "a ā á ǎ à", "2515212512"},
      {"鼎: twelve strokes as numbers", U'鼎', "dǐng", "251115132125"},
      {"餐: sixteen strokes do not fit as numbers either", U'餐', "cān", "16画，笔顺见解释"},
      {"龘: 48 strokes", U'龘', "dá", "48画，笔顺见解释"},
      {"和: the readings that fit, in order of use", U'和', "hé huo he hè hú", "撇横竖撇捺竖折横"},
      {"行: five readings", U'行', "xíng háng hàng", "撇撇竖横横竖"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> f = FieldsAsUtf8(PageOf(c.cp));
    ASSERT_EQ(f.size(), 6u) << "case: " << c.name;
    EXPECT_EQ(f[0], c.readings) << "case: " << c.name;
    EXPECT_EQ(f[2], c.strokes) << "case: " << c.name;
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_LE(LabelWidth(f[i]), LabelFieldMaxWidth(static_cast<int>(i) + 1))
          << "case: " << c.name << " field " << i + 1 << ": " << f[i];
    }
    const CharInfo info = *BuiltData().Find(c.cp);
    EXPECT_NE(f[5].find("笔顺 " + StrokeNames(info.strokeOrder) + "（" + StrokeNumbers(info.strokeOrder) + "）"),
              std::string::npos)
        << "case: " << c.name << ": the whole stroke order, names and numbers, is in the explanation";
    std::string readings;
    for (const std::string& r : info.readings) readings += (readings.empty() ? "" : "、") + r;
    EXPECT_NE(f[5].find("读音：" + readings + "<br>"), std::string::npos)
        << "case: " << c.name << ": every reading is in the explanation";
  }
  EXPECT_EQ(StrokeNumbers("hspnz"), "12345");
  EXPECT_EQ(StrokeNames("hspnz"), "横竖撇捺折");
}

// The page gives one stroke count, the one of the order it lists: Unihan's
// count and the stroke table disagree for some characters (纛), and where
// the table's order was plainly wrong (毵's is not 参 and 毛; each 龍 of 龘
// had a stroke too many) the corrected order agrees with Unihan again.
TEST(CharacterPage, StrokeCountIsThatOfTheListedOrder) {
  struct Case {
    const char* name;
    char32_t cp;
    int count;
    std::string numbers;  // the listed order, as stroke numbers; empty: not checked
  };
  const std::vector<Case> cases = {
      {"五", U'五', 4, "1251"},
      {"毵: 参 and 毛", U'毵', 12, "541343333115"},
      {"纛: Unihan says 25", U'纛', 24, ""},
      {"龖: two 龍", U'龖', 32, ""},
      {"龘: three 龍", U'龘', 48, ""},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> f = FieldsAsUtf8(PageOf(c.cp));
    ASSERT_EQ(f.size(), 6u) << c.name;
    const size_t at = f[5].find("笔画：");
    ASSERT_NE(at, std::string::npos) << c.name;
    const std::string line = f[5].substr(at, f[5].find("<br>", at) - at);
    // "笔画：N画，笔顺 names（numbers）"
    const size_t open = line.find("（"), close = line.find("）");
    ASSERT_NE(open, std::string::npos) << c.name << ": " << line;
    const std::string numbers = line.substr(open + 3, close - open - 3);
    EXPECT_EQ(line.rfind("笔画：" + std::to_string(c.count) + "画，笔顺 ", 0), 0u)
        << c.name << ": " << line;
    EXPECT_EQ(numbers.size(), static_cast<size_t>(c.count)) << c.name << ": " << line;
    if (!c.numbers.empty()) {
      EXPECT_EQ(numbers, c.numbers) << c.name;
    }
    if (c.count > 16) {
      EXPECT_EQ(f[2], std::to_string(c.count) + "画，笔顺见解释") << c.name;
    }
  }
}

// The radicals line shows a verified split by its rule, and says plainly when
// a character has none; the explanation gives each root's key and the rule.
TEST(CharacterPage, RadicalsLineShowsTheSplitOrSaysItIsUnresolved) {
  struct Case {
    const char* name;
    const char* split;   // data-file form
    const char* line;    // field 2
    const char* section; // in field 6
  };
  const std::vector<Case> cases = {
      {"with identifier", "with-id i 囗:l:szh:0.1.7 王:g:hhsh:2.3.4.5 丶:y:n:6", "囗 王 丶 + i",
       "三个字根加末笔识别码：末笔点 + 杂合型 → i → lgyi"},
      {"root character", "root-char - 五:g:hszh:0.1.2.3", "五（成字字根）", "成字字根"},
      {"key name", "key-name - 王:g:hhsh:0.1.2.3", "王（键名）", "键名字根"},
      {"label for a form without GBK", "four-plus - 龶:g:hhsh:0.1.2.3:青头 月:e:pzhh:4.5.6.7",
       "青头 月", "四码以上取第一二三末字根"},
      {"unresolved", "-", "拆分待定 lgyi", "拆分待定"},
  };
  for (const Case& c : cases) {
    CharInfo info;
    info.cp = U'国';
    info.codes86 = {{"lgyi", 4}, {"l", 1}};
    info.split86 = *wubi::ParseSplit(c.split);
    const std::vector<std::string> f = FieldsAsUtf8(BuildCharacterPage(info.cp, BuildFields(info, nullptr)));
    ASSERT_EQ(f.size(), 6u) << "case: " << c.name;
    EXPECT_EQ(f[1], c.line) << "case: " << c.name;
    EXPECT_LE(LabelWidth(f[1]), kLabelFieldMaxWidth) << "case: " << c.name;
    EXPECT_NE(f[5].find(c.section), std::string::npos) << "case: " << c.name << " field 6: " << f[5];
  }
}

// The explanation has a 98 section beside the 86 one: 叨 is kvn in 86 and
// kvt in 98 (98 reads 刀's strokes as written), so each section names its
// own rule and identifier; the label stays the 86 split. An unresolved 98
// split says so, and a 码元 label that looks like a field marker stays text.
TEST(CharacterPage, ExplanationHasA98SplitSectionBesideThe86One) {
  struct Case {
    const char* name;
    const char* split98;                    // data-file form
    std::vector<std::string> present;       // in field 6
    std::vector<std::string> absent;        // not in field 6
  };
  const std::vector<Case> cases = {
      {"verified",
       "with-id t 口:k:szh:0.1.2 刀:v:zp:3.4",
       {"取码：两个字根加末笔识别码：末笔折 + 左右型 → n → kvn", "98版拆分：<font",
        "刀 V</font> ＋识别码 <font color=\"#303030\">T</font>",
        "98版取码：两个码元加末笔识别码：末笔撇 + 左右型 → t → kvt", "98版简码：kv"},
       {"98版拆分待定"}},
      {"unresolved", "-", {"98版拆分待定", "取码：两个字根"}, {"98版取码", "98版拆分："}},
      {"a label that looks like a marker", "with-id t 口:k:szh:0.1.2 刀:v:zp:3.4:<bR>",
       {"&lt;bR&gt; V</font>"}, {}},
  };
  for (const Case& c : cases) {
    CharInfo info;
    info.cp = U'叨';
    info.codes86 = {{"kvn", 4}, {"kv", 2}};
    info.split86 = *wubi::ParseSplit("with-id n 口:k:szh:0.1.2 刀:v:zp:3.4");
    info.codes98 = std::vector<LeveledCode>{{"kvt", 4}, {"kv", 2}};
    const std::optional<wubi::CharSplit> split98 = wubi::ParseSplit(c.split98);
    ASSERT_TRUE(split98.has_value()) << "case: " << c.name;
    info.split98 = *split98;
    const std::vector<std::string> f = FieldsAsUtf8(BuildCharacterPage(info.cp, BuildFields(info, nullptr)));
    ASSERT_EQ(f.size(), 6u) << "case: " << c.name;
    EXPECT_EQ(f[1], "口 刀 + n") << "case: " << c.name;
    for (const std::string& text : c.present) {
      EXPECT_NE(f[5].find(text), std::string::npos) << "case: " << c.name << ": " << text << " in " << f[5];
    }
    for (const std::string& text : c.absent) {
      EXPECT_EQ(f[5].find(text), std::string::npos) << "case: " << c.name << ": " << text << " in " << f[5];
    }
  }
}

TEST(CharacterPage, TextThatLooksLikeMarkersCannotAddOrEndFields) {
  CharInfo info;
  info.cp = U'五';
  info.readings = {"<bR>"};
  info.definition = "a：</span>b<bR>c & \"d\"";
  info.codes86 = {{"gghg", 4}};
  info.words = {{"五<bR>", "gg<b"}};
  const std::string page = BuildCharacterPage(info.cp, BuildFields(info, nullptr));
  const std::vector<std::string> f = FieldsAsUtf8(page);
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[0], "&lt;bR&gt;");
  EXPECT_NE(f[5].find("a：&lt;/span&gt;b&lt;bR&gt;c &amp; &quot;d&quot;"), std::string::npos) << f[5];
}

TEST(CharacterPage, CharactersWithoutAGbkFormBecomeCharacterReferences) {
  // 呣 is read ḿ and m̀, neither of which GBK can write: the label's field
  // gives them with tone numbers, the explanation as character references.
  const std::string page = PageOf(U'呣');
  EXPECT_TRUE(platform::IsValidGbk(page));
  const std::vector<std::string> f = FieldsAsUtf8(page);
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[0], "m2 m4");
  EXPECT_NE(f[5].find("读音：&#x1E3F;、m&#x300;"), std::string::npos) << f[5];
  const std::vector<std::string> ng = FieldsAsUtf8(PageOf(U'嗯'));
  ASSERT_EQ(ng.size(), 6u);
  EXPECT_EQ(ng[0], "ń ň n4 ńg ňg ng4");

  EXPECT_EQ(EncodeGbkWithReferences("a五"), "a\xCE\xE5");
  EXPECT_EQ(EncodeGbkWithReferences("五\xF0\xA0\x80\x80"), "\xCE\xE5&#x20000;");
  EXPECT_EQ(EncodeGbkWithReferences("x\xFFy"), "x&#xFFFD;y") << "a stray byte";
  const std::string euro = EncodeGbkWithReferences("€");
  EXPECT_TRUE(platform::IsValidGbk(euro)) << "the euro sign must not become the lone byte 0x80";
}

TEST(CharacterPage, Wubi98FieldComesFromTheUsersTableOrTheData) {
  CharInfo wu;
  wu.cp = U'五';
  wu.codes86 = {{"gghg", 4}, {"gg", 2}, {"ggh", 3}};
  wu.words = {{"五月", "ggee"}, {"星期五", "jagg"}};
  CharCodeTable userTable;
  userTable[U'五'] = {{"gghg", 4}, {"gg", 2}};
  userTable[U'啊'] = {{"kbsk", 4}};
  const WordCodeTable userWords = {{"星期五", "jdgx"}};
  const std::vector<LeveledCode> packaged = {{"gghg", 4}, {"gg", 2}, {"ggh", 3}};
  struct Case {
    const char* name;
    std::optional<std::vector<LeveledCode>> codes98;  // the data's
    std::vector<std::pair<std::string, std::string>> words98;
    const CharCodeTable* table98;  // the user's
    const WordCodeTable* words98User;
    std::string field5;
    std::string codes98Explained;
    std::string wordsExplained;
  };
  const std::vector<Case> cases = {
      {"no table at all", std::nullopt, {}, nullptr, nullptr, "未安装98版码表",
       "98版编码：未安装98版码表", "常用词（86版词组编码）：五月 ggee、星期五 jagg"},
      {"the packaged table does not list it", std::vector<LeveledCode>{}, {}, nullptr, nullptr,
       "98版码表未收此字", "98版编码：98版码表未收此字",
       "常用词（词组编码 86版/98版）：五月 ggee/—、星期五 jagg/—"},
      {"the packaged table's codes", packaged, {{"星期五", "jdgg"}}, nullptr, nullptr,
       "gghg 简gg/ggh", "98版编码：gghg（全码）、gg（二级简码）、ggh（三级简码）",
       "五月 ggee/—、星期五 jagg/jdgg"},
      {"a user's table wins", packaged, {{"星期五", "jdgg"}}, &userTable, &userWords, "gghg 简gg",
       "98版编码：gghg（全码）、gg（二级简码）<br>", "五月 ggee/—、星期五 jagg/jdgx"},
      {"a user's table without words", packaged, {{"星期五", "jdgg"}}, &userTable, nullptr,
       "gghg 简gg", "98版编码：gghg（全码）、gg（二级简码）<br>", "星期五 jagg/—"},
  };
  for (const Case& c : cases) {
    CharInfo info = wu;
    info.codes98 = c.codes98;
    info.words98 = c.words98;
    const std::vector<std::string> f =
        FieldsAsUtf8(BuildCharacterPage(info.cp, BuildFields(info, c.table98, c.words98User)));
    ASSERT_EQ(f.size(), 6u) << "case: " << c.name;
    EXPECT_EQ(f[4], c.field5) << "case: " << c.name;
    EXPECT_NE(f[5].find(c.codes98Explained), std::string::npos) << "case: " << c.name << ": " << f[5];
    EXPECT_NE(f[5].find(c.wordsExplained), std::string::npos) << "case: " << c.name << ": " << f[5];
  }
  // A user's table that does not list the character: the data's codes are
  // not mixed in.
  CharInfo xing = wu;
  xing.cp = U'行';
  xing.codes98 = packaged;
  const std::vector<std::string> f = FieldsAsUtf8(BuildCharacterPage(xing.cp, BuildFields(xing, &userTable)));
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[4], "98版码表未收此字");
}

TEST(FixedPages, ProbeCarriesTheMarkerAndErrorPagesAreGbk) {
  EXPECT_NE(BuildProbePage().find("\xE7\x99\xBE\xE5\xBA\xA6\xE4\xB8\x80\xE4\xB8\x8B"),
            std::string::npos);
  for (const std::string& page : {BuildNotFoundPage(), BuildMethodNotAllowedPage()}) {
    EXPECT_TRUE(platform::IsValidGbk(page));
    EXPECT_TRUE(ExtractFields(page).empty()) << "an error page must not look like a character page";
  }
}

}  // namespace
}  // namespace zivorna::content
