#pragma once
// The 100K pass of the drawing thread: for each of the five layers, the maps of the catalogue
// that cover the view (the live maps), the turn that fits maps of the neighbouring UTM zone to
// the view's zone (edge matching), the route names and place-name files of the road maps, and
// then the labels.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "mapdata/catalogue.h"
#include "mapdraw/draw_thread.h"
#include "mapdraw/features_100k.h"
#include "mapdraw/labels_100k.h"

namespace mapdraw {

inline constexpr int MAX_LIVE_MAPS = 10;

inline constexpr std::string_view LIVE_MAPS_FULL_TEXT = "Live maps > than MAX_LIVE_MAPS";
inline constexpr std::string_view LIVE_MAPS_FULL_BY_VIEW_CORNER_TITLE = "Digital Line Graphs 327";
inline constexpr std::string_view LIVE_MAPS_FULL_BY_MAP_CORNER_TITLE = "Digital Line Graphs 328";
inline constexpr std::string_view LIVE_MAPS_FULL_BY_MAP_CORNER_WATER_TITLE = "Digital Line Graphs 428";
inline constexpr std::string_view NO_EDGE_MAP_TEXT = "Unable to find matching edge maps.";
inline constexpr std::string_view NO_EDGE_MAP_EAST_TITLE = "Digital Line Graphs 428";
inline constexpr std::string_view NO_EDGE_MAP_WEST_TITLE = "Digital Line Graphs 429";

using MapPath = std::array<char, LIVE_MAP_PATH_SIZE>;

struct LiveMap {
  MapPath path{};  // at most 39 characters and a terminating zero
  std::int32_t zone = 0;
  mapdata::GeoCorner sw, nw, ne, se;
  // Water maps only: the corners in centimetres of the map's own zone.
  mapdata::UtmCorner swUtm, nwUtm, neUtm, seUtm;
  std::string_view pathText() const;
};

struct LiveMapTable {
  std::array<LiveMap, MAX_LIVE_MAPS> maps{};
  int count = 0;
};

// The geographic corners of the view: south-west (lat1, lon1), north-east (lat2, lon2).
struct ViewCorners {
  double lat1 = 0.0, lon1 = 0.0, lat2 = 0.0, lon2 = 0.0;
};
// From the view's origin and extent in centimetres of UTM in the zone.
ViewCorners viewCornersOf(double originX, double originY, double extentX, double extentY, int zone);

// How a map was found to cover the view: one of the view's corners lies strictly inside the
// map, or else the two overlap in some other way (a map corner inside the view, or a sheet
// narrower than the view that crosses it). Maps that only touch the view's edge are not live.
enum class LiveMapFound { No, ByViewCorner, ByOverlap };
LiveMapFound liveMapTest(const ViewCorners& view, const mapdata::CatalogueRecord& map);

// Chooses the live maps of a layer from its catalogue records, in order; a map found when the
// table is full is refused with a message and the scan goes on.
void chooseLiveMaps(DrawingService& s, std::span<const mapdata::WaterCatalogueRecord> catalogue, const ViewCorners& view,
                    LiveMapTable& table);
void chooseLiveMaps(DrawingService& s, std::span<const mapdata::CatalogueRecord> catalogue, HundredKLayer layer,
                    const ViewCorners& view,
                    LiveMapTable& table);

enum class EdgeMatch { NoNeighbour, Matched, NoEdgeEast, NoEdgeWest };
// Matches the first live water map of another zone than the view's with the map that shares its
// western (neighbour east) or eastern (neighbour west) corner; the corners must be exactly equal.
EdgeMatch matchEdges(const LiveMapTable& water, int utmZone, double zoneOriginX, double originY, double scaleX,
                     double scaleY, ZoneTurn& transform);

// Paths derived from a map's path; counting back from the dot, characters 5 and 4 carry the
// layer code and the last two the suffix. False when the path has no room for the change.
bool waterAreaPath(MapPath& path);        // the first "HY" becomes "WA"
bool routeNamePath(MapPath& path);        // suffix "DM"
bool placeNamePath(MapPath& path);        // layer "MS", suffix "XX"
// The first six characters of the 8-character base name (fewer for a shorter name).
std::string_view baseNamePrefix(const MapPath& path);

// Every character of a cell before its terminating zero becomes a blank.
void blankRouteNameTable(mapdata::RouteNameTable& table);

// Where a pass places the maps of a 100K view before it has chosen any: the view's zone and frame,
// no neighbour zone.
HundredKPlacement viewPlacement(const MapView& view);

// The live maps of the context's view, layer by layer, then the labels. Ends the drawing on a stop request or a data error.
// placement is filled as the pass finds where the maps go (the view's frame, the neighbour zone
// and its turn, the zone of the last map), so that a pass that ends early leaves what it found.
void drawLiveMaps(const MapDrawContext& context, HundredKPlacement& placement);

// What the last 100K pass left: the live maps of the last layer chosen, the water maps and the
// place-name files. In the drawing workspace.
struct LiveMapPass {
  LiveMapTable live;
  LiveMapTable water;
  ViewCorners view;
  PlaceNameFileList placeNameFiles;
};

}  // namespace mapdraw
