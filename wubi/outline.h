// A character's strokes as outline data gives them: for each stroke, its
// filled outline (an SVG path) and its median, the line a brush follows.
//
// Coordinates are those of the outline data: a 1024-unit em square with the
// y axis pointing up, the top of the square at y = 900 and the bottom at
// y = -124.
#pragma once

#include <string>
#include <vector>

namespace zivorna::wubi {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

using Polyline = std::vector<Point>;

struct CharOutline {
  std::vector<std::string> strokePaths;  // one SVG path per stroke
  std::vector<Polyline> medians;         // one median per stroke, in writing order
  [[nodiscard]] size_t strokeCount() const { return medians.size(); }
};

inline constexpr double kOutlineTop = 900;
inline constexpr double kOutlineBottom = -124;
inline constexpr double kOutlineSize = 1024;

}  // namespace zivorna::wubi
