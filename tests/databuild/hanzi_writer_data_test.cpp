// hanzi-writer-data's per-character JSON as the data build reads it, and
// what it reads surviving the packed outline record the build writes.
#include <gtest/gtest.h>

#include "databuild/hanzi_writer_data.h"
#include "pictures/outline_data.h"

namespace zivorna::databuild {
namespace {

TEST(ParseHanziWriterJson, ReadsStrokesAndMedians) {
  const auto outline = ParseHanziWriterJson(
      R"({"strokes":["M 1 2 L 3 4 Z","M 5 6 Q 7 8 9 10 Z"],)"
      R"("medians":[[[1,2],[3,4]],[[5,6],[7.5,-8],[9,10]]],"radStrokes":[0]})");
  ASSERT_TRUE(outline.has_value());
  EXPECT_EQ(outline->strokePaths,
            (std::vector<std::string>{"M 1 2 L 3 4 Z", "M 5 6 Q 7 8 9 10 Z"}));
  ASSERT_EQ(outline->strokeCount(), 2u);
  EXPECT_EQ(outline->medians[1], (wubi::Polyline{{5, 6}, {7.5, -8}, {9, 10}}));
}

TEST(ParseHanziWriterJson, RefusesMalformedFiles) {
  const struct {
    const char* json;
    const char* why;
  } bad[] = {
      {R"({"strokes":["M 0 0 Z"],"medians":[[[0,0],[1,1]])", "not JSON"},
      {R"([{"strokes":["M 0 0 Z"],"medians":[[[0,0],[1,1]]]}])", "not an object"},
      {R"({"strokes":["M 0 0 Z"]})", "no medians"},
      {R"({"strokes":[],"medians":[]})", "no strokes"},
      {R"({"strokes":["M 0 0 Z","M 1 1 Z"],"medians":[[[0,0],[1,1]]]})", "lists of other lengths"},
      {R"({"strokes":[7],"medians":[[[0,0],[1,1]]]})", "a path that is not a string"},
      {R"({"strokes":["M 0 0 Z"],"medians":[[[0,0]]]})", "a median of one point"},
      {R"({"strokes":["M 0 0 Z"],"medians":[[[0,0],[1]]]})", "a point without its y"},
      {R"({"strokes":["M 0 0 Z"],"medians":[[[0,0],[1,"2"]]]})", "a coordinate as text"},
  };
  for (const auto& b : bad) EXPECT_FALSE(ParseHanziWriterJson(b.json).has_value()) << b.why;
}

// Regression: a path with a TAB or a line break (both separators in SVG) was
// kept as it was, and the packed record then split it into another stroke or
// a broken median, so the character's outline did not read back.
TEST(ParseHanziWriterJson, PathsFitThePackedRecord) {
  const auto outline =
      ParseHanziWriterJson(R"({"strokes":["M 1\t2\nL 3\r\n4 Z"],"medians":[[[1,2],[3,4]]]})");
  ASSERT_TRUE(outline.has_value());
  EXPECT_EQ(outline->strokePaths[0], "M 1 2 L 3  4 Z");
  const auto packed = pictures::ParseOutlineRecord(pictures::FormatOutlineRecord(*outline));
  ASSERT_TRUE(packed.has_value());
  EXPECT_EQ(packed->strokePaths, outline->strokePaths);
  EXPECT_EQ(packed->medians, outline->medians);
}

}  // namespace
}  // namespace zivorna::databuild
