// Character pages built from the generated data: the program's own field
// extraction finds exactly six fields holding the expected data, and the page
// is GBK throughout.
#include "server/pages.h"

#include <gtest/gtest.h>

#include "tests/server/server_test_util.h"

namespace zivorna::server {
namespace {

using testing::BuiltData;
using testing::CharCount;
using testing::FieldsAsUtf8;

// Looks the character up in the built data and returns an empty string when it is absent, so
// callers must check for an empty page before splitting it into fields. A null `table98` means no
// Wubi 98 table is installed, which is why field 5 then holds the fixed not-installed text.
std::string PageOf(char32_t cp, const CharCodeTable* table98 = nullptr) {
  const std::optional<CharInfo> info = BuiltData().Find(cp);
  if (!info) return {};
  return BuildCharacterPage(cp, BuildFields(*info, table98));
}

// Each case checks only the start of fields 1, 3 and 4, because their full text depends on the
// data. Field 2 only has to be non-empty, and field 6 only has to contain the given text
// somewhere. For 行 the label field starts with two readings, while the explanation lists all five.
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
      {"啊, several tones", U'啊', "a ā á ǎ à", "竖折横折", "kbsk 简kb/kbs", "《汉语大字典》另收：è"},
      {"丂, in GBK but not in GB2312", U'丂', "kǎo", "横折", "gnv", "gnv（全码）"},
      {"行, more readings than the label holds", U'行', "xíng háng", "撇撇竖横横竖", "tfhh 简tf",
       "读音：xíng、háng、hàng、xìng、héng"},
  };
  for (const Case& c : cases) {
    const std::string page = PageOf(c.cp);
    // With ASSERT, a missing character ends this test here instead of indexing the fields of an
    // empty page.
    ASSERT_FALSE(page.empty()) << "case: " << c.name;
    EXPECT_TRUE(platform::IsValidGbk(page)) << "case: " << c.name;
    const std::vector<std::string> f = FieldsAsUtf8(page);
    ASSERT_EQ(f.size(), 6u) << "case: " << c.name;
    // `rfind(prefix, 0)` can only find a match at position 0, so it returns 0 exactly when the
    // field starts with the prefix and npos otherwise. This makes it a starts-with test.
    EXPECT_EQ(f[0].rfind(c.pinyin, 0), 0u) << "case: " << c.name << " field 1: " << f[0];
    EXPECT_FALSE(f[1].empty()) << "case: " << c.name;
    EXPECT_EQ(f[2].rfind(c.strokeOrder, 0), 0u) << "case: " << c.name << " field 3: " << f[2];
    EXPECT_EQ(f[3].rfind(c.code86, 0), 0u) << "case: " << c.name << " field 4: " << f[3];
    // `PageOf` passes no Wubi 98 table here, so every case gets the same fixed text in field 5.
    EXPECT_EQ(f[4], "未安装98版码表") << "case: " << c.name;
    EXPECT_NE(f[5].find(c.explanation), std::string::npos) << "case: " << c.name << " field 6: " << f[5];
  }
}

// Only fields 1 to 5 (indices 0 to 4) are held to `kLabelFieldMaxWidth`. The explanation in field
// 6 may be any length and must keep whatever the label fields had to drop.
TEST(CharacterPage, LabelFieldsStayShortAndTheExplanationKeepsEverything) {
  // 行 has five readings; 龘 has 48 strokes.
  for (char32_t cp : {U'行', U'龘', U'欸'}) {
    const std::vector<std::string> f = FieldsAsUtf8(PageOf(cp));
    ASSERT_EQ(f.size(), 6u);
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_LE(LabelWidth(f[i]), kLabelFieldMaxWidth)
          << "field " << i + 1 << ": " << f[i];
    }
  }
  const std::vector<std::string> f = FieldsAsUtf8(PageOf(U'龘'));
  // The last three bytes are checked because the ellipsis takes three bytes in UTF-8. A stroke
  // order of 48 strokes does not fit the label, so it must end with this mark.
  EXPECT_EQ(f[2].substr(f[2].size() - 3), "…") << "a cut stroke order is marked as cut";
  EXPECT_NE(f[5].find("48画"), std::string::npos);
  // `Find` is dereferenced without a check, so 龘 must be in the built data.
  EXPECT_NE(f[5].find(StrokeNames(BuiltData().Find(U'龘')->strokeOrder)), std::string::npos)
      << "the whole stroke order is in the explanation";
}

// The radicals line shows a verified split by its rule, and says plainly when
// a character has none; the explanation gives each root's key and the rule.
TEST(CharacterPage, RadicalsLineShowsTheSplitOrSaysItIsUnresolved) {
  // `split` uses the form the data file stores, parsed by `wubi::ParseSplit`. `line` must equal
  // field 2 exactly, and `section` only has to appear inside field 6.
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
    // Every case uses the same hand-made 国 with full code lgyi, so only the split changes between
    // cases. The unresolved case shows that the radicals line then falls back to "拆分待定" followed
    // by the full code.
    CharInfo info;
    info.cp = U'国';
    info.codes86 = {{"lgyi", 4}, {"l", 1}};
    // The result is dereferenced without a check, so every `split` string here must parse.
    info.split86 = *wubi::ParseSplit(c.split);
    const std::vector<std::string> f = FieldsAsUtf8(BuildCharacterPage(info.cp, BuildFields(info, nullptr)));
    ASSERT_EQ(f.size(), 6u) << "case: " << c.name;
    EXPECT_EQ(f[1], c.line) << "case: " << c.name;
    EXPECT_LE(LabelWidth(f[1]), kLabelFieldMaxWidth) << "case: " << c.name;
    EXPECT_NE(f[5].find(c.section), std::string::npos) << "case: " << c.name << " field 6: " << f[5];
  }
}

// Text containing `<`, `>`, `&` or quotes is put into the readings, the definition and a word. If
// any of it reached the page unescaped, it could add or close a field and change the count of six.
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
  // Field 1 must hold the escaped reading exactly, not merely contain it.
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
  // 嗯 mixes readings GBK can write, kept as they are, with one it cannot, written with a tone
  // number. The field ends with … because not every reading fits.
  EXPECT_EQ(ng[0], "ń ň n4 ńg ňg…");

  // ASCII passes through unchanged and 五 becomes its two GBK bytes. A code point GBK lacks, such
  // as U+20000, becomes a hex character reference, and a byte that is not valid UTF-8 becomes the
  // reference for U+FFFD.
  EXPECT_EQ(EncodeGbkWithReferences("a五"), "a\xCE\xE5");
  EXPECT_EQ(EncodeGbkWithReferences("五\xF0\xA0\x80\x80"), "\xCE\xE5&#x20000;");
  EXPECT_EQ(EncodeGbkWithReferences("x\xFFy"), "x&#xFFFD;y") << "a stray byte";
  const std::string euro = EncodeGbkWithReferences("€");
  // Only the validity of the GBK output is checked here, not which bytes the euro sign becomes.
  EXPECT_TRUE(platform::IsValidGbk(euro)) << "the euro sign must not become the lone byte 0x80";
}

TEST(CharacterPage, Wubi98FieldComesFromTheInstalledTable) {
  CharCodeTable table98;
  // The table maps a code point to its leveled codes: gghg is the full code (level 4) and gg is
  // the level-2 simple code. Field 5 shows them as "gghg 简gg", and the explanation names each
  // code's level.
  table98[U'五'] = {{"gghg", 4}, {"gg", 2}};
  table98[U'啊'] = {{"kbsk", 4}};
  {
    const std::vector<std::string> f = FieldsAsUtf8(PageOf(U'五', &table98));
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(f[4], "gghg 简gg");
    EXPECT_NE(f[5].find("98版编码：gghg（全码）、gg（二级简码）"), std::string::npos) << f[5];
  }
  {
    // 行 is missing from an installed table, which gives a different message from having no table
    // at all.
    const std::vector<std::string> f = FieldsAsUtf8(PageOf(U'行', &table98));
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(f[4], "98版码表未收此字");
  }
}

TEST(FixedPages, ProbeCarriesTheMarkerAndErrorPagesAreGbk) {
  // The probe page must contain this fixed byte sequence.
  EXPECT_NE(BuildProbePage().find("\xE7\x99\xBE\xE5\xBA\xA6\xE4\xB8\x80\xE4\xB8\x8B"),
            std::string::npos);
  for (const std::string& page : {BuildNotFoundPage(), BuildMethodNotAllowedPage()}) {
    EXPECT_TRUE(platform::IsValidGbk(page));
    // `ExtractFields` must find no fields in an error page, so that an error page is never taken
    // for a character page.
    EXPECT_TRUE(ExtractFields(page).empty()) << "an error page must not look like a character page";
  }
}

}  // namespace
}  // namespace zivorna::server
