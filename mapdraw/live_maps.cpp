/*
 * Runs the map pass of a 100K drawing. For each of the five layers in order, it chooses from that
 * layer's catalogue the maps whose rectangles meet the view's geographic box, then opens and draws
 * each one in the frame of its zone, and finally draws the labels. The water layer comes first and
 * fixes the placement: it sets waterChosen, and when one of its maps lies in another zone,
 * matchEdges finds the map that shares its edge and the turn that fits that zone to the view. WA
 * reuses the water maps under renamed paths. RD loads a route-name column for each group of maps,
 * clears the route-label grid and lists the place-name files. The shared tables live in the
 * drawing workspace and are reset at the start of the pass.
 */
#include "mapdraw/live_maps.h"

#include <algorithm>
#include <cmath>

#include "geodesy/utm.h"
#include "mapdraw/map_coverage.h"
#include "mapdraw/workspace.h"

namespace mapdraw {

namespace {

// Position of the path's dot, or -1.
int dotOf(const MapPath& path) {
  // The last dot before the first NUL, so a dot in a directory is passed over when the file name
  // has one; e.g. "a.b/c.d" gives 5.
  int dot = -1;
  for (int i = 0; i < static_cast<int>(path.size()) && path[static_cast<std::size_t>(i)] != '\0'; ++i) {
    if (path[static_cast<std::size_t>(i)] == '.') dot = i;
  }
  return dot;
}

// Writes two characters starting `back` places before the dot.
bool replaceBeforeDot(MapPath& path, int back, std::string_view two) {
  const int dot = dotOf(path);
  if (dot < back) return false;
  path[static_cast<std::size_t>(dot - back)] = two[0];
  path[static_cast<std::size_t>(dot - back + 1)] = two[1];
  return true;
}

template <std::size_t N>
MapPath toMapPath(const std::array<char, N>& text) {
  // Copies at most size - 1 characters into a zeroed array, so the result always ends in NUL.
  MapPath path{};
  for (std::size_t i = 0; i + 1 < path.size() && i < N && text[i] != '\0'; ++i) path[i] = text[i];
  return path;
}

// Strict on every side, and reads three corners only: latitude between SW and NW, longitude
// between SW and SE; the NE corner is not read.
bool insideMap(double latitude, double longitude, const mapdata::CatalogueRecord& map) {
  return map.sw.latitude < latitude && latitude < map.nw.latitude && map.sw.longitude < longitude &&
         longitude < map.se.longitude;
}

bool insideView(const mapdata::GeoCorner& corner, const ViewCorners& view) {
  return view.lat1 < corner.latitude && corner.latitude < view.lat2 && view.lon1 < corner.longitude &&
         corner.longitude < view.lon2;
}

// The map's rectangle, as insideMap reads it, and the view's share an inside.
bool overlapsView(const mapdata::CatalogueRecord& map, const ViewCorners& view) {
  return map.sw.latitude < view.lat2 && view.lat1 < map.nw.latitude && map.sw.longitude < view.lon2 &&
         view.lon1 < map.se.longitude;
}

LiveMap liveMapOf(const mapdata::CatalogueRecord& record) {
  LiveMap map;
  map.path = toMapPath(record.path);
  map.zone = record.zone;
  map.sw = record.sw;
  map.nw = record.nw;
  map.ne = record.ne;
  map.se = record.se;
  return map;
}

// Water records also carry UTM corners, which matchEdges reads.
LiveMap liveMapOf(const mapdata::WaterCatalogueRecord& record) {
  LiveMap map = liveMapOf(static_cast<const mapdata::CatalogueRecord&>(record));
  map.swUtm = record.swUtm;
  map.nwUtm = record.nwUtm;
  map.neUtm = record.neUtm;
  map.seUtm = record.seUtm;
  return map;
}

// Records are taken in catalogue order. Once MAX_LIVE_MAPS are held, each further match warns
// again and is dropped; the title tells whether a view corner or the overlap found it, and for an
// overlap whether it was a water map.
template <typename Record>
void chooseFrom(DrawingService& s, std::span<const Record> catalogue, HundredKLayer layer, const ViewCorners& view,
                LiveMapTable& table) {
  for (const Record& record : catalogue) {
    const LiveMapFound found = liveMapTest(view, record);
    if (found == LiveMapFound::No) continue;
    if (table.count >= MAX_LIVE_MAPS) {
      const std::string_view title = found == LiveMapFound::ByViewCorner ? LIVE_MAPS_FULL_BY_VIEW_CORNER_TITLE
                                     : layer == LayerHy                 ? LIVE_MAPS_FULL_BY_MAP_CORNER_WATER_TITLE
                                                                        : LIVE_MAPS_FULL_BY_MAP_CORNER_TITLE;
      warnDrawing(s, LIVE_MAPS_FULL_TEXT, title);
      continue;
    }
    table.maps[static_cast<std::size_t>(table.count++)] = liveMapOf(record);
  }
}

template <typename Record, std::size_t N>
std::span<const Record> loaded(const std::array<Record, N>& records, int count) {
  return {records.data(), static_cast<std::size_t>(std::clamp(count, 0, static_cast<int>(N)))};
}

double edgeLength2(double x, double y) { return x * x + y * y; }

// The turn between map j's edge u and map i's edge v, from the law of cosines. A cosine that
// rounding pushed past 1, or that a degenerate edge of the catalogue leaves undefined, is held
// to a turn that exists.
void setRotation(const mapdata::UtmCorner& uFrom, const mapdata::UtmCorner& uTo, const mapdata::UtmCorner& vFrom,
                 const mapdata::UtmCorner& vTo, double sinSign, ZoneTurn& t) {
  const double ux = uTo.easting - uFrom.easting, uy = uTo.northing - uFrom.northing;
  const double vx = vTo.easting - vFrom.easting, vy = vTo.northing - vFrom.northing;
  const double uu = edgeLength2(ux, uy), vv = edgeLength2(vx, vy), dd = edgeLength2(ux - vx, uy - vy);
  // |u - v|^2 = |u|^2 + |v|^2 - 2|u||v|cos gives the cosine. E.g. u = (0, 1000), v = (10, 1000):
  // uu = 1000000, vv = 1000100, dd = 100, so c = 2000000 / 2000100, about 0.99995. A zero-length
  // edge divides by zero and c falls back to 1, which means no turn.
  double c = (uu + vv - dd) / (2.0 * std::sqrt(uu) * std::sqrt(vv));
  if (!std::isfinite(c)) c = 1.0;
  c = std::clamp(c, -1.0, 1.0);
  t.rotationCos = c;
  // The cosine fixes only the size of the angle; sinSign gives its direction, +1 for an east
  // neighbour and -1 for a west one.
  t.rotationSin = sinSign * std::sqrt(1.0 - c * c);
}

// Exact equality: two corners match only when the catalogue gives them identical values.
bool sameCorner(const mapdata::GeoCorner& a, const mapdata::GeoCorner& b) {
  return a.latitude == b.latitude && a.longitude == b.longitude;
}

// Consecutive road maps that share a base-name prefix give one file, with the zone of the first;
// only neighbours are compared, so a prefix that comes back after another gives a second entry.
void buildPlaceNameFiles(const LiveMapTable& roads, PlaceNameFileList& files) {
  files.count = 0;
  for (int i = 0; i < roads.count; ++i) {
    const LiveMap& map = roads.maps[static_cast<std::size_t>(i)];
    if (i > 0 && baseNamePrefix(map.path) == baseNamePrefix(roads.maps[static_cast<std::size_t>(i - 1)].path)) continue;
    MapPath path = map.path;
    if (placeNamePath(path)) files.add(std::string_view(path.data()), map.zone);
  }
}

// The sheet of a map in pels of its frame, from the catalogue's corners; not known when a corner
// has no position in the map's zone.
SheetOutline sheetOutlineOf(const LiveMap& map, const HundredKFrame& frame) {
  SheetOutline sheet;
  const mapdata::GeoCorner* corners[] = {&map.sw, &map.nw, &map.ne, &map.se};
  for (std::size_t i = 0; i < sheet.corners.size(); ++i) {
    const geodesy::UtmResult utm = geodesy::utmFromGeographic(corners[i]->latitude, corners[i]->longitude);
    const auto entry = std::find_if(utm.entry.begin(), utm.entry.end(),
                                    [&](const geodesy::UtmPosition& e) { return e.zone == map.zone; });
    // A single corner without an entry in the map's zone leaves the whole outline unknown, which
    // holds everything.
    if (entry == utm.entry.end()) return {};
    // Metres times 100 give the centimetres toHundredKPel takes; the frame's turn, if it has one,
    // applies too.
    sheet.corners[i] = toHundredKPel(frame, 100.0 * entry->easting, 100.0 * entry->northing);
  }
  sheet.known = true;
  return sheet;
}

}  // namespace

// Reads up to the first NUL; toMapPath leaves one in every path it builds.
std::string_view LiveMap::pathText() const { return {path.data(), std::string_view(path.data()).size()}; }

// Origins and extents are in centimetres, divided by 100 into the metres geographicFromUtm takes,
// northing first. Only the SW and NE corners are converted, and the box between them stands for
// the view.
ViewCorners viewCornersOf(double originX, double originY, double extentX, double extentY, int zone) {
  const geodesy::GeographicPosition sw = geodesy::geographicFromUtm(originY / 100.0, originX / 100.0, zone);
  const geodesy::GeographicPosition ne =
      geodesy::geographicFromUtm((originY + extentY) / 100.0, (originX + extentX) / 100.0, zone);
  return {sw.latitude, sw.longitude, ne.latitude, ne.longitude};
}

// Three tests: a view corner inside the map, so the view lies in it or reaches into it; a map
// corner inside the view; otherwise the two rectangles overlapping with no corner in the other, as
// a cross does. Edges count as outside in all three.
LiveMapFound liveMapTest(const ViewCorners& view, const mapdata::CatalogueRecord& map) {
  const mapdata::GeoCorner viewCorners[4] = {
      {view.lat1, view.lon1}, {view.lat1, view.lon2}, {view.lat2, view.lon2}, {view.lat2, view.lon1}};
  for (const mapdata::GeoCorner& corner : viewCorners) {
    if (insideMap(corner.latitude, corner.longitude, map)) return LiveMapFound::ByViewCorner;
  }
  for (const mapdata::GeoCorner* corner : {&map.sw, &map.nw, &map.ne, &map.se}) {
    if (insideView(*corner, view)) return LiveMapFound::ByOverlap;
  }
  return overlapsView(map, view) ? LiveMapFound::ByOverlap : LiveMapFound::No;
}

void chooseLiveMaps(DrawingService& s, std::span<const mapdata::WaterCatalogueRecord> catalogue,
                    const ViewCorners& view, LiveMapTable& table) {
  chooseFrom(s, catalogue, LayerHy, view, table);
}

void chooseLiveMaps(DrawingService& s, std::span<const mapdata::CatalogueRecord> catalogue, HundredKLayer layer,
                    const ViewCorners& view, LiveMapTable& table) {
  chooseFrom(s, catalogue, layer, view, table);
}

// Only the first water map outside the view's zone is looked at, so only one neighbour zone can be
// matched, and t.zone is set even when no edge is found.
EdgeMatch matchEdges(const LiveMapTable& water, int utmZone, double zoneOriginX, double originY, double scaleX,
                     double scaleY, ZoneTurn& t) {
  const auto maps = std::span<const LiveMap>(water.maps.data(), static_cast<std::size_t>(water.count));
  const auto other = std::find_if(maps.begin(), maps.end(), [&](const LiveMap& m) { return m.zone != utmZone; });
  if (other == maps.end()) return EdgeMatch::NoNeighbour;
  const LiveMap& i = *other;
  t.zone = i.zone;

  if (i.zone > utmZone) {
    // The neighbour zone lies east: map i's west edge meets map j's east edge.
    const auto j = std::find_if(maps.begin(), maps.end(), [&](const LiveMap& m) { return sameCorner(m.se, i.sw); });
    if (j == maps.end()) return EdgeMatch::NoEdgeEast;
    // Shifts the neighbour's eastings so that i's SW corner lands where j's SE corner lies from
    // the view's origin: with zoneOriginX 500000, j's SE easting 700000 and i's SW easting 300000,
    // originX is 100000, and 300000 - 100000 = 200000 = 700000 - 500000.
    t.originX = zoneOriginX - j->seUtm.easting + i.swUtm.easting;
    setRotation(j->seUtm, j->neUtm, i.swUtm, i.nwUtm, 1.0, t);
    // The pivot is i's shared corner in view pels, and the turn is about that point.
    t.pivotX = (i.swUtm.easting - t.originX) * scaleX;
    t.pivotY = (i.swUtm.northing - originY) * scaleY;
    return EdgeMatch::Matched;
  }
  // The neighbour zone lies west: map i's east edge meets map j's west edge.
  const auto j = std::find_if(maps.begin(), maps.end(), [&](const LiveMap& m) { return sameCorner(m.sw, i.se); });
  if (j == maps.end()) return EdgeMatch::NoEdgeWest;
  t.originX = zoneOriginX - j->swUtm.easting + i.seUtm.easting;
  setRotation(j->swUtm, j->nwUtm, i.seUtm, i.neUtm, -1.0, t);
  t.pivotX = (i.seUtm.easting - t.originX) * scaleX;
  t.pivotY = (i.seUtm.northing - originY) * scaleY;
  return EdgeMatch::Matched;
}

// Only the first "HY" is renamed; a path without one is left as it was and false is returned.
bool waterAreaPath(MapPath& path) {
  for (std::size_t i = 0; i + 1 < path.size() && path[i + 1] != '\0'; ++i) {
    if (path[i] == 'H' && path[i + 1] == 'Y') {
      path[i] = 'W';
      path[i + 1] = 'A';
      return true;
    }
  }
  return false;
}

// These two characters lie outside baseNamePrefix, so a route file keeps its map's prefix.
bool routeNamePath(MapPath& path) { return replaceBeforeDot(path, 2, "DM"); }

bool placeNamePath(MapPath& path) {
  const int dot = dotOf(path);
  // Checked before any write, so a path too short for the first replacement is left whole. E.g.
  // with the dot at 12, "MS" goes at 7 and 8 and "XX" at 10 and 11.
  if (dot < 5) return false;
  return replaceBeforeDot(path, 5, "MS") && replaceBeforeDot(path, 2, "XX");
}

// Up to six characters ending two before the dot: dot 12 gives indices 4 to 9 and dot 3 gives
// index 0 alone; a path without a dot gives an empty prefix, as does a dot at 0 to 2.
std::string_view baseNamePrefix(const MapPath& path) {
  const int dot = dotOf(path);
  if (dot < 0) return {};
  const int start = std::max(0, dot - 8);
  const int end = std::max(start, dot - 2);
  return {path.data() + start, static_cast<std::size_t>(end - start)};
}

// The characters before each cell's first NUL become spaces, while the NUL and what follows stay,
// so a cell keeps its length but none of its text.
void blankRouteNameTable(mapdata::RouteNameTable& table) {
  for (auto& row : table) {
    for (mapdata::RouteName& cell : row) {
      for (char& c : cell) {
        if (c == '\0') break;
        c = ' ';
      }
    }
  }
}

// A fresh placement: water not chosen, no neighbour zone and no turn.
HundredKPlacement viewPlacement(const MapView& view) {
  HundredKPlacement placement;
  placement.zone = view.utmZone;
  placement.view.originX = view.originX;
  placement.view.originY = view.originY;
  placement.view.scaleX = view.scaleX;
  placement.view.scaleY = view.scaleY;
  return placement;
}

void drawLiveMaps(const MapDrawContext& context, HundredKPlacement& placement) {
  DrawingWorkspace& workspace = context.workspace;
  HundredKTables& tables = workspace.hundredK;
  LiveMapPass& pass = workspace.liveMaps;
  platform::Surface& surface = *context.surface;
  const mapdata::MapCatalogue& catalogue = context.catalogue;
  mapdata::DexLineReader& reader = drawingReader(context.service, workspace.hundredKReader);

  // Reset first, so nothing from an earlier drawing survives; the fields then fill as the layers
  // run.
  placement = viewPlacement(context.view);

  blankRouteNameTable(workspace.routeNames);
  tables.routeLabelCount = 0;
  pass.placeNameFiles.count = 0;
  pass.water.count = 0;
  pass.view = viewCornersOf(placement.view.originX, placement.view.originY, context.view.extentX,
                            context.view.extentY, placement.zone);

  for (int l = 0; l < HUNDRED_K_LAYERS; ++l) {
    const auto layer = static_cast<HundredKLayer>(l);
    // A stop request is honoured between layers as well as between records.
    checkStopRequest(context.service);
    LiveMapTable& live = pass.live;
    live.count = 0;
    // Each layer starts with no route column; the road layer's first map raises it to 0.
    tables.routeColumn = NO_ROUTE_COLUMN;

    switch (layer) {
      case LayerHy: {
        chooseLiveMaps(context.service, loaded(catalogue.waterCatalogue, catalogue.catalogueCount[mapdata::CatalogueHy]), pass.view,
                       live);
        // Set before the match and the checks below, so it stays set whichever of them fails.
        placement.waterChosen = true;
        const HundredKFrame& view = placement.view;
        ZoneTurn t;
        const EdgeMatch match =
            matchEdges(live, placement.zone, view.originX, view.originY, view.scaleX, view.scaleY, t);
        // The neighbour zone is recorded even when no edge matched, before either failure check.
        if (match != EdgeMatch::NoNeighbour) placement.neighbourZone = t.zone;
        if (match == EdgeMatch::NoEdgeEast) failDrawing(context.service, NO_EDGE_MAP_TEXT, NO_EDGE_MAP_EAST_TITLE);
        if (match == EdgeMatch::NoEdgeWest) failDrawing(context.service, NO_EDGE_MAP_TEXT, NO_EDGE_MAP_WEST_TITLE);
        if (match == EdgeMatch::Matched) placement.turn = t;
        // The same test as hundredKMapsIn: no water map under the view, no map of this area.
        if (live.count == 0) failDrawing(context.service, NO_DETAILED_MAP_TEXT, NO_DETAILED_MAP_TITLE);
        // Saved for WA, which draws the areas of these same maps.
        pass.water = live;
        break;
      }
      case LayerWa:
        live = pass.water;
        // Each path's first "HY" is turned to "WA".
        for (int i = 0; i < live.count; ++i) waterAreaPath(live.maps[static_cast<std::size_t>(i)].path);
        break;
      case LayerRr:
        chooseLiveMaps(context.service, loaded(catalogue.railroadCatalogue, catalogue.catalogueCount[mapdata::CatalogueRr]), layer,
                       pass.view, live);
        break;
      case LayerRd:
        chooseLiveMaps(context.service, loaded(catalogue.highwayCatalogue, catalogue.catalogueCount[mapdata::CatalogueRd]), layer,
                       pass.view, live);
        // Road maps reset the route-label grid and decide the place-name files; the labels read
        // both after MT is drawn.
        clearRouteLabelGrid(tables);
        buildPlaceNameFiles(live, pass.placeNameFiles);
        break;
      case LayerMt:
        chooseLiveMaps(context.service, loaded(catalogue.mtCatalogue, catalogue.catalogueCount[mapdata::CatalogueMt]), layer,
                       pass.view, live);
        break;
    }
    setLayerPen(surface, layer);

    MapPath lastRouteFile{};
    for (int i = 0; i < live.count; ++i) {
      const LiveMap& map = live.maps[static_cast<std::size_t>(i)];
      // A new route-name file is loaded for the first road map and whenever a map's base-name
      // prefix differs from that of the last file loaded. Each file gets the next column, which
      // the route labels registered from its maps keep.
      if (layer == LayerRd &&
          (tables.routeColumn == NO_ROUTE_COLUMN || baseNamePrefix(map.path) != baseNamePrefix(lastRouteFile))) {
        MapPath routeFile = map.path;
        // A path with no room for the suffix names no file: the open fails with its message.
        if (!routeNamePath(routeFile)) routeFile.fill('\0');
        ++tables.routeColumn;
        mapdata::loadRouteNames(std::string_view(routeFile.data()), tables.routeColumn, workspace.routeNames,
                                drawingWarningReport(context.service));
        lastRouteFile = routeFile;
      }
      // Opened before the zone check, and closed again when the map is passed over.
      reader.open(map.pathText());
      // Maps of a zone that the pass cannot place are passed over: their pels would come from a
      // transform that this drawing did not compute.
      HundredKFrame frame;
      if (!placementFrame(placement, map.zone, frame)) {
        reader.close();
        continue;
      }
      // Only road maps get a sheet, built from their catalogue corners in the map's frame; other
      // layers get an unknown one.
      tables.sheet = layer == LayerRd ? sheetOutlineOf(map, frame) : SheetOutline{};
      drawLiveMapFile(context, layer, frame, reader);
    }
  }

  // Labels come after all five layers, with the place-name files listed during RD and the
  // placement fixed during HY.
  drawHundredKLabels(context, pass.placeNameFiles, placement);
}

}  // namespace mapdraw
