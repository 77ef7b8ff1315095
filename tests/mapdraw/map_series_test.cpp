// The map series table: each series' view geometry (a view around a point, a fix to its pel and a
// pel back to a position, the view moved onto a fix), its edge test, and which levels it serves.
#include "mapdraw/map_series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geodesy/utm.h"

namespace {

using platform::Point;

// A level 6 view (250000 cm high, 333333 cm wide) with its west edge at 30000000 cm and its south
// edge at 440000000 cm, in zone 18; its neighbour zone 17 has the west edge at 90000000 cm.
MapView hundredKView() {
  MapView v;
  v.extentY = 250000.0;
  v.extentX = 1024.0 / 768.0 * v.extentY;
  v.originX = 30000000.0;
  v.originY = 440000000.0;
  v.resolutionIndex = 5;
  v.zone = v.utmZone = 18;
  v.neighbour.zone = 17;
  v.neighbour.originX = 90000000.0;
  return v;
}

// A fix at (fx, fy) of the view's width and height from the given west edge, in metres.
mapdraw::FixPosition fixAt(const MapView& v, double westEdgeCm, double fx, double fy, int zone, int zone2 = 0) {
  mapdraw::FixPosition f;
  f.utm.entry[0] = {(v.originY + fy * v.extentY) / 100.0, (westEdgeCm + fx * v.extentX) / 100.0, zone};
  f.utm.entry[1].zone = zone2;
  return f;
}

// The centre of a requested 100K view, centimetres.
double centreX(const mapdraw::NextView& r, const MapView& v) { return r.originX + v.extentX / 2; }
double centreY(const mapdraw::NextView& r, const MapView& v) { return r.originY + v.extentY / 2; }

TEST(HundredKEdgeTest, FixInAnOuterFifthAsksForAViewAQuarterBeyondIt) {
  const MapView v = hundredKView();
  struct Case {
    const char* name;
    double fx, fy;
    double shiftX, shiftY;  // of the new centre from the fix, in view widths and heights
  };
  const Case cases[] = {
      {"west fifth", 0.1, 0.5, -0.25, 0.0},
      {"east fifth", 0.9, 0.5, 0.25, 0.0},
      {"south fifth", 0.5, 0.1, 0.0, -0.25},
      {"north fifth", 0.5, 0.9, 0.0, 0.25},
      {"south-west corner: the west test comes first", 0.1, 0.1, -0.25, 0.0},
      {"north-east corner: the east test comes first", 0.95, 0.95, 0.25, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mapdraw::FixPosition fix = fixAt(v, v.originX, c.fx, c.fy, 18, 17);
    const std::optional<mapdraw::NextView> r = mapdraw::hundredKEdgeTest(v, fix, 1024, 768);
    ASSERT_TRUE(r.has_value());
    const double e = fix.utm.entry[0].easting * 100.0;
    const double n = fix.utm.entry[0].northing * 100.0;
    EXPECT_NEAR(centreX(*r, v), e + c.shiftX * v.extentX, 1e-6);
    EXPECT_NEAR(centreY(*r, v), n + c.shiftY * v.extentY, 1e-6);
    EXPECT_DOUBLE_EQ(r->leadOffsetX, c.shiftX * v.extentX);
    EXPECT_DOUBLE_EQ(r->leadOffsetY, c.shiftY * v.extentY);
    EXPECT_EQ(r->zone, 18);
    EXPECT_EQ(r->zone2, 17);
  }
}

TEST(HundredKEdgeTest, FixInTheMiddleThreeFifthsAsksForNothing) {
  const MapView v = hundredKView();
  for (const double fx : {0.2001, 0.5, 0.7999}) {
    for (const double fy : {0.2001, 0.5, 0.7999}) {
      SCOPED_TRACE(std::to_string(fx) + " " + std::to_string(fy));
      EXPECT_FALSE(mapdraw::hundredKEdgeTest(v, fixAt(v, v.originX, fx, fy, 18), 1024, 768).has_value());
    }
  }
}

TEST(HundredKEdgeTest, FixInTheNeighbourZoneIsMeasuredFromThatZonesWestEdge) {
  const MapView v = hundredKView();
  // In the middle of the view as the neighbour zone sees it: far outside in own-zone eastings.
  EXPECT_FALSE(mapdraw::hundredKEdgeTest(v, fixAt(v, v.neighbour.originX, 0.5, 0.5, 17, 18), 1024, 768).has_value());
  const mapdraw::FixPosition east = fixAt(v, v.neighbour.originX, 0.9, 0.5, 17, 18);
  const std::optional<mapdraw::NextView> r = mapdraw::hundredKEdgeTest(v, east, 1024, 768);
  ASSERT_TRUE(r.has_value());
  EXPECT_DOUBLE_EQ(r->leadOffsetX, v.extentX / 4);
  EXPECT_EQ(r->zone, 17);
  EXPECT_EQ(r->zone2, 18);
}

TEST(HundredKEdgeTest, FixInAZoneNeitherTheViewsNorItsNeighbourAsksForAViewCentredOnIt) {
  const MapView v = hundredKView();
  // Zone 19, at a place that would lie in the middle of the view were it zone 18.
  const mapdraw::FixPosition fix = fixAt(v, v.originX, 0.5, 0.5, 19);
  const std::optional<mapdraw::NextView> r = mapdraw::hundredKEdgeTest(v, fix, 1024, 768);
  ASSERT_TRUE(r.has_value());
  EXPECT_NEAR(centreX(*r, v), fix.utm.entry[0].easting * 100.0, 1e-6);
  EXPECT_NEAR(centreY(*r, v), fix.utm.entry[0].northing * 100.0, 1e-6);
  EXPECT_EQ(r->leadOffsetX, 0.0);
  EXPECT_EQ(r->leadOffsetY, 0.0);
  EXPECT_EQ(r->zone, 19);
}

TEST(TwoMillionEdgeTest, FixNearAnyEdgeAsksForAViewCentredOnIt) {
  // Level 2: 450000 micro-degrees high, the east edge at 77 W.
  MapView v;
  v.resolutionIndex = 1;
  v.extentY = 450000.0;
  v.extentX = 780000.0;
  v.originX = -77000000.0;
  v.originY = 39500000.0;
  struct Case {
    const char* name;
    double fx, fy;  // fractions of the view from its west and south edges
    bool request;
  };
  const Case cases[] = {
      {"east", 0.9, 0.5, true},  {"west", 0.1, 0.5, true},    {"south", 0.5, 0.1, true},
      {"north", 0.5, 0.9, true}, {"middle", 0.5, 0.5, false}, {"inner corner", 0.25, 0.75, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double lon = v.originX - v.extentX + c.fx * v.extentX;
    const double lat = v.originY + c.fy * v.extentY;
    const std::optional<mapdraw::NextView> r =
        mapdraw::twoMillionEdgeTest(v, mapdraw::fixPosition(lat / 1000000.0, lon / 1000000.0), 1024, 768);
    ASSERT_EQ(r.has_value(), c.request);
    if (!r) continue;
    EXPECT_NEAR(r->originX - v.extentX / 2, lon, 1e-6);  // the east edge half a view east of the fix
    EXPECT_NEAR(r->originY + v.extentY / 2, lat, 1e-6);
  }
}


TEST(MapSeries, EachLevelBelongsToItsSeriesAndItsViewHasTheLevelsExtent) {
  struct Case {
    int index;
    const char* series;
  };
  const Case cases[] = {{0, "2000K overview"}, {1, "2000K overview"}, {2, "2000K overview"},
                        {3, "100K maps"},      {4, "100K maps"},      {5, "100K maps"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const mapdraw::MapSeries& series = mapdraw::mapSeries(c.index);
    EXPECT_EQ(series.name, c.series);
    EXPECT_LE(series.firstIndex, c.index);
    EXPECT_GE(series.lastIndex, c.index);
    const MapView v = series.viewAround(c.index, 42437500.0, -71312500.0, 1024, 768);
    EXPECT_EQ(v.resolutionIndex, c.index);
    EXPECT_EQ(v.extentY, resolutionExtent[static_cast<std::size_t>(c.index)]);
    EXPECT_EQ(v.surface, nullptr);
  }
  // Only the 100K maps carry the map window and note places by click; only the overview follows
  // the fix with its centre.
  EXPECT_TRUE(mapdraw::mapSeries(4).mapWindowOver);
  EXPECT_TRUE(mapdraw::mapSeries(4).placesByClick);
  EXPECT_FALSE(mapdraw::mapSeries(1).mapWindowOver);
  EXPECT_FALSE(mapdraw::mapSeries(1).placesByClick);
  EXPECT_TRUE(mapdraw::mapSeries(1).centreFollowsFix);
  EXPECT_FALSE(mapdraw::mapSeries(4).centreFollowsFix);
}

// Places in two UTM zones (19 and 17).
struct Place {
  const char* name;
  double latitude, longitude;
};
const Place PLACES[] = {{"Concord", 42.4375, -71.3125}, {"Cumberland Valley, zone 17", 40.0, -78.5}};

// The map bitmap takes the window's size: at every size a view is centred on its point and a pel
// leads back to the position under it.
struct BitmapSize {
  int width, height;
};
const BitmapSize SIZES[] = {{1024, 768}, {1600, 1000}, {1280, 768}};

TEST(MapSeries, AViewIsCentredOnItsPointAndAPelLeadsBackToThePositionUnderIt) {
  for (int index = 0; index < 6; ++index) {
    for (const Place& place : PLACES) {
      for (const BitmapSize size : SIZES) {
        SCOPED_TRACE(std::string(place.name) + " at index " + std::to_string(index) + ", " + std::to_string(size.width) +
                     " by " + std::to_string(size.height));
        const mapdraw::MapSeries& series = mapdraw::mapSeries(index);
        const MapView v = series.viewAround(index, place.latitude * 1e6, place.longitude * 1e6, size.width, size.height);
        EXPECT_EQ(v.widthPels, size.width);
        EXPECT_EQ(v.heightPels, size.height);
        const Point centre = series.fixToPel(v, mapdraw::fixPosition(place.latitude, place.longitude));
        EXPECT_NEAR(centre.x, size.width / 2, 1);
        EXPECT_NEAR(centre.y, size.height / 2, 1);
        EXPECT_TRUE(series.containsFix(v, mapdraw::fixPosition(place.latitude, place.longitude)));
        for (const Point pel : {Point{100, 700}, Point{900, 50}, Point{512, 384}, Point{size.width - 3, size.height - 2}}) {
          const geodesy::GeographicPosition g = series.pelToPosition(v, pel.x + 0.5, pel.y + 0.5);
          const Point back = series.fixToPel(v, mapdraw::fixPosition(g.latitude, g.longitude));
          EXPECT_EQ(back, pel);
        }
        // A point a whole view away lies outside.
        EXPECT_FALSE(series.containsFix(v, mapdraw::fixPosition(place.latitude + 3.0, place.longitude)));
      }
    }
  }
}

TEST(MapSeries, ALargerBitmapCoversMoreGroundAtTheLevelsScale) {
  for (int index = 0; index < 6; ++index) {
    SCOPED_TRACE(index);
    const mapdraw::MapSeries& series = mapdraw::mapSeries(index);
    const MapView least = series.viewAround(index, 42437500.0, -71312500.0, 1024, 768);
    const MapView large = series.viewAround(index, 42437500.0, -71312500.0, 1600, 1000);
    // A pel covers the same ground: the scales are the level's, the extents grow with the pels.
    EXPECT_DOUBLE_EQ(large.scaleY, least.scaleY);
    EXPECT_NEAR(large.scaleX, least.scaleX, 1e-9 * least.scaleX);
    EXPECT_DOUBLE_EQ(large.extentY, least.extentY * 1000 / 768);
    EXPECT_NEAR(large.extentX, least.extentX * 1600 / 1024, 1e-6 * least.extentX);
    // The same place lies as many pels from the centre on both.
    const auto fix = mapdraw::fixPosition(42.45, -71.30);
    const Point a = series.fixToPel(least, fix);
    const Point b = series.fixToPel(large, fix);
    EXPECT_NEAR(b.x - 800, a.x - 512, 1);
    EXPECT_NEAR(b.y - 500, a.y - 384, 1);
  }
}

TEST(MapSeries, TheViewMovedOntoAFixHasItsScaleAndTheFixInItsMiddle) {
  for (const int index : {1, 4}) {
    SCOPED_TRACE(index);
    const mapdraw::MapSeries& series = mapdraw::mapSeries(index);
    MapView v = series.viewAround(index, 42437500.0, -71312500.0, 1024, 768);
    v.surface = platform::filledSurface(4, 4, platform::CLR_PALEGRAY);
    v.neighbour.originX = 123.0;
    v.neighbour.rotationCos = 0.5;
    // A fix well off the view, to the north-east.
    const mapdraw::FixPosition fix = mapdraw::fixPosition(42.9, -70.9);
    const mapdraw::NextView next = series.viewOnFix(v, fix, 1024, 768);
    const MapView moved = series.movedView(v, next);
    EXPECT_EQ(moved.resolutionIndex, index);
    EXPECT_EQ(moved.scaleX, v.scaleX);
    EXPECT_EQ(moved.extentY, v.extentY);
    EXPECT_EQ(moved.surface, nullptr) << "a new view is drawn into a new surface";
    const Point p = series.fixToPel(moved, fix);
    EXPECT_NEAR(p.x, 512, 1);
    EXPECT_NEAR(p.y, 384, 1);
    if (index == 4) {
      // The neighbour's fit belongs to the old view's drawing.
      EXPECT_EQ(moved.neighbour.originX, 0.0);
      EXPECT_EQ(moved.neighbour.rotationCos, 1.0) << "no turn until the view is drawn";
      EXPECT_EQ(moved.zone, fix.utm.entry[0].zone);
      EXPECT_EQ(moved.neighbour.zone, fix.utm.entry[1].zone);
    }
  }
}

TEST(MapSeries, OnlyThe100KMapsKeepTheCentreTheirViewWasMadeAround) {
  EXPECT_EQ(mapdraw::mapSeries(2).keptCentre, nullptr);
  const MapView v = mapdraw::mapSeries(5).viewAround(5, 42437500.0, -71312500.0, 1024, 768);
  const auto centre = mapdraw::mapSeries(5).keptCentre(v);
  ASSERT_TRUE(centre.has_value());
  EXPECT_NEAR(centre->latitude, 42.4375, 1e-6);
  EXPECT_NEAR(centre->longitude, -71.3125, 1e-6);
}

}  // namespace
