/*
 * Draws one 100K map file of a layer onto the drawing surface. drawLiveMapFile reads the records
 * through drawDexRecords and places each point with toHundredKPel in the given frame;
 * placementFrame gives one frame per UTM zone. Line records are classed by layer, code and route
 * names, then clipped and drawn with their class's pen by PieceDrawer, which offers road pieces to
 * registerRouteLabel. That claims at most one label place per grid cell of the workspace's
 * HundredKTables, and a cell stays claimed until clearRouteLabelGrid. Point records of the WA
 * layer seed blue flood fills, and every use of the surface holds its mutex.
 */
#include "mapdraw/features_100k.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "mapdraw/pel.h"
#include "mapdraw/workspace.h"

namespace mapdraw {

namespace {

// Seeds this close to the bitmap's edges are not filled: the fill could leak round the frame.
constexpr int SEED_MARGIN_LOW = 8;
// A seed must lie strictly between SEED_MARGIN_LOW and these bounds, so a seed at x 1016 or at y 8
// is skipped.
constexpr int SEED_MARGIN_HIGH_X = 1016;
constexpr int SEED_MARGIN_HIGH_Y = 760;

enum class LineClass { None, Water, Dashed, Red, Interstate, UsState, Grey, DarkBlue, Black };

template <std::size_t N>
bool isOneOf(int code, const std::array<int, N>& codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool beginsWith(std::string_view name, char letter) { return !name.empty() && name.front() == letter; }

// The tests run in order and the first match wins. A route name beginning with 'I' on either
// attribute comes before every code list, so a grey-coded road with such a name draws as
// Interstate. Only the first name's 'U' or 'S' marks a US/state road.
LineClass classify(HundredKLayer layer, const mapdata::DexRecord& record, const mapdata::RouteNameTable& routeNames,
                   int routeColumn) {
  if (layer == LayerHy || layer == LayerWa) return LineClass::Water;
  const int code = record.code;
  if (code >= CODE_DASHED_FIRST && code <= CODE_DASHED_LAST) return LineClass::Dashed;
  if (code == CODE_RED_LINE) return LineClass::Red;
  const std::string_view name1 = routeNameOf(routeNames, record.attribute1, routeColumn);
  const std::string_view name2 = routeNameOf(routeNames, record.attribute2, routeColumn);
  if (beginsWith(name1, 'I') || beginsWith(name2, 'I')) return LineClass::Interstate;
  if (isOneOf(code, usStateRoadCodes) || beginsWith(name1, 'U') || beginsWith(name1, 'S')) return LineClass::UsState;
  if (isOneOf(code, greyRoadCodes)) return LineClass::Grey;
  if (isOneOf(code, darkBlueRoadCodes)) return LineClass::DarkBlue;
  if (isOneOf(code, blackRoadCodes)) return LineClass::Black;
  return LineClass::None;
}

// Draws the pieces of one line record with the symbol of its class.
struct PieceDrawer {
  platform::Surface& surface;
  HundredKTables& tables;
  const mapdata::DexRecord& record;
  LineClass lineClass;
  int resolutionIndex;
  bool usRoute;  // a US/state road whose first route name begins with "U"
  // Scratch in the workspace that pieces are copied into; it must hold as many points as the
  // longest piece.
  PathPoints& points;

  static void sink(void* self, std::span<const Pel> piece) { static_cast<PieceDrawer*>(self)->draw(piece); }

  // Views only the prefix just copied, so points left from a longer earlier piece are not drawn.
  std::span<const platform::Point> toPoints(std::span<const Pel> piece) {
    for (std::size_t i = 0; i < piece.size(); ++i) points[i] = {piece[i].x, piece[i].y};
    return {points.data(), piece.size()};
  }

  // A move to the first point and a polyline through all of them, the first given again.
  void cosmetic(std::span<const platform::Point> line) {
    surface.move(line.front());
    surface.polyLine(line);
    // Width and line type go back to their defaults after each cosmetic line, so a dashed or thick
    // class does not carry into the next record; the colour is left as it was set.
    surface.setLineWidth(platform::LINEWIDTH_NORMAL);
    surface.setLineType(platform::LINETYPE_DEFAULT);
  }

  void stroked(std::span<const platform::Point> line) {
    surface.beginPath();
    surface.move(line.front());
    surface.polyLine(line);
    surface.endPath();
    surface.strokePath();
  }

  // Dark-blue and black roads are thick only at resolution index 5.
  int classWidth() const {
    return resolutionIndex == 5 ? platform::LINEWIDTH_THICK : platform::LINEWIDTH_NORMAL;
  }

  void draw(std::span<const Pel> piece) {
    const std::span<const platform::Point> line = toPoints(piece);
    switch (lineClass) {
      case LineClass::None:
        return;
      case LineClass::Water:
        cosmetic(line);
        return;
      case LineClass::Dashed:
        surface.setColor(platform::CLR_BLACK);
        surface.setLineType(platform::LINETYPE_SHORTDASH);
        cosmetic(line);
        return;
      case LineClass::Red:
        surface.setColor(platform::CLR_RED);
        cosmetic(line);
        return;
      // An interstate is two lines over the same points: a wide dark-red round-capped stroke, then
      // a thick dark-blue cosmetic line.
      case LineClass::Interstate:
        surface.setColor(platform::CLR_DARKRED);
        surface.setLineWidthGeom(INTERSTATE_WIDTH);
        surface.setLineEnd(platform::LINEEND_ROUND);
        surface.setLineJoin(platform::LINEJOIN_ROUND);
        stroked(line);
        registerRouteLabel(tables, piece, record.attribute1, resolutionIndex);
        surface.setColor(platform::CLR_DARKBLUE);
        surface.setLineWidth(platform::LINEWIDTH_THICK);
        cosmetic(line);
        return;
      case LineClass::UsState:
        surface.setColor(usRoute ? platform::CLR_RED : platform::CLR_DARKBLUE);
        registerRouteLabel(tables, piece, record.attribute1, resolutionIndex);
        surface.setLineWidthGeom(ROAD_WIDTH);
        stroked(line);
        return;
      case LineClass::Grey:
        surface.setColor(platform::CLR_DARKGRAY);
        registerRouteLabel(tables, piece, record.attribute1, resolutionIndex);
        surface.setLineWidthGeom(ROAD_WIDTH);
        stroked(line);
        return;
      case LineClass::DarkBlue:
      case LineClass::Black:
        surface.setColor(lineClass == LineClass::DarkBlue ? platform::CLR_DARKBLUE : platform::CLR_BLACK);
        surface.setLineWidth(classWidth());
        registerRouteLabel(tables, piece, record.attribute1, resolutionIndex);
        cosmetic(line);
        return;
    }
  }
};

// A water-area seed: fills the area around it up to its blue outline, unless the seed already
// touches blue (the water there is drawn) or lies near the bitmap's edges.
void fillWaterSeed(platform::Surface& surface, Pel p, const mapdata::DexRecord& record) {
  // Any blue pel in the 3x3 block round the seed means the water is already painted, so no second
  // fill is started.
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (surface.queryPel({p.x + dx, p.y + dy}) == platform::CLR_BLUE) return;
    }
  }
  if (!(p.x > SEED_MARGIN_LOW && p.x < SEED_MARGIN_HIGH_X && p.y > SEED_MARGIN_LOW && p.y < SEED_MARGIN_HIGH_Y)) return;
  surface.move({p.x, p.y});
  // The fill spreads from the current position until it meets blue, and it runs only for a seed
  // with a non-zero sideA.
  if (record.sideA != 0) surface.floodFill(platform::FF_BOUNDARY, platform::CLR_BLUE);
}

}  // namespace

// The placement's own zone draws unturned, and its turn's zone draws turned from the turn's
// origin. Any other zone gives false, with frame left as a copy of the view.
bool placementFrame(const HundredKPlacement& placement, int zone, HundredKFrame& frame) {
  frame = placement.view;
  if (zone == placement.zone) {
    frame.turned = false;
    return true;
  }
  if (placement.turn && zone == placement.turn->zone) {
    frame.originX = placement.turn->originX;
    frame.turned = true;
    frame.turn = *placement.turn;
    return true;
  }
  return false;
}

// Example: originX 500000, scaleX 0.01 and x 510000 give 10000 × 0.01 = 100 pels; a turned frame
// then rotates the pel pair and converts it again.
Pel toHundredKPel(const HundredKFrame& frame, double x, double y) {
  Pel p{toPel((x - frame.originX) * frame.scaleX), toPel((y - frame.originY) * frame.scaleY)};
  if (frame.turned) {
    const ZoneTurn::Turned t = frame.turn.turn(p.x, p.y);
    p = {toPel(t.x), toPel(t.y)};
  }
  return p;
}

void clearRouteLabelGrid(HundredKTables& tables) {
  for (auto& column : tables.routeLabelGrid) {
    for (RouteLabelCell& cell : column) cell.used = 0;
  }
}

// A column or route number out of range gives an empty name instead of a read past the table. A
// name ends at its first NUL, or fills the whole cell when it has none.
std::string_view routeNameOf(const mapdata::RouteNameTable& table, std::int32_t routeNumber, int routeColumn) {
  if (routeColumn < 0 || routeColumn >= mapdata::ROUTE_NAME_COLUMNS || routeNumber < 0 ||
      routeNumber > mapdata::HIGHWAY_MAX) {
    return {};
  }
  const mapdata::RouteName& cell =
      table[static_cast<std::size_t>(routeNumber)][static_cast<std::size_t>(routeColumn)];
  std::size_t n = 0;
  while (n < cell.size() && cell[n] != '\0') ++n;
  return {cell.data(), n};
}

// HY also draws the water frame, so later fills stop at the map's edge; any layer not listed
// leaves the pen as it is.
void setLayerPen(platform::Surface& surface, HundredKLayer layer) {
  std::lock_guard lock(surface.mutex());
  switch (layer) {
    case LayerHy:
      setWaterPen(surface);
      drawWaterFrame(surface);
      break;
    case LayerWa:
      surface.setColor(platform::CLR_BLUE);
      break;
    case LayerRr:
    case LayerRd:
    case LayerMt:
      setSolidPen(surface, platform::CLR_BLACK);
      break;
  }
}

bool SheetOutline::contains(Pel p) const {
  if (!known) return true;
  // The corners go round clockwise (y up): a point inside is right of, or on, every edge.
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Pel a = corners[i], b = corners[(i + 1) % corners.size()];
    // The 64-bit products keep the cross product exact. Example for the edge (0,0)→(0,10): p (5,5)
    // gives 0·5 − 10·5 = −50, which is inside, while p (−5,5) gives +50, which is outside.
    const std::int64_t cross = std::int64_t{b.x - a.x} * (p.y - a.y) - std::int64_t{b.y - a.y} * (p.x - a.x);
    if (cross > 0) return false;
  }
  return true;
}

void registerRouteLabel(HundredKTables& tables, std::span<const Pel> piece, std::int32_t routeNumber,
                        int resolutionIndex) {
  // Clamping keeps minRouteLabelPoints within its bounds; a piece shorter than its level's minimum
  // carries no label.
  const int index = std::clamp(resolutionIndex, 0, 5);
  if (piece.empty() || static_cast<int>(piece.size()) < minRouteLabelPoints[static_cast<std::size_t>(index)] ||
      routeNumber == 0) {
    return;
  }
  // A label needs a name to show: a piece drawn where no route-name file belongs (outside the
  // road layer), or with a number no row holds, registers none.
  if (tables.routeColumn == NO_ROUTE_COLUMN || routeNumber < 0 || routeNumber > mapdata::HIGHWAY_MAX) return;

  const Pel f = piece.front();
  // The cell is the one holding the piece's first point, and the first piece to claim a cell keeps
  // it until the grid is cleared.
  const int cx = f.x / ROUTE_LABEL_CELL;
  const int cy = f.y / ROUTE_LABEL_CELL;
  if (cx < 0 || cx >= ROUTE_LABEL_COLUMNS || cy < 0 || cy >= ROUTE_LABEL_ROWS) return;
  RouteLabelCell& cell = tables.routeLabelGrid[static_cast<std::size_t>(cx)][static_cast<std::size_t>(cy)];
  if (cell.used != 0) return;
  // A piece drawn off its own sheet (data beyond the sheet's edge) names no road there.
  const SheetOutline& sheet = tables.sheet;
  if (!sheet.contains(f)) return;

  // Near the first point, towards the inside of the cell; where that box leaves the sheet, the
  // other side across, then the other side up or down, then both.
  const bool right = f.x - ROUTE_LABEL_CELL * cx <= 50;
  const bool up = f.y - ROUTE_LABEL_CELL * cy <= 50;
  const auto xOf = [&](bool r) { return r ? f.x + 8 : f.x - 50; };
  const auto yOf = [&](bool u) { return u ? f.y + 4 : f.y - 25; };
  const auto onSheet = [&](Pel start) {
    for (const Pel corner : {start, Pel{start.x + ROUTE_LABEL_BOX_WIDTH, start.y},
                             Pel{start.x, start.y + ROUTE_LABEL_BOX_HEIGHT},
                             Pel{start.x + ROUTE_LABEL_BOX_WIDTH, start.y + ROUTE_LABEL_BOX_HEIGHT}}) {
      if (!sheet.contains(corner)) return false;
    }
    return true;
  };
  const std::array<Pel, 4> choices = {Pel{xOf(right), yOf(up)}, Pel{xOf(!right), yOf(up)}, Pel{xOf(right), yOf(!up)},
                                      Pel{xOf(!right), yOf(!up)}};
  const auto chosen = std::find_if(choices.begin(), choices.end(), onSheet);
  // When no candidate box lies wholly on the sheet, the cell stays free, so a later piece may
  // label it.
  if (chosen == choices.end()) return;

  cell.used = 1;
  cell.x = chosen->x;
  cell.y = chosen->y;
  cell.routeNumber = routeNumber;
  cell.routeColumn = tables.routeColumn;
  ++tables.routeLabelCount;
}

void drawLiveMapFile(const MapDrawContext& context, HundredKLayer layer, const HundredKFrame& frame,
                     mapdata::DexLineReader& reader) {
  platform::Surface& surface = *context.surface;
  DrawingWorkspace& workspace = context.workspace;
  HundredKTables& tables = workspace.hundredK;
  const mapdata::RouteNameTable& routeNames = workspace.routeNames;
  const int routeColumn = tables.routeColumn;

  drawDexRecords(
      context, reader, workspace.hundredKClipper, [&frame](double x, double y) { return toHundredKPel(frame, x, y); },
      [&](const mapdata::DexRecord& record, Pel p) {
        // Water seeds are filled only in the WA layer, and every one is skipped in fast drawing.
        if (layer == LayerWa && !context.options.fastDraw) {
          std::lock_guard lock(surface.mutex());
          fillWaterSeed(surface, p, record);
        }
      },
      [&](const mapdata::DexRecord& record, const ClipLine& clipLine) {
        // An HY line with the hidden-water side code on either side and no attributes is not
        // drawn.
        const bool hiddenWater = layer == LayerHy &&
                                 (record.sideA == SIDE_CODE_HIDDEN_WATER || record.sideB == SIDE_CODE_HIDDEN_WATER) &&
                                 record.attribute1 == 0 && record.attribute2 == 0;
        const LineClass lineClass = hiddenWater ? LineClass::None : classify(layer, record, routeNames, routeColumn);
        if (lineClass == LineClass::None) return;
        // The lock covers the clipping and drawing of the whole record, so no other holder of the
        // surface mutex draws between its pieces.
        std::lock_guard lock(surface.mutex());
        PieceDrawer drawer{surface,
                           tables,
                           record,
                           lineClass,
                           context.view.resolutionIndex,
                           beginsWith(routeNameOf(routeNames, record.attribute1, routeColumn), 'U'),
                           workspace.pathPoints};
        clipLine(PieceDrawer::sink, &drawer);
      });
}

}  // namespace mapdraw
