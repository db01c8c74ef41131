// Pictures coloured by 字根 as they are served: the coloured text of the
// explanation page, the pictures the content hands out decoded pixel by
// pixel, and the bundled server's sample picture. The splits are made by
// hand here, so that the tests do not depend on the splitter; the outlines
// come from the hanzi-writer-data package.
#include <gtest/gtest.h>

#include <httplib.h>

#include <cmath>
#include <random>

#include <QImage>
#include <QPainterPath>

#include "platform/gbk.h"
#include "pictures/glyph_picture.h"
#include "content/lookup_content.h"
#include "server/lookup_server.h"
#include "pictures/outline_data.h"
#include "content/pages.h"
#include "pictures/split_palette.h"
#include "pictures/split_picture.h"
#include "content/split_text.h"
#include "pictures/svg_path.h"
#include "tests/content/char_data_util.h"
#include "tests/pictures/outline_fixture.h"
#include "tests/support/temp_dir.h"

namespace zivorna::server {

// The server's tests reach into the layers it serves from.
using namespace zivorna::content;   // NOLINT
using namespace zivorna::pictures;  // NOLINT
using namespace zivorna::wubi;      // NOLINT
namespace {

using pictures::testing::PackageOutline;
using pictures::testing::Split;
using wubi::CharOutline;
using wubi::CharSplit;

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
  // With both editions' splits unresolved, nothing on the page is coloured.
  info.split86 = Split("-");
  info.split98 = Split("-");
  const std::vector<std::string> plain =
      content::testing::FieldsAsUtf8(BuildCharacterPage(U'好', BuildFields(info, nullptr)));
  ASSERT_EQ(plain.size(), 6u);
  EXPECT_EQ(plain[5].find("<font"), std::string::npos);
}

// A split whose stroke groups are undecided is still a verified split: the
// page shows its roots as any other, and only the export table's status
// says that its groups are not proven (they are kept as the order gives
// them).
TEST(SplitColourText, UndecidedStrokeGroupsKeepTheSplitAndSaySoInTheTable) {
  CharInfo info;
  info.cp = U'酉';
  info.codes86 = {{"sgd", 4}};
  info.split86 = Split("with-id d 西:s:hszpzh:0.1.2.3.4.6 一:g:h:5 ?");
  CharInfo decided = info;
  decided.split86.groupsUndecided = false;
  EXPECT_EQ(SplitColourHtml(info.split86), SplitColourHtml(decided.split86));
  EXPECT_EQ(SplitSection(info), SplitSection(decided));
  // No Wubi 98 codes: the nine 98 columns are empty.
  const std::string no98(9, '\t');
  EXPECT_EQ(SplitTableRow(decided),
            "酉\tsgd\t\t西 一\tsg\thszpzh/h\t0,1,2,3,4,6/5\twith-id\td\tverified" + no98);
  EXPECT_EQ(SplitTableRow(info),
            "酉\tsgd\t\t西 一\tsg\thszpzh/h\t0,1,2,3,4,6/5\twith-id\td\tverified-groups-undecided" + no98);
  // The 98 split's own undecided groups say so in status98.
  info.codes98 = std::vector<LeveledCode>{{"sgd", 4}};
  info.split98 = info.split86;
  EXPECT_EQ(SplitTableRow(info).substr(SplitTableRow(info).rfind('\t') + 1), "verified-groups-undecided");

}

// --- the pictures ---

// Hand-made splits for the fixture. 鼎's split is left unresolved; 丁 has a
// split but no stroke data in the fixture's outline file; 田's groups leave a
// stroke out; 口's outline has a path that does not parse; 酉's roots are
// proven but its stroke groups are marked undecided.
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
    {"酉", U'酉', "sgd", "with-id d 西:s:hszpzh:0.1.2.3.4.6 一:g:h:5 ?"},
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
                           {U'口', kou},
                           {U'酉', PackageOutline(U'酉')}});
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
      {U'酉', "stroke groups undecided", "86: SGD", PlainReason::kGroupsUndecided},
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

}  // namespace
}  // namespace zivorna::server

