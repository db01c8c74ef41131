// How text fits the program's label: its width, the width each field may
// take beside its prefix, and the width a text takes in the label's font.
// The pages keep every label field within these widths.
#pragma once

#include <string_view>

namespace zivorna::content {

// Fields 1 to 5 are shown one line each in the program's label: 256 pixels
// wide, 16-pixel font (DejaVu Sans, with WenQuanYi Micro Hei for Chinese
// characters, each 16 pixels wide). Fields 1 to 3 follow a prefix of seven
// Chinese characters such as "五的汉语拼音：" (112 pixels), fields 4 and 5
// the prefix "86版五笔输入：" (116.34 pixels). Each field is kept within the
// width left beside its prefix, so that no line wraps and all five fit the
// label's height; what does not fit goes into the explanation only, and no
// field is cut.
inline constexpr int kLabelWidth = 256;
// The width every field keeps to (the one beside the wider prefix).
inline constexpr int kLabelFieldMaxWidth = 139;
// The width field `field` (1 to 5) may take.
[[nodiscard]] constexpr int LabelFieldMaxWidth(int field) {
  return field <= 3 ? kLabelWidth - 7 * 16 : kLabelFieldMaxWidth;
}

// The width in pixels that `utf8` takes in the label's 16-pixel font, as
// the label shows it (characters without a GBK form as their reference),
// rounded up.
[[nodiscard]] int LabelWidth(std::string_view utf8);

}  // namespace zivorna::content
