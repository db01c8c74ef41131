// GBK conversions. Each thread reuses one decoder, so every call must start
// afresh: a lead byte left at the end of one text never joins the next, and
// one text's unmappable character never marks the next as lossy.
#include "platform/gbk.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace zivorna::platform {
namespace {

TEST(Gbk, EachCallStartsAfresh) {
  struct Case {
    const char* name;
    std::string gbk;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"啊", "\xB0\xA1", u"啊"},
      {"a lead byte at the end is dropped", "a\xB0", u"a"},
      // Joined to the lead byte above, these would read 啊 and a stray byte.
      {"the next text starts afresh", "\xA1\xA1", u"\u3000"},
      {"ASCII", "abc", u"abc"},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) EXPECT_EQ(GbkToUtf16(c.gbk), c.utf16) << c.name;
  }
  std::thread other([&] {
    for (const Case& c : cases)
      EXPECT_EQ(GbkToUtf16(c.gbk), c.utf16) << c.name << ", another thread";
  });
  other.join();
}

TEST(Gbk, LosslessIsDecidedPerText) {
  struct Case {
    const char* name;
    std::string utf8;
    bool lossless;
  };
  const Case cases[] = {
      {"啊", "啊", true},
      {"an emoji has no GBK form", "😀", false},
      {"then 五 again", "五", true},
      {"invalid UTF-8", "\xFF", false},
      {"then ASCII", "abc", true},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      bool lossless = !c.lossless;
      (void)Utf8ToGbk(c.utf8, &lossless);
      EXPECT_EQ(lossless, c.lossless) << c.name;
    }
  }
  EXPECT_EQ(Utf8ToGbk("啊五", nullptr), Text("\xB0\xA1\xCE\xE5"));
}

}  // namespace
}  // namespace zivorna::platform
