// Stroke geometry for matching a group of a character's strokes against a
// root's shape: how two strokes meet (cross, touch, stay apart), where they
// lie relative to each other, and how far a group's normalised shape is from
// the root's.
#pragma once

#include <optional>
#include <vector>

#include "wubi/outline.h"

namespace zivorna::wubi {

// A stroke's median prepared for comparisons.
struct StrokeGeometry {
  Polyline points;        // the median
  Polyline resampled;     // kResamplePoints points evenly spaced along it
  Point centroid;         // mean of the resampled points
  double length = 0;
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
};

inline constexpr int kResamplePoints = 8;

[[nodiscard]] StrokeGeometry PrepareStroke(const Polyline& median);

// How two strokes meet: `crossDepth` is how far both strokes run on past
// their deepest crossing point (the shortest of the four arms; 0 when they
// do not cross); `gap` is the shortest distance between them (0 when they
// cross). Units are those of the outline data.
struct StrokeRelation {
  double crossDepth = 0;
  double gap = 0;
};

[[nodiscard]] StrokeRelation Relate(const StrokeGeometry& a, const StrokeGeometry& b);

// True when the group's relation could be the template's: a clear crossing
// may shrink to a touch but not fall apart, strokes that do not cross
// must not clearly cross, strokes clearly apart must not meet. A touch may
// open into a gap (木 under 立 in 亲 has its 撇 and 点 detached). Between the clear cases anything passes, because a
// root drawn small inside a character brings its strokes closer.
[[nodiscard]] bool RelationsAgree(const StrokeRelation& group, const StrokeRelation& shape);

// Compares a group of strokes with a root's shape, stroke for stroke (same
// number, same order). Both are normalised to their own bounding boxes, so
// a squeezed root still matches. Nullopt when the strokes' relative
// positions contradict the shape; otherwise the mean distance of the
// resampled points in normalised units (0 = identical).
[[nodiscard]] std::optional<double> CompareShapes(const std::vector<const StrokeGeometry*>& group,
                                                  const std::vector<const StrokeGeometry*>& shape);

}  // namespace zivorna::wubi
