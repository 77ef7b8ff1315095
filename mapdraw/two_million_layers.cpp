#include "mapdraw/two_million_layers.h"

#include <mutex>
#include <string>

#include "mapdata/dex_reader.h"
#include "mapdraw/map_coverage.h"
#include "mapdraw/workspace.h"

namespace mapdraw {

namespace {

struct OverlayGroup {
  std::string_view tail;
};
// Drawn in this order, each group for every area before the next group starts.
constexpr std::array<OverlayGroup, 4> overlayGroups = {{{"BDLE01.DEX"}, {"HYLE01.DEX"}, {"TRLE01.DEX"}, {"MSLE01.DEX"}}};
constexpr std::string_view ROUTE_NAME_FILE_TAIL = "TRARDM.DEX";
constexpr std::string_view FILE_NAME_PLACEHOLDER = "xxxxxxxx.xxx";

constexpr std::string_view OVERLAY_TYPE_UNKNOWN_TEXT = "Unable to determine overlay type; processing terminated.";
constexpr std::string_view OVERLAY_TYPE_UNKNOWN_TITLE = "Digital Line Graphs 27";

// Side codes: 2 keeps a line off the overview; at index 0 only boundaries with a 3 are drawn.
constexpr int SIDE_CODE_HIDDEN = 2;
constexpr int SIDE_CODE_STATE_BOUNDARY = 3;
// Interstate bands are stroked this many pels wide.
constexpr int INTERSTATE_BAND_WIDTH = 4;
// Pieces need this many points to carry a route label.
constexpr int ROUTE_ANCHOR_MIN_POINTS = 5;
constexpr int INTERSTATE_ANCHOR_OFFSET = 8;
constexpr int ROAD_ANCHOR_OFFSET = 7;

int overlayTypeOf(std::string_view letters) {
  if (letters == "BD") return OverlayBoundaries;
  if (letters == "HY") return OverlayHydrography;
  if (letters == "MS") return OverlayMisc;
  if (letters == "TR") return OverlayTransportation;
  return 0;
}

// The two letters after the area code in the file name part of a path.
std::string_view overlayLetters(std::string_view path) {
  const std::size_t slash = path.find_last_of('\\');
  const std::size_t start = (slash == std::string_view::npos ? 0 : slash + 1) + 2;
  return start + 2 <= path.size() ? path.substr(start, 2) : std::string_view{};
}

void setOverlayAttributes(platform::Surface& surface, int type) {
  switch (type) {
    case OverlayBoundaries:
      setSolidPen(surface, platform::CLR_WHITE);
      surface.setLineWidth(platform::LINEWIDTH_THICK);
      break;
    case OverlayHydrography:
      setWaterPen(surface);
      break;
    case OverlayMisc:
      setSolidPen(surface, platform::CLR_DARKRED);
      surface.setMarker(platform::MARKER_SOLIDDIAMOND);
      break;
    case OverlayTransportation:
      setSolidPen(surface, platform::CLR_BLACK);
      break;
  }
}

// The frame again in the width it was first drawn with; the attributes the layers go on with are
// left as they were.
void redrawFrame(platform::Surface& surface, std::int32_t frameWidth) {
  std::lock_guard lock(surface.mutex());
  const platform::SurfaceState before = surface.state();
  surface.setLineWidth(frameWidth);
  drawWaterFrame(surface);
  surface.setLineWidth(before.lineWidth);
  surface.setColor(before.color);
}

// Water bodies are filled only on the main map above index 0, and not with Fast Draw.
bool fillsWater(const MapDrawContext& context) {
  return context.view.resolutionIndex != 0 && !context.options.fastDraw && !context.mapWindowOverview;
}

// Draws the pieces of one line record of one area's file.
struct PieceDrawer {
  const MapDrawContext& context;
  platform::Surface& surface;
  TwoMillionPass& pass;
  int area;
  int type;
  const mapdata::DexRecord& record;
  const mapdata::RouteNameTable& routeNames;
  PathPoints& pathPoints;

  static void sink(void* self, std::span<const Pel> piece) { static_cast<PieceDrawer*>(self)->draw(piece); }

  // Sets the transportation style of the piece; false when the piece is not drawn.
  bool transportStyle(std::span<const Pel> piece) {
    const int code = record.code;
    const int index = context.view.resolutionIndex;
    const bool overview = context.mapWindowOverview;
    const int m = static_cast<int>(piece.size());
    const Pel mid = piece[piece.size() / 2];

    if (index != 0 && code >= CODE_RAILROAD_FIRST && code <= CODE_RAILROAD_LAST) {
      surface.setColor(platform::CLR_BLACK);
      surface.setLineType(platform::LINETYPE_SHORTDASH);
      return true;
    }
    if (index != 0 && code >= CODE_OTHER_TRANSPORT_FIRST) {
      surface.setColor(platform::CLR_RED);
      return true;
    }
    if (isInterstate(routeNames, record.attribute1, area) || isInterstate(routeNames, record.attribute2, area)) {
      if (overview) {
        surface.setColor(platform::CLR_RED);
        surface.setLineWidth(platform::LINEWIDTH_NORMAL);
        return true;
      }
      surface.setColor(platform::CLR_DARKBLUE);
      surface.setLineWidthGeom(INTERSTATE_BAND_WIDTH);
      surface.setLineEnd(platform::LINEEND_ROUND);
      surface.setLineJoin(platform::LINEJOIN_ROUND);
      drawBand(piece);
      surface.setColor(platform::CLR_RED);
      surface.setLineWidth(platform::LINEWIDTH_THICK);
      if (m >= ROUTE_ANCHOR_MIN_POINTS) {
        pass.routeAnchors.add(
            {area, mid.x + INTERSTATE_ANCHOR_OFFSET, mid.y + INTERSTATE_ANCHOR_OFFSET, record.attribute1});
      }
      return true;
    }
    if (index == 0 && !overview) return false;
    if (code == CODE_PRINCIPAL_ROAD || code == CODE_PRINCIPAL_ROAD_2) {
      surface.setColor(platform::CLR_RED);
      if (overview) {
        surface.setLineWidth(platform::LINEWIDTH_NORMAL);
      } else {
        surface.setLineWidth(platform::LINEWIDTH_THICK);
        if (m >= ROUTE_ANCHOR_MIN_POINTS) {
          pass.routeAnchors.add({area, mid.x + ROAD_ANCHOR_OFFSET, mid.y + ROAD_ANCHOR_OFFSET, record.attribute1});
        }
      }
      return true;
    }
    if (code == CODE_SECONDARY_ROAD) {
      surface.setColor(overview ? platform::CLR_RED : platform::CLR_DARKBLUE);
      surface.setLineWidth(platform::LINEWIDTH_NORMAL);
      return true;
    }
    return false;
  }

  // The interstate's casing: every point of the piece, stroked with the geometric width.
  void drawBand(std::span<const Pel> piece) {
    for (std::size_t i = 0; i < piece.size(); ++i) pathPoints[i] = {piece[i].x, piece[i].y};
    surface.beginPath();
    surface.move(pathPoints[0]);
    surface.polyLine(std::span<const platform::Point>(pathPoints.data(), piece.size()));
    surface.endPath();
    surface.strokePath();
  }

  void draw(std::span<const Pel> piece) {
    if (type == OverlayBoundaries) pass.visible[area] = true;
    if (type == OverlayTransportation && !transportStyle(piece)) return;
    // Crossings found on an edge line beyond a corner lie outside the rectangle: passed over.
    surface.move({piece[0].x, piece[0].y});
    for (const Pel& p : piece) {
      if (drawClipRect.contains(p)) surface.line({p.x, p.y});
    }
    surface.setLineWidth(platform::LINEWIDTH_NORMAL);
    surface.setLineType(platform::LINETYPE_DEFAULT);
  }
};

// A water-body seed: fills the lake around it up to its blue shore, unless the seed already
// touches blue or lies near the bitmap's edge.
void fillWater(platform::Surface& surface, Pel p, const mapdata::DexRecord& record) {
  std::lock_guard lock(surface.mutex());
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (surface.queryPel({p.x + dx, p.y + dy}) == platform::CLR_BLUE) return;
    }
  }
  if (!(p.x > 8 && p.x < 1016 && p.y > 8 && p.y < 760)) return;
  surface.move({p.x, p.y});
  if (record.sideA != 0) surface.floodFill(platform::FF_BOUNDARY, platform::CLR_BLUE);
}

void drawLineFile(const MapDrawContext& context, const std::string& path, int area, int type) {
  platform::Surface& surface = *context.surface;
  DrawingWorkspace& workspace = context.workspace;
  TwoMillionPass& pass = workspace.twoMillion;
  const mapdata::RouteNameTable& routeNames = workspace.routeNames;
  mapdata::DexLineReader& reader = drawingReader(context.service, workspace.twoMillionReader);
  const int index = context.view.resolutionIndex;

  reader.open(path);
  drawDexRecords(
      context, reader, workspace.twoMillionClipper, [&context](double x, double y) { return toTwoMillionPel(context, x, y); },
      [&](const mapdata::DexRecord& record, Pel p) {
        if (type == OverlayHydrography && fillsWater(context)) {
          fillWater(surface, p, record);
        } else if (type == OverlayMisc && p.x > 6 && p.x < 1018 && p.y > 6 && p.y < 762) {
          surface.move({p.x, p.y});
          if (record.sideA == CODE_TOWN_POINT) pass.townAnchors.add({area, p.x, p.y, record.sideB});
        }
      },
      [&](const mapdata::DexRecord& record, const ClipLine& clipLine) {
        const bool hidden = record.sideA == SIDE_CODE_HIDDEN || record.sideB == SIDE_CODE_HIDDEN;
        const bool skipBoundary = index == 0 && type == OverlayBoundaries &&
                                  record.sideA != SIDE_CODE_STATE_BOUNDARY && record.sideB != SIDE_CODE_STATE_BOUNDARY;
        const bool skipRoad = index == 0 && type == OverlayTransportation && !context.mapWindowOverview &&
                              !isInterstate(routeNames, record.attribute1, area) &&
                              !isInterstate(routeNames, record.attribute2, area);
        if (hidden || skipBoundary || skipRoad) return;
        std::lock_guard lock(surface.mutex());
        PieceDrawer drawer{context, surface, pass, area, type, record, routeNames, workspace.pathPoints};
        clipLine(PieceDrawer::sink, &drawer);
      });
}

}  // namespace

std::string twoMillionFileName(const mapdata::PathBuffer& pathTemplate, std::string_view areaCode,
                               std::string_view tail) {
  std::string path(pathTemplate.data());
  const std::string name = std::string(areaCode) + std::string(tail);
  const std::size_t at = path.find(FILE_NAME_PLACEHOLDER);
  if (at != std::string::npos) return path.replace(at, FILE_NAME_PLACEHOLDER.size(), name);
  const std::size_t slash = path.find_last_of('\\');
  return path.substr(0, slash == std::string::npos ? 0 : slash + 1) + name;
}

bool isInterstate(const mapdata::RouteNameTable& routeNames, int routeNumber, int area) {
  if (routeNumber < 0 || routeNumber > mapdata::HIGHWAY_MAX || area < 0 || area >= mapdata::ROUTE_NAME_COLUMNS) {
    return false;
  }
  return routeNames[routeNumber][area][0] == 'I';
}

void drawTwoMillionLayers(const MapDrawContext& context) {
  TwoMillionPass& pass = context.workspace.twoMillion;
  pass.visible.fill(false);
  pass.townAnchors.count = 0;
  pass.routeAnchors.count = 0;
  platform::Surface& surface = *context.surface;
  // A drive without the overview's files, or a view beyond the states they cover, is said
  // plainly, once, rather than as a file that cannot be opened. Without the files the map
  // window's overview is left empty (in the colour the groups leave, for the centre's star), so
  // that the map under it is still drawn.
  const OverviewCoverage coverage =
      overviewCoverage(context.twoMillionPathTemplate, context.view, context.mapWindowOverview);
  if (context.mapWindowOverview && coverage == OverviewCoverage::FilesMissing) {
    setOverlayAttributes(surface, OverlayMisc);
    return;
  }
  if (!context.mapWindowOverview && coverage != OverviewCoverage::Maps) {
    failDrawing(context.service, NO_OVERVIEW_MAP_TEXT, NO_OVERVIEW_MAP_TITLE);
  }
  std::int32_t frameWidth = platform::LINEWIDTH_NORMAL;

  for (const OverlayGroup& group : overlayGroups) {
    for (int area = 0; area < TWO_MILLION_AREAS; ++area) {
      const std::string path = twoMillionFileName(context.twoMillionPathTemplate, twoMillionAreaCodes[area], group.tail);
      const int type = overlayTypeOf(overlayLetters(path));
      if (type == 0) failDrawing(context.service, OVERLAY_TYPE_UNKNOWN_TEXT, OVERLAY_TYPE_UNKNOWN_TITLE);

      // Set for every area, also those skipped below, so the colour after the last group is
      // dark red whatever was drawn.
      setOverlayAttributes(surface, type);
      if (type == OverlayTransportation) {
        mapdata::loadRouteNames(twoMillionFileName(context.twoMillionPathTemplate, twoMillionAreaCodes[area],
                                                   ROUTE_NAME_FILE_TAIL),
                                area, context.workspace.routeNames, drawingWarningReport(context.service));
      }
      if (type == OverlayHydrography && context.view.resolutionIndex == 0) continue;
      if (type != OverlayBoundaries && !pass.visible[area]) continue;
      if (context.mapWindowOverview && (type == OverlayHydrography || type == OverlayMisc)) continue;

      drawLineFile(context, path, area, type);
      if (type == OverlayBoundaries && area == 0) {
        frameWidth = surface.state().lineWidth;
        drawWaterFrame(surface);
      }
      // The later areas' boundaries are drawn in white over the frame, and a fill would run out
      // through such a crossing, round the frame and into the land: the frame is made whole
      // again, as it was drawn, before the first fill.
      if (type == OverlayBoundaries && area == TWO_MILLION_AREAS - 1 && fillsWater(context)) {
        redrawFrame(surface, frameWidth);
      }
    }
  }
}

}  // namespace mapdraw
