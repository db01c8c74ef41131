// SVG path data (the "d" attribute) to a QPainterPath.
#pragma once

#include <optional>
#include <string_view>

#include <QPainterPath>

namespace zivorna::pictures {

// Parses the commands M, L, H, V, Q, C and Z in upper case (absolute) and
// lower case (relative), with implicit repetition ("L 1 2 3 4" is two lines)
// and numbers separated by spaces, commas or signs ("M1-2"). Coordinates are
// taken as given (no axis flip). Nullopt on anything else: an unknown command,
// a missing or malformed number, a path not starting with M, a coordinate
// beyond +-1e6, more than 100000 numbers. Never throws.
// ParseSvgPath("M 0 0 L 10 0 L 10 10 Z") is a closed right triangle.
[[nodiscard]] std::optional<QPainterPath> ParseSvgPath(std::string_view d);

}  // namespace zivorna::pictures
