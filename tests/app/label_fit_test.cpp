// The result label shows every GB2312 character's five fields whole: each
// line, prefix and field, fits the label's width in the label's own font, so
// nothing wraps into the next line, and the lines fit its height.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QStringList>

#include "app/main_window.h"
#include "lookup/fields.h"
#include "platform/gbk.h"
#include "content/pages.h"
#include "content/wubi_data.h"

namespace zivorna::app {
namespace {

TEST(LabelFit, EveryGb2312CharactersFieldsFitTheLabelWhole) {
  std::string error;
  const auto data = content::WubiData::Load(content::DefaultDataPath(), &error);
  ASSERT_NE(data, nullptr) << error;
  MainWindow window;
  const ResultLabel* label = window.Label();
  const QFontMetricsF metrics(label->font());
  const qreal width = label->contentsRect().width();
  const qreal height = label->contentsRect().height();
  ASSERT_EQ(width, 256);

  qreal widest = 0;
  QString widestLine;
  int characters = 0;
  for (int lead = 0xB0; lead <= 0xF7; ++lead) {
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      if (lead == 0xD7 && trail >= 0xFA) continue;  // unassigned in GB2312
      ++characters;
      const Text gbk{static_cast<char>(lead), static_cast<char>(trail)};
      const std::u16string u16 = platform::GbkToUtf16(gbk);
      ASSERT_EQ(u16.size(), 1u);
      const std::optional<content::CharInfo> info = data->Find(u16[0]);
      ASSERT_TRUE(info.has_value()) << platform::GbkToUtf8(gbk);
      const Text page = content::BuildCharacterPage(info->cp, content::BuildFields(*info, nullptr));
      const QString shown = LabelDisplayText(BuildResultLabel(gbk, ExtractFields(page)));
      const QStringList lines = shown.split(QLatin1Char('\n'));
      ASSERT_EQ(lines.size(), 9) << platform::GbkToUtf8(gbk);
      for (const QString& line : lines) {
        const qreal advance = metrics.horizontalAdvance(line);
        if (advance > widest) {
          widest = advance;
          widestLine = line;
        }
        EXPECT_LE(advance, width) << line.toStdString();
      }
      // Laid out as the label lays out plain text, wrapped at its width: as
      // tall as the nine lines unwrapped, and within the label's height.
      const int flags = Qt::AlignLeft | Qt::AlignTop;
      const QRectF wrapped =
          metrics.boundingRect(QRectF(0, 0, width, 10000), flags | Qt::TextWordWrap, shown);
      const QRectF unwrapped = metrics.boundingRect(QRectF(0, 0, 100000, 10000), flags, shown);
      EXPECT_EQ(wrapped.height(), unwrapped.height()) << shown.toStdString();
      EXPECT_LE(wrapped.height(), height) << shown.toStdString();
    }
  }
  EXPECT_EQ(characters, 6763);
  std::cout << "widest label line: " << widestLine.toStdString() << " (" << widest << " of "
            << width << " pixels)\n";
}

}  // namespace
}  // namespace zivorna::app
