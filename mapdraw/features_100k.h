#pragma once
// The features of the 100K maps: each record of a live map turned into pels, clipped to the map
// rectangle and drawn with the symbol of its layer and attribute code; water areas filled from
// their seed points; the places of route labels registered for the labels drawn last.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "mapdata/dex_reader.h"
#include "mapdraw/clip.h"
#include "mapdraw/draw_thread.h"

namespace mapdraw {

// The five layers in their drawing order.
enum HundredKLayer : int { LayerHy = 0, LayerWa = 1, LayerRr = 2, LayerRd = 3, LayerMt = 4 };
inline constexpr int HUNDRED_K_LAYERS = 5;
inline constexpr std::array<std::string_view, HUNDRED_K_LAYERS> hundredKLayerCodes = {"HY", "WA", "RR", "RD", "MT"};

// Attribute codes that pick a symbol (major x 10000 + minor).
inline constexpr int CODE_DASHED_FIRST = 1800000;
inline constexpr int CODE_DASHED_LAST = 1900200;
inline constexpr int CODE_RED_LINE = 1900201;
inline constexpr std::array<int, 4> usStateRoadCodes = {1700201, 1700202, 1700203, 1700402};
inline constexpr std::array<int, 7> greyRoadCodes = {1700204, 1700401, 1700005, 1700205, 1700206, 1700207, 1700208};
inline constexpr std::array<int, 5> darkBlueRoadCodes = {1700209, 1700221, 1700217, 1700006, 1700218};
inline constexpr std::array<int, 2> blackRoadCodes = {1700210, 1700405};

// Stroke widths in pels.
inline constexpr int INTERSTATE_WIDTH = 5;
inline constexpr int ROAD_WIDTH = 3;

// A water line whose side code is this, and which has no further attribute, is not drawn.
inline constexpr int SIDE_CODE_HIDDEN_WATER = 2;

// routeColumn when no route-name file belongs to the layer being drawn.
inline constexpr int NO_ROUTE_COLUMN = -1;

// Route labels: one per 100 x 100 pel cell, the first road piece registered in a cell keeps it.
inline constexpr int ROUTE_LABEL_CELL = 100;
inline constexpr int ROUTE_LABEL_COLUMNS = 50;
inline constexpr int ROUTE_LABEL_ROWS = 70;
// Fewest points of a clipped piece that registers a route label, by resolution index.
inline constexpr std::array<int, 6> minRouteLabelPoints = {1, 1, 1, 1, 1, 1};
// The box a route label is given room for: seven characters of the narrowest route font, from
// its start up to the top of its capitals.
inline constexpr int ROUTE_LABEL_BOX_WIDTH = 28;
inline constexpr int ROUTE_LABEL_BOX_HEIGHT = 8;

// The four corners of a map sheet in pels of the view, south-west, north-west, north-east and
// south-east: a quadrilateral, the sheet's meridians and parallels being nearly straight there.
// Not known, it holds everything.
struct SheetOutline {
  std::array<Pel, 4> corners{};
  bool known = false;
  // Inside or on an edge.
  bool contains(Pel p) const;
};

struct RouteLabelCell {
  std::int32_t used = 0;
  std::int32_t routeNumber = 0;
  std::int32_t routeColumn = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};
using RouteLabelGrid = std::array<std::array<RouteLabelCell, ROUTE_LABEL_ROWS>, ROUTE_LABEL_COLUMNS>;

// The tables of one 100K drawing that the features fill and the labels read; in the drawing
// workspace.
struct HundredKTables {
  RouteLabelGrid routeLabelGrid{};
  int routeLabelCount = 0;
  int routeColumn = NO_ROUTE_COLUMN;  // the column of the route-name table of the road map being drawn
  SheetOutline sheet;                  // the road map being drawn: its labels stay on it
};

// How the points of one map become pels: the view's origin and scale (centimetres, pels per
// centimetre), and for a map of the neighbour zone the turn about the pivot.
struct HundredKFrame {
  double originX = 0.0, originY = 0.0;
  double scaleX = 0.0, scaleY = 0.0;
  bool turned = false;
  ZoneTurn turn;
};

// Where the maps of one 100K pass go, found as the pass goes: what the drawn view takes from the
// pass. A pass that ends early leaves the parts it had found.
struct HundredKPlacement {
  int zone = 0;        // the view's zone
  HundredKFrame view;  // the view's frame in its zone: west edge, south edge, scales
  // Set once the water maps are chosen: from then on the view's west edge is its zone's origin.
  bool waterChosen = false;
  // The zone of the first live water map of another zone than the view's, and when an edge of
  // that map matched, the turn that fits its zone to the view's.
  std::optional<int> neighbourZone;
  std::optional<ZoneTurn> turn;

  // The neighbour zone whose maps were matched and turned, or 0.
  int matchedZone() const { return turn ? turn->zone : 0; }
};

// The frame that places the points of a zone: the view's own, or that of the matched neighbour
// zone with its turn. False for a zone whose points the pass cannot place.
bool placementFrame(const HundredKPlacement& placement, int zone, HundredKFrame& frame);

// A UTM point (centimetres) as a pel, truncated toward zero, then turned when the frame says so.
Pel toHundredKPel(const HundredKFrame& frame, double x, double y);

// Empties the route-label grid (when the road maps of a drawing are chosen).
void clearRouteLabelGrid(HundredKTables& tables);

// The pen of a layer, set after the layer's live maps are chosen; for HY also the water frame.
void setLayerPen(platform::Surface& surface, HundredKLayer layer);

// Registers a route label for a road piece (first point, point count) when its cell is free and
// the piece starts on the sheet being drawn. The label goes near the first point, towards the
// inside of its cell, or where that would leave the sheet, to another side of the point whose
// label box lies on the sheet; with none, there is no label and the cell stays free.
void registerRouteLabel(HundredKTables& tables, std::span<const Pel> piece, std::int32_t routeNumber,
                        int resolutionIndex);

// Reads the opened live map to its end with the reader, drawing every record in the map's frame;
// checkStopRequest after every record. The reader's failures go to its report: the drawing
// thread's tells them and the drawing goes on with what was read.
void drawLiveMapFile(const MapDrawContext& context, HundredKLayer layer, const HundredKFrame& frame,
                     mapdata::DexLineReader& reader);

// The route name of a road record in the route column of the table, empty outside the road layer
// or for a number no row holds.
std::string_view routeNameOf(const mapdata::RouteNameTable& table, std::int32_t routeNumber, int routeColumn);

}  // namespace mapdraw
