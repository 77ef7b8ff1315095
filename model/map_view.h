#pragma once
// The map view: which piece of the earth a map bitmap covers and how its points become pels.
// A value type every room shares; it includes nothing of the program's other rooms.
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace platform {
class Surface;
}  // namespace platform

// The least size of a map bitmap, and the size the levels' extents are given for. A bitmap is as
// large as the window shows, never smaller than this; the overview's pel mapping counts x from the
// bitmap's east edge.
inline constexpr int MAP_BITMAP_WIDTH = 1024;
inline constexpr int MAP_BITMAP_HEIGHT = 768;

// View height by resolution index for a bitmap MAP_BITMAP_HEIGHT pels high: micro-degrees of
// latitude (levels 1 to 3), centimetres of UTM northing (levels 4 to 6). A taller bitmap covers
// proportionally more, so that a pel of a level always covers the same ground.
inline constexpr std::array<int, 6> resolutionExtent = {2000000, 450000, 260000, 1200000, 550000, 250000};

inline double levelExtent(int resolutionIndex, int heightPels) {
  const double base = resolutionExtent[static_cast<std::size_t>(resolutionIndex)];
  return heightPels == MAP_BITMAP_HEIGHT ? base : base * heightPels / MAP_BITMAP_HEIGHT;
}

using SharedSurface = std::shared_ptr<platform::Surface>;

// 100K: how the maps of the neighbour UTM zone were fitted to the view's zone by edge matching:
// that zone's points are placed from the view's west edge in that zone, then turned about the
// pivot. The turn of no zone leaves a point where it is.
struct ZoneTurn {
  int zone = 0;          // the neighbour zone; 0 when no map of another zone was matched
  double originX = 0.0;  // the view's west edge in the neighbour zone, centimetres
  double pivotX = 0.0, pivotY = 0.0;  // pels
  double rotationCos = 1.0, rotationSin = 0.0;

  // A pel of the neighbour zone's placing, turned onto the view (before truncation to a pel).
  struct Turned {
    double x, y;
  };
  Turned turn(double x, double y) const {
    const double dx = x - pivotX;
    const double dy = y - pivotY;
    return {pivotX + dx * rotationCos - dy * rotationSin, pivotY + dx * rotationSin + dy * rotationCos};
  }
  bool operator==(const ZoneTurn&) const = default;
};

// The pels a label of a map takes, its halo included, edges inside: what the track and the
// marker drawn later leave alone.
struct LabelBox {
  int left = 0, bottom = 0, right = 0, top = 0;
};
using LabelBoxes = std::shared_ptr<const std::vector<LabelBox>>;

// One map view: the piece of the earth a map bitmap covers, how its points become pels, and the
// bitmap. Micro-degrees for the overview levels (originX the EAST edge, scales in pels per
// degree), centimetres of UTM for the 100K levels (originX the west edge, pels per centimetre).
// A view once made is never changed: a new view is a new record.
struct MapView {
  int resolutionIndex = 0;
  // The bitmap's size in pels, and the device pels a pel is drawn with on a high-density screen.
  int widthPels = MAP_BITMAP_WIDTH, heightPels = MAP_BITMAP_HEIGHT;
  int deviceScale = 1;
  double extentX = 0.0, extentY = 0.0, originX = 0.0, originY = 0.0;
  double scaleX = 0.0, scaleY = 0.0, aspect = 0.0;
  int zone = 0;  // the zone of the origin
  // 100K: the view's own UTM zone, its west edge in it (centimetres), and the neighbour zone's fit.
  int utmZone = 0;
  double zoneOriginX = 0.0;
  ZoneTurn neighbour;
  // 100K: the centre the view was made around, centimetres of UTM in its own zone.
  double centreNorthingCm = 0.0, centreEastingCm = 0.0;
  SharedSurface surface;
  // The labels drawn on the surface; null before it is drawn.
  LabelBoxes labels;
};
using SharedMapView = std::shared_ptr<const MapView>;
