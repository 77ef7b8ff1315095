#pragma once
// The map series: the overview drawn from the 1:2,000,000 maps (levels 1 to 3) and the detailed
// maps drawn from the 1:100,000 maps (levels 4 to 6). Everything that differs between them (the
// units of a view, where a fix lands, where a click lands, when the traveller nears the edge, what
// draws the map) is an entry of this table, so the rest of the program asks the series of a view
// instead of comparing level numbers. A further series is a further entry.
//
// Overview views are in micro-degrees with originX the EAST edge and scales in pels per degree;
// 100K views are in centimetres of UTM with originX the west edge and scales in pels per
// centimetre.
#include <optional>
#include <string_view>

#include "geodesy/utm.h"
#include "mapdraw/draw_thread.h"
#include "platform/surface.h"
#include "model/map_view.h"

namespace mapdraw {

// A fix as the series need it: degrees, and UTM in metres (its own zone first).
struct FixPosition {
  double latitude = 0.0, longitude = 0.0;
  geodesy::UtmResult utm;
};
FixPosition fixPosition(double latitude, double longitude);

// Where a view moves to when the traveller nears its edge or a drawing is made again around him:
// its new origin and, for 100K, the zones of the fix and the look-ahead shift it was given.
struct NextView {
  double originX = 0.0;
  double originY = 0.0;
  double leadOffsetX = 0.0;  // 100K look-ahead shift, centimetres
  double leadOffsetY = 0.0;
  int zone = 0;  // 100K: the fix's zone and its second zone
  int zone2 = 0;
};

struct MapSeries {
  std::string_view name;
  int firstIndex = 0, lastIndex = 0;  // resolution indices (levels less one)
  // The view centre follows every fix, and the shown map is centred on the fix when published;
  // otherwise the centre moves only when a drawing is asked for, and leaving the series for
  // another centres the new view on the traveller.
  bool centreFollowsFix = false;
  // The map window's overview may be opened over the map, and clicks on the map note places.
  bool mapWindowOver = false;
  bool placesByClick = false;

  // The view of the level at resolutionIndex centred on a point (micro-degrees), widthPels by
  // heightPels, without a surface.
  MapView (*viewAround)(int resolutionIndex, double centreLatitudeMicro, double centreLongitudeMicro, int widthPels,
                        int heightPels) = nullptr;
  // The centre (degrees) that a view just made keeps when the level changes within the series, or
  // none when the centre it was made around stays; null for a series that never moves it.
  std::optional<geodesy::GeographicPosition> (*keptCentre)(const MapView& view) = nullptr;
  // The view moved to next: the same level and scale at a new origin.
  MapView (*movedView)(const MapView& view, const NextView& next) = nullptr;
  // The pel of a fix on a view, truncated toward zero.
  platform::Point (*fixToPel)(const MapView& view, const FixPosition& fix) = nullptr;
  // The position under a pel of a view (x to the east, y to the north, from the lower left).
  geodesy::GeographicPosition (*pelToPosition)(const MapView& view, double x, double y) = nullptr;
  // The fix lies inside the view.
  bool (*containsFix)(const MapView& view, const FixPosition& fix) = nullptr;
  // A fix in the outer fifth of the shown view asks for the next view; none while it is well inside.
  std::optional<NextView> (*edgeTest)(const MapView& shown, const FixPosition& fix, int widthPels,
                                      int heightPels) = nullptr;
  // The next view centred on the fix, for a drawing made again around the traveller.
  NextView (*viewOnFix)(const MapView& view, const FixPosition& fix, int widthPels, int heightPels) = nullptr;
  // Draws the map of the view into context.surface; completes the drawn view with what the drawing
  // found (the neighbour zone of a 100K view).
  void (*draw)(const MapDrawContext& context, MapView& drawn) = nullptr;
  // The drives hold maps for the view, as the loaded catalogue and its 2000K template tell
  // (mapdraw/map_coverage.h): a drawing of it has something to draw.
  bool (*hasMaps)(const mapdata::MapCatalogue& catalogue, const MapView& view) = nullptr;
};

// The series of a resolution index (0 to 5); indices outside are held to the nearest level.
const MapSeries& mapSeries(int resolutionIndex);

// The 100K view of the level at resolutionIndex (3 to 5) centred on a UTM position: the 100K
// series' viewAround once the centre is converted.
MapView hundredKViewAround(int resolutionIndex, const geodesy::UtmResult& centre, int widthPels, int heightPels);

// The series' edge tests and view geometry, by name for their tests.
// 100K: a fix in the outer fifth of the shown view asks for a view a quarter of the view beyond
// it; in a zone that is neither the view's nor its neighbour, for a view centred on it.
std::optional<NextView> hundredKEdgeTest(const MapView& shown, const FixPosition& fix, int widthPels, int heightPels);
// 2000K: a fix in the outer fifth of the shown view asks for a view centred on it.
std::optional<NextView> twoMillionEdgeTest(const MapView& shown, const FixPosition& fix, int widthPels, int heightPels);

// The pel of a fix on any view: its series' fixToPel. A 100K fix in the neighbour zone is placed
// from that zone's west edge and turned about the pivot; the overview's east edge is x = 1024.
platform::Point fixToPel(const MapView& view, double latitude, double longitude);

}  // namespace mapdraw
