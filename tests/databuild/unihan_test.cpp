// The Unihan readers: the field value parsers on tables of values, and the
// line readers on a few lines of each file's form.
#include <gtest/gtest.h>

#include "databuild/unihan.h"

namespace zivorna::databuild {
namespace {

using Strings = std::vector<std::string>;

TEST(ParseUPlus, ReadsCodePointsAndRefusesMalformedOnes) {
  const struct {
    const char* text;
    char32_t cp;
  } cases[] = {
      {"U+4E94", 0x4E94}, {"U+20000", 0x20000}, {"U+3400", 0x3400}, {"U+4e94", 0},  // lower-case
                                                                                    // hex is not
                                                                                    // Unihan's form
      {"U+4E9", 0},                                                                 // too short
      {"4E94", 0},        {"u+4E94", 0},        {"U+4EG4", 0},      {"U+4E94 ", 0}, {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseUPlus(c.text), c.cp) << "case: " << c.text;
}

TEST(UnihanValues, ReadingsAfterColonsAndByFrequency) {
  const struct {
    const char* value;
    Strings readings;
  } colons[] = {
      {"10048.060:liǎo,le,liào", {"liǎo", "le", "liào"}},
      {"10019.010:wǔ 10020.020:wǔ,wù", {"wǔ", "wù"}},  // each once, in order
      {"0001.010:a:b", {"b"}},                         // after the last colon
      {"wǔ", {"wǔ"}},                                  // no colon: the entry itself
      {"1.0:a,,b  2.0:", {"a", "b"}},                  // empty readings dropped
      {"", {}},
  };
  for (const auto& c : colons) {
    EXPECT_EQ(ReadingsAfterColons(c.value), c.readings) << "case: " << c.value;
  }
  const struct {
    const char* value;
    Strings readings;
  } pinlu[] = {
      {"xíng(2943) háng(218)", {"xíng", "háng"}},
      {"le(10) liǎo(3059)", {"liǎo", "le"}},
      {"a(5) b(5) c(7)", {"c", "a", "b"}},  // equals keep their order
      {"a b(1)", {"b", "a"}},               // no count: 0
      {"a(x) b(1) a(9)", {"a", "b"}},       // a bad count is 0; each reading once
  };
  for (const auto& c : pinlu) EXPECT_EQ(PinluReadings(c.value), c.readings) << "case: " << c.value;
}

TEST(UnihanLines, FillInTheCharactersOfTheTableOnly) {
  CharTable chars;
  chars[U'五'];
  chars[U'了'];
  for (const char* line : {
           "# Unihan_Readings.txt",
           "U+4E94\tkMandarin\twǔ",
           "U+4E94\tkMandarin\twǔ wu",  // a second line adds what is new
           "U+4E94\tkDefinition\tfive;\tfifth\r",
           "U+4E94\tkHanyuPinyin\t10019.010:wǔ",
           "U+4E94\tkCantonese\tng5",
           "U+4E86\tkHanyuPinlu\tle(10) liǎo(3059)",
           "U+4E86\tkXHC1983\t0001.010:le 0002.020:liǎo",
           "U+4E86\tkTGHZ2013\t001.010:le",
           "U+4E00\tkMandarin\tyī",  // not in the table
           "U+4E94 kMandarin wǔ",    // no tabs
           "U+4E94\tkMandarin",      // no value
           "",
       }) {
    AddUnihanReading(line, &chars);
  }
  EXPECT_EQ(chars.size(), 2u) << "a reader adds no character";
  const CollectedChar& wu = chars.at(U'五');
  EXPECT_EQ(wu.mandarin, (Strings{"wǔ", "wu"}));
  EXPECT_EQ(wu.hanyuPinyin, (Strings{"wǔ"}));
  EXPECT_EQ(wu.definition, "five; fifth ") << "tabs and line ends become spaces";
  const CollectedChar& le = chars.at(U'了');
  EXPECT_EQ(le.pinlu, (Strings{"liǎo", "le"}));
  EXPECT_EQ(le.xhc, (Strings{"le", "liǎo"}));
  EXPECT_EQ(le.tghz, (Strings{"le"}));

  for (const char* line : {"U+4E94\tkTotalStrokes\t4", "U+4E86\tkTotalStrokes\t2 3",
                           "U+4E94\tkIRG_GSource\tG0-4E94", "U+4E00\tkTotalStrokes\t1"}) {
    AddUnihanStrokeCount(line, &chars);
  }
  EXPECT_EQ(chars.at(U'五').totalStrokes, 4);
  EXPECT_EQ(chars.at(U'了').totalStrokes, 2) << "the first value is the simplified form's";
  EXPECT_EQ(chars.size(), 2u);
}

}  // namespace
}  // namespace zivorna::databuild
