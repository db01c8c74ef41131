#include "content/label_text.h"

#include "content/html_text.h"
#include "text/text.h"

namespace zivorna::content {

namespace {

// Advance widths in 1/64 pixel of the ASCII characters 0x20 to 0x7E in the
// label's default 16-pixel font (DejaVu Sans), as Qt lays them out.
constexpr unsigned short kAsciiWidths[95] = {
    325, 410, 471, 858, 651, 973, 798, 281, 399, 399, 512, 858, 325, 369, 325, 345,
    651, 651, 651, 651, 651, 651, 651, 651, 651, 651, 345, 345, 858, 858, 858, 543,
    1024, 700, 702, 715, 788, 647, 589, 793, 770, 302, 302, 671, 570, 883, 766, 806,
    617, 806, 711, 650, 625, 749, 700, 1012, 701, 625, 701, 399, 345, 399, 858, 512,
    512, 627, 650, 563, 650, 630, 360, 650, 649, 284, 284, 593, 284, 997, 649, 626,
    650, 650, 421, 533, 401, 649, 606, 837, 606, 606, 537, 651, 345, 651, 858};
// The same for the pinyin letters of GBK row A8, A1 to C0 (ā á ǎ à ē ... ɡ),
// which the label draws in the same font.
constexpr unsigned short kPinyinWidths[32] = {
    627, 627, 627, 627, 630, 630, 630, 630, 284, 284, 284, 284, 626, 626, 626, 626,
    649, 649, 649, 649, 649, 649, 649, 649, 649, 630, 650, 997, 649, 649, 649, 650};
// Every other two-byte character: full width.
constexpr int kFullWidth = 16 * 64;

}  // namespace

int LabelWidth(std::string_view utf8) {
  const Text gbk = EncodeGbkWithReferences(utf8);
  int width = 0;  // 1/64 pixel
  for (size_t i = 0; i < gbk.size(); ++i) {
    const auto b = static_cast<unsigned char>(gbk[i]);
    if (b < 0x80) {
      width += (b >= 0x20 && b <= 0x7E) ? kAsciiWidths[b - 0x20] : 0;
      continue;
    }
    const auto trail = i + 1 < gbk.size() ? static_cast<unsigned char>(gbk[i + 1]) : 0;
    width += (b == 0xA8 && trail >= 0xA1 && trail <= 0xC0) ? kPinyinWidths[trail - 0xA1] : kFullWidth;
    ++i;
  }
  return (width + 63) / 64;
}

}  // namespace zivorna::content
