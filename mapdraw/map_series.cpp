/*
 * Holds the two map series as entries of function pointers, and the functions behind them, so that
 * callers dispatch on mapSeries(index) instead of on level numbers. Overview functions work in
 * micro-degrees with originX on the east edge, so pel x is counted back from the view's width;
 * 100K functions work in centimetres of UTM from the west edge. Only the 100K view carries a
 * neighbour zone: it is set when a view is made, cleared of its turn when the view moves, and
 * filled with the turn after drawHundredK runs the live-map pass. Edge tests and fix-centring turn
 * a fix into a NextView, which movedView then applies to the old view.
 */
#include "mapdraw/map_series.h"

#include <algorithm>
#include <array>

#include "mapdraw/live_maps.h"
#include "mapdraw/map_coverage.h"
#include "mapdraw/pel.h"
#include "mapdraw/two_million_labels.h"
#include "mapdraw/two_million_layers.h"
#include "mapdraw/view_geometry.h"
#include "mapdraw/workspace.h"
#include "model/fix.h"

namespace mapdraw {

namespace {

// The overview, in micro-degrees.

MapView overviewAround(int resolutionIndex, double centreLatitudeMicro, double centreLongitudeMicro, int widthPels,
                       int heightPels) {
  MapView v;
  v.resolutionIndex = resolutionIndex;
  v.widthPels = widthPels;
  v.heightPels = heightPels;
  // Only the height extent comes from the level; overviewView derives the width, scales and origin
  // from it and the pel size.
  v.extentY = levelExtent(resolutionIndex, heightPels);
  const OverviewView o = overviewView(v.extentY, widthPels, heightPels, centreLatitudeMicro, centreLongitudeMicro);
  v.originY = o.originY;
  v.aspect = o.aspect;
  v.extentX = o.extentX;
  v.originX = o.originX;
  v.scaleY = o.scaleY;
  v.scaleX = o.scaleX;
  return v;
}

// The same level and scale at the next origin, for a new drawing (so without a surface).
MapView movedToOrigin(const MapView& view, const NextView& next) {
  MapView v = view;
  v.originX = next.originX;
  v.originY = next.originY;
  // The moved view is to be drawn afresh, so it must not keep the old drawing's surface.
  v.surface.reset();
  return v;
}

platform::Point overviewFixToPel(const MapView& v, const FixPosition& fix) {
  const double x = toMicroDegrees(fix.longitude);
  const double y = toMicroDegrees(fix.latitude);
  // (x - originX) is zero or negative inside the view, so the pel is counted back from the east
  // edge. For example, with 1024 pels and a fix 0.5 degree (500000 micro-degrees) west of the edge
  // at 200 pels per degree: 1024 - 100 = 924.
  return {toPel(v.widthPels + fromMicroDegrees((x - v.originX) * v.scaleX)),
          toPel(fromMicroDegrees((y - v.originY) * v.scaleY))};
}

geodesy::GeographicPosition overviewPelToPosition(const MapView& v, double x, double y) {
  // The inverse of overviewFixToPel: y goes up from the south edge and x goes back from the east
  // edge at widthPels.
  return {fromMicroDegrees(v.originY + toMicroDegrees(y) / v.scaleY),
          fromMicroDegrees(v.originX + toMicroDegrees(x - v.widthPels) / v.scaleX)};
}

bool overviewContainsFix(const MapView& v, const FixPosition& fix) {
  const double latMicro = toMicroDegrees(fix.latitude);
  const double lonMicro = toMicroDegrees(fix.longitude);
  // All four bounds are inclusive, and the west bound is originX - extentX.
  return lonMicro <= v.originX && lonMicro >= v.originX - v.extentX && latMicro >= v.originY &&
         latMicro <= v.originY + v.extentY;
}

NextView overviewOnFix(const MapView& v, const FixPosition& fix, int, int) {
  NextView next;
  // Centres the view on the fix: the south edge is half a height below it and the east edge half a
  // width east; the pel sizes are not needed because the extents already hold them.
  next.originY = toMicroDegrees(fix.latitude) - v.extentY / 2.0;
  next.originX = toMicroDegrees(fix.longitude) + v.extentX / 2.0;
  return next;
}

void drawOverview(const MapDrawContext& context, MapView& drawn) {
  // Label boxes are cleared before drawing so that keepLabelBoxes keeps only the boxes of this
  // drawing.
  context.workspace.labelBoxes.clear();
  drawTwoMillionLayers(context);
  drawTwoMillionLabels(context);
  keepLabelBoxes(context, drawn);
}

// The 100K maps, in centimetres of UTM.

MapView hundredKAround(int resolutionIndex, double centreLatitudeMicro, double centreLongitudeMicro, int widthPels,
                       int heightPels) {
  return hundredKViewAround(resolutionIndex,
                            geodesy::utmFromGeographic(fromMicroDegrees(centreLatitudeMicro), fromMicroDegrees(centreLongitudeMicro)),
                            widthPels, heightPels);
}

// Through UTM and back, so that the next level keeps the same centre.
std::optional<geodesy::GeographicPosition> hundredKKeptCentre(const MapView& v) {
  // UTM is held in centimetres here; dividing by 100 gives the metres that geographicFromUtm
  // takes. The result is empty when the conversion fails.
  return geodesy::geographicFromUtm(v.centreNorthingCm / 100, v.centreEastingCm / 100, v.utmZone);
}

MapView hundredKMoved(const MapView& view, const NextView& next) {
  MapView v = movedToOrigin(view, next);
  v.zoneOriginX = next.originX;
  v.zone = next.zone;
  v.utmZone = next.zone;
  // Resets the whole turn and keeps only the new neighbour zone, so no point of the neighbour zone
  // is placed until the new view is drawn.
  v.neighbour = ZoneTurn{};
  v.neighbour.zone = next.zone2;
  // The neighbour's fit belongs to the drawing of the old view.
  return v;
}

platform::Point hundredKFixToPel(const MapView& v, const FixPosition& fix) {
  const geodesy::UtmPosition& utm = fix.utm.entry[0];
  const double e = utm.easting * 100.0;
  const double n = utm.northing * 100.0;
  // A fix in the neighbour zone is placed from that zone's west edge and then turned onto the
  // view. A fix in zone 0, in the view's zone, or in any other zone uses the view's own origin.
  if (utm.zone != 0 && utm.zone != v.utmZone && utm.zone == v.neighbour.zone) {
    const ZoneTurn::Turned t =
        v.neighbour.turn(toPel((e - v.neighbour.originX) * v.scaleX), toPel((n - v.originY) * v.scaleY));
    return {toPel(t.x), toPel(t.y)};
  }
  return {toPel((e - v.originX) * v.scaleX), toPel((n - v.originY) * v.scaleY)};
}

geodesy::GeographicPosition hundredKPelToPosition(const MapView& v, double x, double y) {
  // The inverse works only in the view's own zone; a pel is never mapped back through the
  // neighbour's turn.
  const double easting = x / v.scaleX + v.originX;
  const double northing = y / v.scaleY + v.originY;
  return geodesy::geographicFromUtm(northing / 100.0, easting / 100.0, v.utmZone);
}

bool hundredKContainsFix(const MapView& v, const FixPosition& fix) {
  const geodesy::UtmPosition& utm = fix.utm.entry[0];
  const double e = utm.easting * 100.0;
  const double n = utm.northing * 100.0;
  // Only a fix in the view's own zone can be inside, so a fix in the neighbour zone never counts
  // as contained; the bounds are inclusive.
  return utm.zone == v.zone && e >= v.originX && e <= v.originX + v.extentX && n >= v.originY &&
         n <= v.originY + v.extentY;
}

NextView hundredKOnFix(const MapView& v, const FixPosition& fix, int widthPels, int heightPels) {
  const double h = v.extentY;
  NextView next;
  next.originY = fix.utm.entry[0].northing * 100.0 - h / 2.0;
  next.originX = fix.utm.entry[0].easting * 100.0 -
                 (static_cast<double>(widthPels) / static_cast<double>(heightPels)) * h / 2.0;
  next.zone = fix.utm.entry[0].zone;
  next.zone2 = fix.utm.entry[1].zone;
  return next;
}

void drawHundredK(const MapDrawContext& context, MapView& drawn) {
  HundredKPlacement placement;
  context.workspace.labelBoxes.clear();
  drawLiveMaps(context, placement);
  keepLabelBoxes(context, drawn);
  // What the edge matching of the water maps found: the neighbour zone whose maps were turned
  // onto the view, and the turn. Without a match no point of another zone has a place on the map.
  drawn.zoneOriginX = placement.view.originX;
  drawn.neighbour = placement.turn ? *placement.turn : ZoneTurn{};
}

bool overviewHasMaps(const mapdata::MapCatalogue& catalogue, const MapView& view) {
  return overviewMapsIn(catalogue.twoMillionPathTemplate, view);
}

// Overview covers indices 0 to 2 and has no keptCentre; 100K covers 3 to 5. mapSeries relies on
// the entries being in rising index order.
const std::array<MapSeries, 2> SERIES = {{
    {"2000K overview", 0, 2, true, false, false, overviewAround, nullptr, movedToOrigin, overviewFixToPel,
     overviewPelToPosition, overviewContainsFix, twoMillionEdgeTest, overviewOnFix, drawOverview, overviewHasMaps},
    {"100K maps", 3, 5, false, true, true, hundredKAround, hundredKKeptCentre, hundredKMoved, hundredKFixToPel,
     hundredKPelToPosition, hundredKContainsFix, hundredKEdgeTest, hundredKOnFix, drawHundredK, hundredKMapsIn},
}};

}  // namespace

MapView hundredKViewAround(int resolutionIndex, const geodesy::UtmResult& centre, int widthPels, int heightPels) {
  MapView v;
  v.resolutionIndex = resolutionIndex;
  v.widthPels = widthPels;
  v.heightPels = heightPels;
  // The scale is the same on both axes, and zoneOriginX starts at the view's own west edge until a
  // drawing finds the neighbour's placement.
  v.extentY = levelExtent(resolutionIndex, heightPels);
  const HundredKView k = hundredKView(v.extentY, widthPels, heightPels, centre);
  v.scaleX = k.scale;
  v.scaleY = k.scale;
  v.centreNorthingCm = k.centreNorthingCm;
  v.centreEastingCm = k.centreEastingCm;
  v.zone = k.zone;
  v.utmZone = k.zone;
  v.neighbour.zone = k.zone2;
  v.originY = k.originY;
  v.extentX = k.extentX;
  v.originX = k.originX;
  v.zoneOriginX = k.originX;
  return v;
}

FixPosition fixPosition(double latitude, double longitude) {
  return {latitude, longitude, geodesy::utmFromGeographic(latitude, longitude)};
}

const MapSeries& mapSeries(int resolutionIndex) {
  for (const MapSeries& series : SERIES) {
    // Returns the first series whose last index is at or above the index, so a negative index
    // gives the overview and one above 5 gives the last series.
    if (resolutionIndex <= series.lastIndex) return series;
  }
  return SERIES.back();
}

std::optional<NextView> hundredKEdgeTest(const MapView& shown, const FixPosition& fix, int widthPels, int heightPels) {
  const geodesy::UtmPosition& own = fix.utm.entry[0];
  // A fix without a zone, or a zero or negative pel height, which the width ratio would divide by,
  // asks for no move.
  if (own.zone == 0 || heightPels <= 0) return std::nullopt;
  const double e = own.easting * 100.0;
  const double n = own.northing * 100.0;
  const double w = shown.extentX;
  const double h = shown.extentY;

  NextView r;
  if (own.zone == shown.utmZone || own.zone == shown.neighbour.zone) {
    // A fix in the neighbour zone is measured from the neighbour's west edge, so that it is judged
    // in its own zone's eastings.
    const double x0 = own.zone == shown.utmZone ? shown.originX : shown.neighbour.originX;
    const double y0 = shown.originY;
    // Sides are tested in the order west, east, south, north, and only the first hit moves the
    // view, one axis at a time. With w = 400000 and x0 = 0, e = 50000 lies below 80000, so the
    // lead is -100000 cm westward.
    if (e < x0 + w / 5) {
      r.leadOffsetX = -w / 4;
    } else if (e > x0 + 4 * w / 5) {
      r.leadOffsetX = w / 4;
    } else if (n < y0 + h / 5) {
      r.leadOffsetY = -h / 4;
    } else if (n > y0 + 4 * h / 5) {
      r.leadOffsetY = h / 4;
    } else {
      return std::nullopt;
    }
  }
  // A fix in a zone that is neither the view's nor the neighbour's skips the tests and keeps zero
  // leads, giving a view centred on it.
  r.originY = n - h / 2 + r.leadOffsetY;
  r.originX = e + r.leadOffsetX - (static_cast<double>(widthPels) / heightPels) * h / 2;
  r.zone = own.zone;
  r.zone2 = fix.utm.entry[1].zone;
  return r;
}

std::optional<NextView> twoMillionEdgeTest(const MapView& shown, const FixPosition& fix, int, int) {
  const double latitudeMicro = toMicroDegrees(fix.latitude);
  const double longitudeMicro = toMicroDegrees(fix.longitude);
  const double w = shown.extentX;
  const double h = shown.extentY;
  // originX is the east edge, so a longitude above originX - w/5 is near the east side and one
  // below originX - 4w/5 is near the west side.
  const bool nearEdge = longitudeMicro > shown.originX - w / 5 || longitudeMicro < shown.originX - 4 * w / 5 ||
                        latitudeMicro < shown.originY + h / 5 || latitudeMicro > shown.originY + 4 * h / 5;
  if (!nearEdge) return std::nullopt;
  NextView r;
  // The new view is centred on the fix, with no look-ahead shift.
  r.originY = latitudeMicro - h / 2;
  r.originX = longitudeMicro + w / 2;
  return r;
}

platform::Point fixToPel(const MapView& view, double latitude, double longitude) {
  // Converts the position to a fix, including its UTM zones, and dispatches on the series of the
  // view's resolution index.
  return mapSeries(view.resolutionIndex).fixToPel(view, fixPosition(latitude, longitude));
}

}  // namespace mapdraw
