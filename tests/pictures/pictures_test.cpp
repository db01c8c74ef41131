// Pictures coloured by 字根, below the page and the server: the SVG path
// reader, the outline data file, the decision between a coloured and a plain
// picture, the palette, and the picture's legend.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <set>

#include <QPainterPath>

#include "pictures/glyph_picture.h"
#include "pictures/outline_data.h"
#include "pictures/split_palette.h"
#include "pictures/split_picture.h"
#include "pictures/svg_path.h"
#include "tests/pictures/outline_fixture.h"
#include "tests/support/temp_dir.h"

namespace zivorna::pictures {
namespace {

using testing::PackageOutline;
using testing::Split;
using wubi::CharOutline;
using wubi::CharSplit;

// --- SVG paths ---

TEST(SvgPath, ReadsTheCommandsOutlinesUse) {
  struct Case {
    const char* name;
    const char* d;
    QRectF bounds;
    std::vector<QPointF> inside;
  };
  // Bottoms are checked only from below because controlPointRect includes control points. In the
  // quadratic case the control point at y 20 puts the rect's bottom at 20, while the listed bound
  // is 10.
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
    // Each listed point must fall within the filled path; the two-subpath case has one point per
    // square.
    for (QPointF p : c.inside) EXPECT_TRUE(path->contains(p)) << c.name << " " << p.x();
  }
}

// Each text must give nullopt rather than a partial path.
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
  // Requiring more than 9000 characters makes a cut-short or empty data file fail here.
  EXPECT_GT(data->size(), 9000u);
  size_t characters = 0;
  // Every code point from 0x2E80 up to 0x2FFFF is probed. A final count equal to size() shows that
  // every stored character lies in that range and that Contains agrees with Find.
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
  // A fixed seed makes any failure reproduce with the same damaged texts.
  std::mt19937 random(20261212);
  const std::string junk = "MLQCZHVmlqczhv-+.,e 0123456789\t\xE4";
  for (int i = 0; i < 3000; ++i) {
    // A cut length from 0 to the full size, so both the empty text and the whole path occur.
    std::string damaged = d.substr(0, random() % (d.size() + 1));
    // The emptiness check keeps the modulo below from dividing by zero.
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
  // Of the two entries for 国 the first is kept: the size is 2, and 国 still yields its own outline,
  // not 五's.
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
  // Returns a copy of good with v written little-endian at byte offset at.
  auto withU32 = [&](size_t at, uint32_t v) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  const std::string twoEntries =
      BuildOutlineData({{U'一', PackageOutline(U'一')}, {U'五', PackageOutline(U'五')}});
  std::string swapped = twoEntries;  // the two index entries in the wrong order
  // The cases treat bytes 8 to 11 as the entry count, and the words at 16 and 20 as the first
  // index entry's record offset and length. Index entries are therefore 12 bytes long from offset
  // 12, and this swap exchanges the first two.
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
    // Every damaged file gets an error that names the stroke outline data; a missing file only
    // needs some error.
    EXPECT_NE(error.find("stroke outline data"), std::string::npos) << c.name << ": " << error;
  }
  std::string error;
  EXPECT_EQ(OutlineData::Load(dir.File("missing.bin"), &error), nullptr);
  EXPECT_FALSE(error.empty());
}

// A record is the stroke path, a TAB, and median points written x,y and parted by one space. A
// median needs two or more points.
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
  // The same split as the first case, but marked unresolved after parsing.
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
      // Proven roots whose stroke groups the shapes could not decide: a
      // coloured picture would show a guess.
      {"verified, groups undecided", Split("with-id i 囗:l:szh:0.1.7 王:g:hhsh:2.3.4.5 丶:y:n:6 ?"),
       &guo, PlainReason::kGroupsUndecided},
      {"groups undecided and a stroke left out", Split("with-id i 囗:l:szh:0.1.7 王:g:hhs:2.3.4 丶:y:n:6 ?"),
       &guo, PlainReason::kStrokeMismatch},
      {"groups undecided, no stroke data", Split("with-id i 囗:l:szh:0.1.7 王:g:hhsh:2.3.4.5 丶:y:n:6 ?"),
       nullptr, PlainReason::kNoStrokeData},
  };
  // The cases also fix the order of the checks: missing stroke data outranks the undecided mark,
  // and so does a stroke mismatch.
  for (const auto& c : cases) EXPECT_EQ(WhyPlain(c.split, c.outline), c.expected) << c.name;

  // The mark belongs to verified splits only: an unresolved split stays
  // unresolved, whatever its flag says.
  CharSplit unresolvedUndecided = unresolvedWithRoots;
  unresolvedUndecided.groupsUndecided = true;
  EXPECT_EQ(WhyPlain(unresolvedUndecided, &guo), PlainReason::kUnresolved);
}

// kNone has empty text, and every other reason gets a distinct line with one shared prefix.
TEST(SplitPicturePlan, EachPlainReasonHasItsOwnLine) {
  EXPECT_EQ(PlainReasonText(PlainReason::kNone), "");
  EXPECT_EQ(PlainReasonText(PlainReason::kGroupsUndecided), "未拆分：笔画归属待定");
  std::set<std::string_view> lines;
  for (const PlainReason reason : {PlainReason::kNoStrokeData, PlainReason::kUnresolved, PlainReason::kStrokeMismatch,
                                   PlainReason::kBadStrokeData, PlainReason::kGroupsUndecided}) {
    EXPECT_TRUE(PlainReasonText(reason).starts_with("未拆分：")) << PlainReasonText(reason);
    EXPECT_TRUE(lines.insert(PlainReasonText(reason)).second) << PlainReasonText(reason);
  }
}

// CodeLetters pairs each letter of the code with the index of the root it came from, -1 where no
// root gave it, and a flag set only on the identifier letter.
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
  // In the four-plus case the last letter comes from root 4, the fifth, skipping root 3. In the
  // last case c and x fail to match 子's b and the identifier g, so both get -1.
  for (const auto& c : cases) EXPECT_EQ(CodeLetters(Split(c.split), c.code), c.expected) << c.name;
}

// --- the palette ---

double Linear(uint8_t v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Relative luminance of an sRGB colour.
double Luminance(Rgb c) {
  return 0.2126 * Linear(c.r) + 0.7152 * Linear(c.g) + 0.0722 * Linear(c.b);
}

// CIELAB of linear RGB (D65).
std::array<double, 3> Lab(std::array<double, 3> rgb) {
  // Simulated colours can fall outside 0..1, so they are clamped to the RGB range first.
  for (double& v : rgb) v = std::clamp(v, 0.0, 1.0);
  // X and Z are divided by the white point's values, so white maps to L 100 with a and b at 0.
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
  // Kind 0 is normal vision; kinds 1 to 3 pick the matrix at kind - 1.
  if (kind == 0) return Lab(rgb);
  std::array<double, 3> out{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out[i] += kMatrices[kind - 1][i][j] * rgb[j];
  }
  return Lab(out);
}

TEST(SplitPalette, ColoursStandOutAndStayApartForColourBlindReaders) {
  const double background = Luminance(kPictureBackground);
  // Copied so that the grey can be added for the distance check below.
  std::vector<Rgb> colours(kRootPalette.begin(), kRootPalette.end());
  for (Rgb c : colours) {
    // The contrast ratio of background to colour must be at least 4.5. For a background of
    // luminance 1, that allows a colour luminance of at most 1.05 / 4.5 − 0.05 ≈ 0.183.
    EXPECT_GE((background + 0.05) / (Luminance(c) + 0.05), 4.5)
        << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
  // The 识别码's grey must not pass for a 字根 colour either.
  colours.push_back(kIdentifierGrey);
  // Every pair, the grey included, must stay at least 27 apart in CIELAB under each of the four
  // visions.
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

// --- the picture's legend ---

TEST(SplitLegend, RootsTheFontCannotDrawAreNamedByTheirLabel) {
  // Treats code points below 0x10000 as drawable, so only supplementary-plane forms count as
  // undrawable here.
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
    // An undrawable form is replaced by its label when it has one. A drawable form, or one without
    // a label, is shown as it is, even when it spans several characters.
    EXPECT_EQ(RootPictureText(c.root, noSupplementary), c.shown) << c.root.form;
  }
}

}  // namespace
}  // namespace zivorna::pictures
