// The colours a character's 字根 are shown in, shared by the picture and the
// explanation page so that both show each 字根 in the same colour.
//
// Chosen so that any two stay apart for readers with normal vision and for
// readers with protanopia, deuteranopia or tritanopia (colour difference of
// at least 27 in CIELAB after simulating each), and so that each stands out
// from the white background at a contrast of at least 4.5:1, enough for text
// as well as for strokes. Writing order picks the colour: the first 字根 is
// blue, the second vermilion, and so on; a split with more 字根 than colours
// starts again, which keeps neighbours apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zivorna::pictures {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr std::array<Rgb, 5> kRootPalette = {{
    {0x00, 0x60, 0xC0},  // blue
    {0xD0, 0x30, 0x00},  // vermilion
    {0x88, 0x00, 0xFF},  // violet
    {0xAA, 0x44, 0x88},  // magenta
    {0x88, 0x66, 0x55},  // brown
}};

inline constexpr Rgb kPictureBackground{0xFF, 0xFF, 0xFF};
// Text that belongs to no 字根: the code's stroke letters, labels.
inline constexpr Rgb kInk{0x20, 0x20, 0x20};
// The 识别码 is no 字根, so it gets no 字根 colour: a dark grey as far from
// every 字根 colour as the palette allows, boxed with a dashed line and named
// in the picture, named on the page.
inline constexpr Rgb kIdentifierGrey{0x30, 0x30, 0x30};

// The colour of the 字根 at `index` in writing order.
[[nodiscard]] constexpr Rgb RootColour(size_t index) {
  return kRootPalette[index % kRootPalette.size()];
}

}  // namespace zivorna::pictures
