/*
 * Measures stroke medians and compares a group of strokes with a reference shape. PrepareStroke
 * computes each stroke's length, box, evenly spaced points and centroid once. Relate finds how
 * deeply two strokes cross and how close they come. RelationsAgree checks that a group pair's
 * relation does not contradict the shape pair's. CompareShapes scales both sets into their boxes,
 * rejects pairs whose relative positions disagree, and otherwise returns the mean distance between
 * matching points.
 */
#include "wubi/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zivorna::wubi {

namespace {

double Dist(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The projection parameter is clamped to [0, 1], so beyond the segment's ends the nearest point is
// an endpoint. A zero-length segment reduces to the distance to a.
double PointSegmentDistance(Point p, Point a, Point b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return Dist(p, {a.x + t * dx, a.y + t * dy});
}

// Parameters (t along p1p2, u along q1q2) of a proper intersection.
bool Intersect(Point p1, Point p2, Point q1, Point q2, double* t, double* u) {
  const double rx = p2.x - p1.x, ry = p2.y - p1.y;
  const double sx = q2.x - q1.x, sy = q2.y - q1.y;
  const double denom = rx * sy - ry * sx;
  // Parallel or collinear segments count as not crossing, and Relate falls back to endpoint
  // distances for them.
  if (std::abs(denom) < 1e-9) return false;
  const double qpx = q1.x - p1.x, qpy = q1.y - p1.y;
  *t = (qpx * sy - qpy * sx) / denom;
  *u = (qpx * ry - qpy * rx) / denom;
  return *t >= 0 && *t <= 1 && *u >= 0 && *u <= 1;
}

// Thresholds in outline units (the em square is 1024; a stroke is about 60
// units wide, so the medians of strokes that touch end within about half a
// stroke width of each other).
constexpr double kClearCross = 40;
constexpr double kNoCross = 12;
constexpr double kClearTouch = 30;
constexpr double kClearApart = 80;
constexpr double kLooseTouch = 45;

}  // namespace

StrokeGeometry PrepareStroke(const Polyline& median) {
  StrokeGeometry g;
  g.points = median;
  for (size_t i = 1; i < median.size(); ++i) g.length += Dist(median[i - 1], median[i]);
  // The box starts inverted, so each point narrows it; an empty median leaves it inverted.
  g.minX = g.minY = std::numeric_limits<double>::max();
  g.maxX = g.maxY = std::numeric_limits<double>::lowest();
  for (const Point& p : median) {
    g.minX = std::min(g.minX, p.x);
    g.maxX = std::max(g.maxX, p.x);
    g.minY = std::min(g.minY, p.y);
    g.maxY = std::max(g.maxY, p.y);
  }
  // Even spacing along the line.
  for (int k = 0; k < kResamplePoints; ++k) {
    // Targets run from 0 at k = 0 to the full length at the last k, in equal steps of arc length.
    const double target = g.length * k / (kResamplePoints - 1);
    double walked = 0;
    // The last point is kept when rounding leaves the final target just past the summed length; an
    // empty median gives the origin.
    Point at = median.empty() ? Point{} : median.back();
    for (size_t i = 1; i < median.size(); ++i) {
      const double seg = Dist(median[i - 1], median[i]);
      // Zero-length segments are skipped, which keeps f from dividing by zero.
      if (walked + seg >= target && seg > 0) {
        const double f = (target - walked) / seg;
        at = {median[i - 1].x + f * (median[i].x - median[i - 1].x),
              median[i - 1].y + f * (median[i].y - median[i - 1].y)};
        break;
      }
      walked += seg;
    }
    g.resampled.push_back(at);
  }
  // The centroid averages the evenly spaced points, so it is weighted along the stroke's length
  // rather than by its vertices.
  for (const Point& p : g.resampled) {
    g.centroid.x += p.x / kResamplePoints;
    g.centroid.y += p.y / kResamplePoints;
  }
  return g;
}

StrokeRelation Relate(const StrokeGeometry& a, const StrokeGeometry& b) {
  StrokeRelation r;
  r.gap = std::numeric_limits<double>::max();
  double walkedA = 0;
  for (size_t i = 1; i < a.points.size(); ++i) {
    const Point a1 = a.points[i - 1], a2 = a.points[i];
    const double segA = Dist(a1, a2);
    double walkedB = 0;
    for (size_t j = 1; j < b.points.size(); ++j) {
      const Point b1 = b.points[j - 1], b2 = b.points[j];
      const double segB = Dist(b1, b2);
      double t = 0, u = 0;
      if (Intersect(a1, a2, b1, b2, &t, &u)) {
        // These are arc-length positions of the crossing on each stroke. Depth is the shortest of
        // the four ways from the crossing to an end. Strokes of length 100 and 200 crossing at 50
        // and 20 give min(50, 50, 20, 180) = 20, so a crossing near any end scores low.
        const double sa = walkedA + t * segA;
        const double sb = walkedB + u * segB;
        const double depth = std::min({sa, a.length - sa, sb, b.length - sb});
        r.crossDepth = std::max(r.crossDepth, depth);
        // Once any pair crosses, gap stays 0, since the later mins with it cannot rise.
        r.gap = 0;
      } else {
        // Two segments that do not cross are nearest at one of their four endpoints, so these four
        // distances give their gap.
        r.gap = std::min({r.gap, PointSegmentDistance(a1, b1, b2), PointSegmentDistance(a2, b1, b2),
                          PointSegmentDistance(b1, a1, a2), PointSegmentDistance(b2, a1, a2)});
      }
      walkedB += segB;
    }
    walkedA += segA;
  }
  return r;
}

bool RelationsAgree(const StrokeRelation& group, const StrokeRelation& shape) {
  // A crossing may shrink to a touch (a 横 turned 提 in a left-hand
  // component often stops at the 撇 it crossed), but not fall apart.
  if (shape.crossDepth >= kClearCross && group.crossDepth < kNoCross && group.gap >= kLooseTouch) {
    return false;
  }
  // A group that clearly crosses where the shape's strokes do not is rejected.
  if (shape.crossDepth < kNoCross && group.crossDepth >= kClearCross) return false;
  // A shape pair that is clearly apart must not touch in the group within half the touch
  // threshold. A shape pair that touches must not be clearly apart in the group.
  if (shape.gap >= kClearApart && group.gap <= kClearTouch * 0.5) return false;
  if (shape.gap <= kClearTouch && group.gap >= kClearApart) return false;
  return true;
}

std::optional<double> CompareShapes(const std::vector<const StrokeGeometry*>& group,
                                    const std::vector<const StrokeGeometry*>& shape) {
  // Strokes are paired by index, so both lists must be the same length and in the same stroke
  // order.
  if (group.size() != shape.size() || group.empty()) return std::nullopt;
  struct Box {
    double x0, y0, w, h;
  };
  auto boxOf = [](const std::vector<const StrokeGeometry*>& strokes) {
    double x0 = std::numeric_limits<double>::max(), y0 = x0;
    double x1 = std::numeric_limits<double>::lowest(), y1 = x1;
    for (const StrokeGeometry* s : strokes) {
      x0 = std::min(x0, s->minX);
      x1 = std::max(x1, s->maxX);
      y0 = std::min(y0, s->minY);
      y1 = std::max(y1, s->maxY);
    }
    // A flat group (二, a single line) keeps a floor on its thin side so
    // that its noise is not blown up.
    const double w = std::max({x1 - x0, 0.3 * (y1 - y0), 60.0});
    const double h = std::max({y1 - y0, 0.3 * (x1 - x0), 60.0});
    return Box{(x0 + x1 - w) / 2, (y0 + y1 - h) / 2, w, h};
  };
  const Box gb = boxOf(group);
  const Box sb = boxOf(shape);
  auto norm = [](const Box& b, Point p) { return Point{(p.x - b.x0) / b.w, (p.y - b.y0) / b.h}; };

  // Relative positions of every pair of strokes.
  for (size_t i = 0; i < group.size(); ++i) {
    for (size_t j = i + 1; j < group.size(); ++j) {
      const Point gi = norm(gb, group[i]->centroid), gj = norm(gb, group[j]->centroid);
      const Point si = norm(sb, shape[i]->centroid), sj = norm(sb, shape[j]->centroid);
      const double gdx = gj.x - gi.x, gdy = gj.y - gi.y;
      const double sdx = sj.x - si.x, sdy = sj.y - si.y;
      // Offsets are fractions of each box. Two offsets may differ by at most 0.6, and where the
      // shape's offset exceeds 0.3 the group's must have the same sign, so a clear left/right or
      // above/below order is kept.
      if (std::abs(gdx - sdx) > 0.6 || std::abs(gdy - sdy) > 0.6) return std::nullopt;
      if (std::abs(sdx) > 0.3 && gdx * sdx <= 0) return std::nullopt;
      if (std::abs(sdy) > 0.3 && gdy * sdy <= 0) return std::nullopt;
    }
  }
  double total = 0;
  int count = 0;
  for (size_t i = 0; i < group.size(); ++i) {
    for (int k = 0; k < kResamplePoints; ++k) {
      total += Dist(norm(gb, group[i]->resampled[k]), norm(sb, shape[i]->resampled[k]));
      ++count;
    }
  }
  // The result is the mean distance in box units; a smaller value means a closer match.
  return total / count;
}

}  // namespace zivorna::wubi
