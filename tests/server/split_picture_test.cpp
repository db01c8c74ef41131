// Pictures coloured by 字根: the SVG path reader, the outline data file, the
// decision between a coloured and a plain picture, the palette, the coloured
// text of the explanation page, and the pictures themselves decoded pixel by
// pixel. The splits are made by hand here, so that the tests do not depend on
// the splitter; the outlines come from the hanzi-writer-data package.
#include <gtest/gtest.h>

#include <httplib.h>

#include <cmath>
#include <random>

#include <QImage>
#include <QPainterPath>

#include "platform/gbk.h"
#include "pictures/glyph_picture.h"
#include "databuild/hanzi_writer_data.h"
#include "content/lookup_content.h"
#include "server/lookup_server.h"
#include "pictures/outline_data.h"
#include "content/pages.h"
#include "pictures/split_palette.h"
#include "pictures/split_picture.h"
#include "content/split_text.h"
#include "pictures/svg_path.h"
#include "tests/content/char_data_util.h"
#include "tests/support/temp_dir.h"

namespace zivorna::server {

// The server's tests reach into the layers it serves from.
using namespace zivorna::content;   // NOLINT
using namespace zivorna::pictures;  // NOLINT
using namespace zivorna::wubi;      // NOLINT
using databuild::LoadHanziWriterChar;
namespace {

using wubi::CharOutline;
using wubi::CharSplit;

CharSplit Split(std::string_view text) {
  std::optional<CharSplit> split = wubi::ParseSplit(text);
  if (!split) throw std::runtime_error("bad test split: " + std::string(text));
  return *split;
}

CharOutline PackageOutline(char32_t cp) {
  std::optional<CharOutline> outline = LoadHanziWriterChar(ZV_HANZI_WRITER_DIR, cp);
  if (!outline) throw std::runtime_error("no outline data for a test character");
  return *outline;
}

// --- SVG paths ---

TEST(SvgPath, ReadsTheCommandsOutlinesUse) {
  struct Case {
    const char* name;
    const char* d;
    QRectF bounds;
    std::vector<QPointF> inside;
  };
  const Case cases[] = {
      {"lines, closed", "M 0 0 L 10 0 L 10 10 Z", {0, 0, 10, 10}, {{8, 2}}},
      {"implicit lines after M", "M0 0 10 0 10 10 0 10Z", {0, 0, 10, 10}, {{5, 5}}},
      {"relative lines", "m 0 0 l 10 0 l 0 10 l -10 0 z", {0, 0, 10, 10}, {{5, 5}}},
      {"H and V", "M 0 0 H 10 V 10 h -10 v -10 Z", {0, 0, 10, 10}, {{5, 5}}},
      {"quadratic", "M 0 0 Q 5 20 10 0 Z", {0, 0, 10, 10}, {{5, 5}}},
      {"cubic, numbers joined by signs", "M0,0C0,20,10,20,10,0Z", {0, 0, 10, 15}, {{5, 10}}},
      {"repeated quadratic", "M 0 0 Q 0 10 5 10 10 10 10 0 Z", {0, 0, 10, 10}, {{7, 7}}},
      {"decimals and exponents", "M .5 .5 L 1e1 .5 L 10 1.0e1 Z", {0.5, 0.5, 9.5, 9.5}, {{8, 2}}},
      {"two subpaths", "M0 0L4 0L4 4Z M6 6L10 6L10 10Z", {0, 0, 10, 10}, {{3.5, 1}, {9.5, 7}}},
  };
  for (const Case& c : cases) {
    const std::optional<QPainterPath> path = ParseSvgPath(c.d);
    ASSERT_TRUE(path.has_value()) << c.name;
    const QRectF b = path->controlPointRect();
    EXPECT_NEAR(b.left(), c.bounds.left(), 1e-9) << c.name;
    EXPECT_NEAR(b.top(), c.bounds.top(), 1e-9) << c.name;
    EXPECT_GE(b.bottom(), c.bounds.bottom() - 1e-9) << c.name;
    EXPECT_NEAR(b.right(), c.bounds.right(), 1e-9) << c.name;
    for (QPointF p : c.inside) EXPECT_TRUE(path->contains(p)) << c.name << " " << p.x();
  }
}

TEST(SvgPath, RefusesMalformedPaths) {
  const struct {
    const char* d;
    const char* why;
  } cases[] = {
      {"", "empty"},
      {"   ", "only spaces"},
      {"L 1 2", "does not start with M"},
      {"10 20", "numbers without a command"},
      {"M 1", "half a point"},
      {"M 1 2 L 3", "half a point after L"},
      {"M 1 2 Q 3 4", "quadratic without its end point"},
      {"M 1 2 C 3 4 5 6", "cubic without its end point"},
      {"M 1 2 A 1 1 0 0 0 3 4", "arcs are not read"},
      {"M 1 2 X 3 4", "unknown command"},
      {"M 1 2 Z 3 4", "numbers after Z"},
      {"M 1e999 2", "number out of range"},
      {"M 2e6 2", "coordinate beyond the limit"},
      {"M inf 2", "infinity"},
      {"M nan 2", "not a number"},
      {"M -inf 2", "negative infinity"},
      {"M 1 2 L + 3", "lone plus sign"},
      {"M 1 2 L +-3 4", "two signs"},
      {"M 1 2 L - 3", "lone minus sign"},
      {"M 1 2 L 3 4 \xE4\xB8\x80", "stray UTF-8"},
  };
  for (const auto& c : cases) EXPECT_FALSE(ParseSvgPath(c.d).has_value()) << c.why << ": " << c.d;
}

TEST(SvgPath, EveryOutlineInTheBuiltDataParses) {
  // A path the reader cannot take would make its character's picture plain.
  std::string error;
  const auto data = OutlineData::Load(DefaultOutlineDataPath(), &error);
  ASSERT_NE(data, nullptr) << error;
  EXPECT_GT(data->size(), 9000u);
  size_t characters = 0;
  for (char32_t cp = 0x2E80; cp < 0x30000; ++cp) {
    if (!data->Contains(cp)) continue;
    const std::optional<CharOutline> outline = data->Find(cp);
    ASSERT_TRUE(outline.has_value()) << "U+" << std::hex << static_cast<uint32_t>(cp);
    for (const std::string& d : outline->strokePaths) {
      ASSERT_TRUE(ParseSvgPath(d).has_value()) << "U+" << std::hex << static_cast<uint32_t>(cp)
                                               << ": " << d;
    }
    ++characters;
  }
  EXPECT_EQ(characters, data->size());
}

TEST(SvgPath, DamagedRealPathsNeverCrash) {
  // Cut and corrupt a real outline at random places: the reader answers with
  // a path or nullopt, and never reads outside the text (the sanitizer build
  // checks that).
  const std::string d = PackageOutline(U'国').strokePaths[1];
  std::mt19937 random(20261212);
  const std::string junk = "MLQCZHVmlqczhv-+.,e 0123456789\t\xE4";
  for (int i = 0; i < 3000; ++i) {
    std::string damaged = d.substr(0, random() % (d.size() + 1));
    for (int k = 0; k < 3 && !damaged.empty(); ++k) {
      damaged[random() % damaged.size()] = junk[random() % junk.size()];
    }
    (void)ParseSvgPath(damaged);
  }
}

// --- the outline data file ---

TEST(OutlineDataFile, KeepsEveryCharactersStrokes) {
  const CharOutline guo = PackageOutline(U'国');
  const CharOutline wu = PackageOutline(U'五');
  zivorna::testing::TempDir dir;
  const std::string path =
      dir.Write("outlines.bin", BuildOutlineData({{U'国', guo}, {U'五', wu}, {U'国', wu}}));
  std::string error;
  const auto data = OutlineData::Load(path, &error);
  ASSERT_NE(data, nullptr) << error;
  EXPECT_EQ(data->size(), 2u);
  for (const auto& [cp, expected] : {std::pair{U'国', guo}, std::pair{U'五', wu}}) {
    const std::optional<CharOutline> got = data->Find(cp);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->strokePaths, expected.strokePaths);
    EXPECT_EQ(got->medians, expected.medians);
  }
  EXPECT_FALSE(data->Find(U'好').has_value());
  EXPECT_FALSE(data->Contains(U'好'));
}

TEST(OutlineDataFile, DamagedFilesAreRefusedWithAReason) {
  const std::string good = BuildOutlineData({{U'五', PackageOutline(U'五')}});
  auto withU32 = [&](size_t at, uint32_t v) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  const std::string twoEntries =
      BuildOutlineData({{U'一', PackageOutline(U'一')}, {U'五', PackageOutline(U'五')}});
  std::string swapped = twoEntries;  // the two index entries in the wrong order
  std::swap_ranges(swapped.begin() + 12, swapped.begin() + 24, swapped.begin() + 24);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"wrong magic", "ZVOUTL2\n" + good.substr(8)},
      {"header cut short", good.substr(0, 10)},
      {"count beyond the file", withU32(8, 1000000)},
      {"record beyond the file", withU32(16, static_cast<uint32_t>(good.size()))},
      {"record length beyond the file", withU32(20, static_cast<uint32_t>(good.size()))},
      {"record length absurd", withU32(20, 0xFFFFFFF0u)},
      {"entries out of order", swapped},
  };
  zivorna::testing::TempDir dir;
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(OutlineData::Load(dir.Write("damaged.bin", c.bytes), &error), nullptr) << c.name;
    EXPECT_NE(error.find("stroke outline data"), std::string::npos) << c.name << ": " << error;
  }
  std::string error;
  EXPECT_EQ(OutlineData::Load(dir.File("missing.bin"), &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(OutlineDataFile, MalformedRecordsGiveNoOutline) {
  const struct {
    const char* record;
    const char* why;
  } cases[] = {
      {"", "no strokes"},
      {"M 0 0 L 1 1 Z\n", "no TAB"},
      {"M 0 0 L 1 1 Z\t1,2\n", "median of one point"},
      {"M 0 0 L 1 1 Z\t1,2 3\n", "point without y"},
      {"M 0 0 L 1 1 Z\t1,2 x,4\n", "not a number"},
      {"M 0 0 L 1 1 Z\t1,2  3,4\n", "empty point"},
  };
  for (const auto& c : cases) EXPECT_FALSE(ParseOutlineRecord(c.record).has_value()) << c.why;
  // A bad path is the drawing's business: the record itself is fine.
  EXPECT_TRUE(ParseOutlineRecord("not a path\t1,2 3,4\n").has_value());
}

// --- coloured or plain ---

TEST(SplitPicturePlan, OnlyVerifiedSplitsThatPartitionTheStrokesAreColoured) {
  const CharOutline guo = PackageOutline(U'国');  // 8 strokes
  CharSplit unresolvedWithRoots = Split("with-id i 囗:l:szh:0.1.7 王:g:hhsh:2.3.4.5 丶:y:n:6");
  unresolvedWithRoots.status = wubi::SplitStatus::kUnresolved;
  const struct {
    const char* name;
    CharSplit split;
    const CharOutline* outline;
    PlainReason expected;
  } cases[] = {
      {"verified, exact partition", Split("with-id i 囗:l:szh:0.1.7 王:g:hhsh:2.3.4.5 丶:y:n:6"),
       &guo, PlainReason::kNone},
      {"no stroke data", Split("with-id i 囗:l:szh:0.1.7 王:g:hhsh:2.3.4.5 丶:y:n:6"), nullptr,
       PlainReason::kNoStrokeData},
      {"unresolved", Split("-"), &guo, PlainReason::kUnresolved},
      {"roots but not verified", unresolvedWithRoots, &guo, PlainReason::kUnresolved},
      {"a stroke left out", Split("with-id i 囗:l:szh:0.1.7 王:g:hhs:2.3.4 丶:y:n:6"), &guo,
       PlainReason::kStrokeMismatch},
      {"a stroke in two groups", Split("with-id i 囗:l:szh:0.1.7 王:g:hhsh:2.3.4.5 丶:y:nh:6.5"),
       &guo, PlainReason::kStrokeMismatch},
      {"a stroke the outline lacks", Split("with-id i 囗:l:szh:0.1.8 王:g:hhsh:2.3.4.5 丶:y:n:6"),
       &guo, PlainReason::kStrokeMismatch},
      {"a root without strokes", Split("with-id i 囗:l:szh:0.1.7 王:g:hhshn:2.3.4.5.6 丶:y:n:"),
       &guo, PlainReason::kStrokeMismatch},
      {"groups for fewer strokes", Split("root-char - 五:g:hszh:0.1.2.3"), &guo,
       PlainReason::kStrokeMismatch},
  };
  for (const auto& c : cases) EXPECT_EQ(WhyPlain(c.split, c.outline), c.expected) << c.name;
}

TEST(SplitPicturePlan, CodeLettersFollowTheRule) {
  using L = CodeLetter;
  const struct {
    const char* name;
    const char* split;
    const char* code;
    std::vector<CodeLetter> expected;
  } cases[] = {
      {"with-id, three roots", "with-id i 囗:l:szh:0.1.7 王:g:hhsh:2.3.4.5 丶:y:n:6", "lgyi",
       {L{'l', 0, false}, L{'g', 1, false}, L{'y', 2, false}, L{'i', -1, true}}},
      {"with-id, two roots", "with-id g 女:v:zph:0.1.2 子:b:zsh:3.4.5", "vbg",
       {L{'v', 0, false}, L{'b', 1, false}, L{'g', -1, true}}},
      {"root-char: the rest are strokes", "root-char - 五:g:hszh:0.1.2.3", "gghg",
       {L{'g', 0, false}, L{'g', -1, false}, L{'h', -1, false}, L{'g', -1, false}}},
      {"key-name", "key-name - 王:g:hhsh:0.1.2.3", "gggg",
       {L{'g', 0, false}, L{'g', 0, false}, L{'g', 0, false}, L{'g', 0, false}}},
      {"single stroke", "single-stroke - 一:g:h:0", "ggll",
       {L{'g', 0, false}, L{'g', 0, false}, L{'l', -1, false}, L{'l', -1, false}}},
      {"four-plus: first three and last",
       "four-plus - 亠:y:hn:0.1 口:k:szh:2.3.4 冖:p:nz:5.6 人:w:pn:7.8 丁:s:hs:9.10", "ykps",
       {L{'y', 0, false}, L{'k', 1, false}, L{'p', 2, false}, L{'s', 4, false}}},
      {"a code the split does not explain", "with-id g 女:v:zph:0.1.2 子:b:zsh:3.4.5", "vcx",
       {L{'v', 0, false}, L{'c', -1, false}, L{'x', -1, false}}},
  };
  for (const auto& c : cases) EXPECT_EQ(CodeLetters(Split(c.split), c.code), c.expected) << c.name;
}

// --- the palette ---

double Linear(uint8_t v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(Rgb c) {
  return 0.2126 * Linear(c.r) + 0.7152 * Linear(c.g) + 0.0722 * Linear(c.b);
}

// CIELAB of linear RGB (D65).
std::array<double, 3> Lab(std::array<double, 3> rgb) {
  for (double& v : rgb) v = std::clamp(v, 0.0, 1.0);
  const double x = (0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.95047;
  const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
  const double z = (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.08883;
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// The colour as seen with full protanopia, deuteranopia or tritanopia
// (Machado, Oliveira and Fernandes 2009), or as is (kind 0), in CIELAB.
std::array<double, 3> Seen(Rgb c, int kind) {
  static constexpr double kMatrices[3][3][3] = {
      {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216},
       {-0.003882, -0.048116, 1.051998}},
      {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413},
       {-0.011820, 0.042940, 0.968881}},
      {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602},
       {0.004733, 0.691367, 0.303900}}};
  const std::array<double, 3> rgb = {Linear(c.r), Linear(c.g), Linear(c.b)};
  if (kind == 0) return Lab(rgb);
  std::array<double, 3> out{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out[i] += kMatrices[kind - 1][i][j] * rgb[j];
  }
  return Lab(out);
}

TEST(SplitPalette, ColoursStandOutAndStayApartForColourBlindReaders) {
  const double background = Luminance(kPictureBackground);
  std::vector<Rgb> colours(kRootPalette.begin(), kRootPalette.end());
  for (Rgb c : colours) {
    EXPECT_GE((background + 0.05) / (Luminance(c) + 0.05), 4.5)
        << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
  // The 识别码's grey must not pass for a 字根 colour either.
  colours.push_back(kIdentifierGrey);
  for (int kind = 0; kind < 4; ++kind) {
    for (size_t a = 0; a < colours.size(); ++a) {
      for (size_t b = a + 1; b < colours.size(); ++b) {
        const auto la = Seen(colours[a], kind);
        const auto lb = Seen(colours[b], kind);
        const double d = std::hypot(la[0] - lb[0], la[1] - lb[1], la[2] - lb[2]);
        EXPECT_GE(d, 27.0)
            << "colours " << a << " and " << b << ", vision kind " << kind;
      }
    }
  }
}

// --- the explanation page ---

TEST(SplitColourText, RootsInTheirPictureColoursAndTheIdentifierApart) {
  const struct {
    const char* name;
    CharSplit split;
    std::string expected;
  } cases[] = {
      {"with 识别码", Split("with-id g 女:v:zph:0.1.2 子:b:zsh:3.4.5"),
       "<font color=\"#0060C0\">女 V</font> <font color=\"#D03000\">子 B</font>"
       " ＋识别码 <font color=\"#303030\">G</font>"},
      {"one root", Split("root-char - 五:g:hszh:0.1.2.3"), "<font color=\"#0060C0\">五 G</font>"},
      {"unresolved", Split("-"), ""},
      {"form escaped", Split("root-char - <b>:g:h:0"), "<font color=\"#0060C0\">&lt;b&gt; G</font>"},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitColourHtml(c.split), c.expected) << c.name;

  // Six roots: the sixth takes the first colour again.
  const std::string six = SplitColourHtml(
      Split("four-plus - 一:g:h:0 二:f:hh:1.2 三:d:hhh:3.4.5 口:k:szh:6.7.8 日:j:szhh:9.10.11.12 "
            "目:h:szhhh:13.14.15.16.17"));
  EXPECT_NE(six.find("<font color=\"#0060C0\">目 H</font>"), std::string::npos) << six;
}

TEST(SplitColourText, ExplanationCarriesItAndStillHasSixFields) {
  CharInfo info = *content::testing::BuiltData().Find(U'好');
  info.split86 = Split("with-id g 女:v:zph:0.1.2 子:b:zsh:3.4.5");
  const std::vector<std::string> fields =
      content::testing::FieldsAsUtf8(BuildCharacterPage(U'好', BuildFields(info, nullptr)));
  ASSERT_EQ(fields.size(), 6u);
  EXPECT_NE(fields[5].find("拆分：" + SplitColourHtml(info.split86)), std::string::npos)
      << fields[5];
  info.split86 = Split("-");
  const std::vector<std::string> plain =
      content::testing::FieldsAsUtf8(BuildCharacterPage(U'好', BuildFields(info, nullptr)));
  ASSERT_EQ(plain.size(), 6u);
  EXPECT_EQ(plain[5].find("<font"), std::string::npos);
}

// --- the pictures ---

// Hand-made splits for the fixture. 鼎's split is left unresolved; 丁 has a
// split but no stroke data in the fixture's outline file; 田's groups leave a
// stroke out; 口's outline has a path that does not parse.
struct Fixture {
  const char* character;
  char32_t cp;
  const char* code;
  const char* split;
};
const Fixture kFixtures[] = {
    {"国", U'国', "lgyi", "with-id i 囗:l:szh:0.1.7 王:g:hhsh:2.3.4.5 丶:y:n:6"},
    {"好", U'好', "vbg", "with-id g 女:v:zph:0.1.2 子:b:zsh:3.4.5"},
    {"五", U'五', "gghg", "root-char - 五:g:hszh:0.1.2.3"},
    {"鼎", U'鼎', "hndn", "-"},
    {"丁", U'丁', "sgh", "root-char - 丁:s:hs:0.1"},
    {"田", U'田', "llll", "key-name - 田:l:szhh:0.1.2.3"},
    {"口", U'口', "kkkk", "key-name - 口:k:szh:0.1.2"},
};

std::string FixtureDataText() {
  std::string text = std::string(kWubiDataHeader) + "\n";
  for (const Fixture& f : kFixtures) {
    CharInfo info;
    info.cp = f.cp;
    info.codes86 = {{f.code, 4}};
    info.split86 = Split(f.split);
    text += FormatCharLine(info) + "\n";
  }
  return text;
}

std::string FixtureOutlineBytes() {
  CharOutline kou = PackageOutline(U'口');
  kou.strokePaths[1] = "M 100 100 L 200";  // cut short
  return BuildOutlineData({{U'国', PackageOutline(U'国')},
                           {U'好', PackageOutline(U'好')},
                           {U'五', PackageOutline(U'五')},
                           {U'鼎', PackageOutline(U'鼎')},
                           {U'田', PackageOutline(U'田')},
                           {U'口', kou}});
}

class PictureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new zivorna::testing::TempDir();
    std::string error;
    auto data = WubiData::FromText(FixtureDataText(), &error);
    ASSERT_NE(data, nullptr) << error;
    auto outlines = OutlineData::Load(dir_->Write("outlines.bin", FixtureOutlineBytes()), &error);
    ASSERT_NE(outlines, nullptr) << error;
    auto painter = GlyphPainter::Create(DefaultFontPath(), &error);
    ASSERT_NE(painter, nullptr) << error;
    plainPainter_ = GlyphPainter::Create(DefaultFontPath(), &error).release();
    content_ = new LookupContent(std::move(data), nullptr, std::move(painter), nullptr, std::move(outlines));
  }
  static void TearDownTestSuite() {
    delete content_;
    delete plainPainter_;
    delete dir_;
  }

  static QImage Picture(char32_t cp) {
    const auto jpeg = content_->Picture(cp);
    if (!jpeg) return {};
    return QImage::fromData(QByteArrayView(jpeg->data(), static_cast<qsizetype>(jpeg->size())))
        .convertToFormat(QImage::Format_RGB32);
  }

  static zivorna::testing::TempDir* dir_;
  static LookupContent* content_;
  static GlyphPainter* plainPainter_;
};
zivorna::testing::TempDir* PictureTest::dir_ = nullptr;
LookupContent* PictureTest::content_ = nullptr;
GlyphPainter* PictureTest::plainPainter_ = nullptr;

bool Near(QRgb got, Rgb want, int tolerance) {
  return std::abs(qRed(got) - want.r) <= tolerance && std::abs(qGreen(got) - want.g) <= tolerance &&
         std::abs(qBlue(got) - want.b) <= tolerance;
}

// Whether a disc of `radius` pixels around `p` lies inside `path`
// (inside = true) or wholly outside it (inside = false), judged at its
// centre and eight points on its rim.
bool DiscIs(const QPainterPath& path, QPointF p, double radius, bool inside) {
  for (int k = -1; k < 8; ++k) {
    const QPointF q = k < 0 ? p
                            : p + radius * QPointF(std::cos(k * M_PI / 4), std::sin(k * M_PI / 4));
    if (path.contains(q) != inside) return false;
  }
  return true;
}

// Checks, stroke by stroke, that pixels well inside each stroke have its
// group's colour and that pixels well outside every stroke are background.
void ExpectColouredByGroups(const QImage& image, const CharOutline& outline,
                            const CharSplit& split, const std::string& name) {
  ASSERT_EQ(image.size(), QSize(kPictureWidth, kPictureHeight)) << name;
  const QTransform toPicture = OutlineToPicture();
  std::vector<QPainterPath> strokes;
  std::vector<size_t> group(outline.strokePaths.size());
  for (const std::string& d : outline.strokePaths) {
    strokes.push_back(toPicture.map(*ParseSvgPath(d)));
  }
  for (size_t r = 0; r < split.roots.size(); ++r) {
    for (int s : split.roots[r].strokeGroup) group[static_cast<size_t>(s)] = r;
  }
  // JPEG keeps colours within this much inside solid areas.
  constexpr int kTolerance = 48;
  for (size_t s = 0; s < strokes.size(); ++s) {
    int checked = 0;
    const wubi::Polyline& median = outline.medians[s];
    for (size_t i = 0; i + 1 < median.size(); ++i) {
      for (double t = 0; t < 1; t += 0.25) {
        const QPointF at = toPicture.map(QPointF(
            median[i].x + t * (median[i + 1].x - median[i].x),
            median[i].y + t * (median[i + 1].y - median[i].y)));
        if (!DiscIs(strokes[s], at, 1.5, true)) continue;
        bool otherGroup = false;
        for (size_t o = 0; o < strokes.size(); ++o) {
          otherGroup = otherGroup || (group[o] != group[s] && !DiscIs(strokes[o], at, 2.5, false));
        }
        if (otherGroup) continue;
        const QRgb got = image.pixel(at.toPoint());
        EXPECT_TRUE(Near(got, RootColour(group[s]), kTolerance))
            << name << " stroke " << s << " at " << at.x() << "," << at.y() << ": got "
            << qRed(got) << "," << qGreen(got) << "," << qBlue(got);
        ++checked;
      }
    }
    EXPECT_GE(checked, 3) << name << " stroke " << s << " has too few pixels well inside it";
  }
  // Outside every stroke, away from the faint grid: background.
  const QRectF box(kGlyphLeft, kGlyphTop, kGlyphSize, kGlyphSize);
  int outside = 0;
  for (double y = box.top() + 4; y < box.bottom() - 3; y += 3) {
    for (double x = box.left() + 4; x < box.right() - 3; x += 3) {
      if (std::abs(x - box.center().x()) < 3 || std::abs(y - box.center().y()) < 3) continue;
      const QPointF at(x + 0.5, y + 0.5);
      bool clear = true;
      for (const QPainterPath& stroke : strokes) clear = clear && DiscIs(stroke, at, 4, false);
      if (!clear) continue;
      const QRgb got = image.pixel(static_cast<int>(x), static_cast<int>(y));
      EXPECT_TRUE(Near(got, kPictureBackground, 24))
          << name << " outside at " << x << "," << y << ": got " << qRed(got) << ","
          << qGreen(got) << "," << qBlue(got);
      ++outside;
    }
  }
  EXPECT_GT(outside, 200) << name;
}

TEST_F(PictureTest, VerifiedSplitsColourEachStrokeByItsGroup) {
  for (const Fixture& f : kFixtures) {
    if (f.cp != U'国' && f.cp != U'好' && f.cp != U'五') continue;
    ExpectColouredByGroups(Picture(f.cp), PackageOutline(f.cp), Split(f.split), f.character);
  }
}

TEST_F(PictureTest, CharactersThatCannotBeColouredGetThePlainPictureWithTheReason) {
  const struct {
    char32_t cp;
    const char* name;
    std::string caption;
    PlainReason reason;
  } cases[] = {
      {U'鼎', "unresolved split", "86: HNDN", PlainReason::kUnresolved},
      {U'丁', "no stroke data", "86: SGH", PlainReason::kNoStrokeData},
      {U'田', "groups leave a stroke out", "86: LLLL", PlainReason::kStrokeMismatch},
      {U'口', "a path that does not parse", "86: KKKK", PlainReason::kBadStrokeData},
  };
  for (const auto& c : cases) {
    const auto served = content_->Picture(c.cp);
    ASSERT_NE(served, nullptr) << c.name;
    EXPECT_EQ(*served, plainPainter_->DrawJpeg(c.cp, c.caption, c.reason)) << c.name;
    // The reason shows: each reason draws a different picture.
    EXPECT_NE(*served, plainPainter_->DrawJpeg(c.cp, c.caption)) << c.name;
  }
}

TEST(SamplePicture, TheBundledServersFiveIsColoured) {
  // The program's start-up sample is "/wubis/" + 五 in GBK + ".jpg" on the
  // bundled server. With a verified split of 五 in the data, it comes
  // coloured.
  zivorna::testing::TempDir dir;
  ServerOptions options;
  options.findWubi98 = false;
  options.dataPath = dir.Write("data.tsv", FixtureDataText());
  std::string error;
  auto server = LookupServer::Start(options, &error);
  ASSERT_NE(server, nullptr) << error;
  httplib::Client client("127.0.0.1", server->Port());
  const auto response = client.Get("/wubis/\xCE\xE5.jpg");
  ASSERT_TRUE(response);
  ASSERT_EQ(response->status, 200);
  const QImage image =
      QImage::fromData(QByteArrayView(response->body.data(),
                                      static_cast<qsizetype>(response->body.size())))
          .convertToFormat(QImage::Format_RGB32);
  ExpectColouredByGroups(image, PackageOutline(U'五'), Split("root-char - 五:g:hszh:0.1.2.3"),
                         "sample 五");
  server->Stop();
}

TEST(SamplePicture, ServerWithoutItsOutlineDataDoesNotStart) {
  zivorna::testing::TempDir dir;
  ServerOptions options;
  options.findWubi98 = false;
  options.outlinePath = dir.Write("outlines.bin", "not outline data");
  std::string error;
  EXPECT_EQ(LookupServer::Start(options, &error), nullptr);
  EXPECT_NE(error.find("stroke outline data"), std::string::npos) << error;
}

// --- the picture's legend ---

TEST(SplitLegend, RootsTheFontCannotDrawAreNamedByTheirLabel) {
  const auto noSupplementary = [](char32_t c) { return c < 0x10000; };
  struct Case {
    wubi::SplitRoot root;
    const char* shown;
  };
  for (const Case& c : std::vector<Case>{
           {{"王", 'g', "hhsh", {}, ""}, "王"},
           {{"𥃭", 'h', "szhhhh", {}, "具头"}, "具头"},     // not drawable: the label
           {{"龶", 'g', "hhsh", {}, "青头"}, "龶"},         // drawable: the form itself
           {{"𠂉", 't', "ph", {}, ""}, "𠂉"},               // no label: the form all the same
           {{"谁人去", 'y', "nhhhsh", {}, ""}, "谁人去"},
       }) {
    EXPECT_EQ(RootPictureText(c.root, noSupplementary), c.shown) << c.root.form;
  }
}

}  // namespace
}  // namespace zivorna::server

