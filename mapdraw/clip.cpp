#include "mapdraw/clip.h"

#include <algorithm>
#include <cmath>

#include "mapdraw/pel.h"

namespace mapdraw {

namespace {

// Neither below the smaller nor above the greater; false for NaN, which a degenerate slope can
// produce.
bool between(double v, double a, double b) { return v >= std::min(a, b) && v <= std::max(a, b); }

}  // namespace

bool clipCrossing(const ClipRect& rect, Pel a, Pel p, Pel& crossing) {
  const double ax = a.x, ay = a.y, px = p.x, py = p.y;
  const bool vertical = px == ax;
  const double m = vertical ? 0.0 : (py - ay) / (px - ax);
  const double b = py - m * px;
  const double xEdges[2] = {rect.xMin, rect.xMax};
  const double yEdges[2] = {rect.yMin, rect.yMax};

  if (!vertical && std::fabs(m) < FLAT_SLOPE) {
    for (double edge : xEdges) {
      if (between(edge, ax, px)) {
        crossing = {toPel(edge), p.y};
        return true;
      }
    }
  } else if (vertical || std::fabs(m) > STEEP_SLOPE) {
    for (double edge : yEdges) {
      if (between(edge, ay, py)) {
        crossing = {p.x, toPel(edge)};
        return true;
      }
    }
    // A vertical segment meets no x edge line and has no slope for the rule below.
    if (vertical) return false;
  }

  for (double edge : xEdges) {
    const double y = m * edge + b;
    if (between(y, ay, py)) {
      crossing = {toPel(edge), toPel(y)};
      return true;
    }
  }
  if (m == 0.0) return false;
  for (double edge : yEdges) {
    const double x = (edge - b) / m;
    if (between(x, ax, px)) {
      crossing = {toPel(x), toPel(edge)};
      return true;
    }
  }
  return false;
}

void PolylineClipper::start() {
  count_ = 0;
  pointIndex_ = 0;
  previousInside_ = false;
  open_ = false;
}

void PolylineClipper::flush(PieceSink sink, void* context) {
  if (count_ >= 1) sink(context, std::span<const Pel>(points_.data(), count_));
}

void PolylineClipper::append(Pel p, PieceSink sink, void* context) {
  // A line fed more points than one record holds goes on as a new piece from its last point,
  // so nothing is lost and nothing is written past the buffer.
  if (count_ + 2 > points_.size()) {
    flush(sink, context);
    points_[0] = points_[count_ - 1];
    count_ = 1;
  }
  points_[count_++] = p;
}

void PolylineClipper::add(Pel p, PieceSink sink, void* context) {
  const bool first = pointIndex_++ == 0;
  const bool inside = rect_.contains(p);

  if (inside && (previousInside_ || first)) {
    open_ = true;
    if (keepEqualPels_ || count_ == 0 || points_[count_ - 1] != p) append(p, sink, context);
    previousInside_ = true;
    return;
  }

  if (inside) {
    // The line comes back in: the piece before the excursion is finished first.
    if (open_) {
      flush(sink, context);
      points_[0] = points_[count_];
      count_ = 0;
    }
    open_ = true;
    const Pel pending = points_[count_];
    Pel entry;
    if (clipCrossing(rect_, pending, p, entry)) append(entry, sink, context);
    // Without an entry crossing (only through rounding at an edge) the piece still starts at p,
    // so that the points after it have a piece to join.
    append(p, sink, context);
    previousInside_ = true;
    return;
  }

  if (previousInside_) {
    const Pel last = count_ > 0 ? points_[count_ - 1] : p;
    Pel exit;
    if (clipCrossing(rect_, last, p, exit)) append(exit, sink, context);
  }
  points_[count_] = p;
  previousInside_ = false;
}

void PolylineClipper::finish(PieceSink sink, void* context) {
  flush(sink, context);
  count_ = 0;
  open_ = false;
}

}  // namespace mapdraw
