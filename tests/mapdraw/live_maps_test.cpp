#include "mapdraw/live_maps.h"
#include "mapdraw/map_series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

#include "tests/mapdraw/hundred_k_fixture.h"

namespace {

using namespace test_support;
using mapdraw::DrawingEnd;
using mapdraw::LayerHy;
using mapdraw::LayerMt;
using mapdraw::LayerRd;
using mapdraw::LayerRr;
using mapdraw::LiveMapFound;
using platform::CLR_BLACK;
using platform::CLR_BLUE;
using platform::CLR_DARKBLUE;
using platform::CLR_DARKRED;
using platform::CLR_PALEGRAY;
using platform::CLR_RED;

constexpr int BLACK_ROAD = 1700210;
constexpr int WATER_LINE = 500000;

mapdata::CatalogueRecord geoMap(double swLat, double swLon, double neLat, double neLon) {
  return dexgen::catalogueRecord("c:\\100K\\PA\\CONRDA01.DEX", 18, {swLat, swLon}, {neLat, swLon}, {neLat, neLon},
                                 {swLat, neLon});
}

TEST(LiveMapTest, MapsThatShareAnInsideWithTheView) {
  const mapdraw::ViewCorners view{39.0, -78.0, 39.1, -77.9};
  struct Case {
    const char* what;
    mapdata::CatalogueRecord map;
    LiveMapFound found;
  };
  const Case cases[] = {
      {"view inside the map", geoMap(38.5, -78.5, 39.5, -77.5), LiveMapFound::ByViewCorner},
      {"map inside the view", geoMap(39.02, -77.98, 39.08, -77.92), LiveMapFound::ByOverlap},
      {"map over the view's north-east corner", geoMap(39.05, -77.95, 39.5, -77.5), LiveMapFound::ByViewCorner},
      {"cross: wide and low through a tall and narrow view", geoMap(39.02, -78.5, 39.08, -77.5),
       LiveMapFound::ByOverlap},
      {"cross: tall and narrow through the view", geoMap(38.5, -77.98, 39.5, -77.92), LiveMapFound::ByOverlap},
      {"strip reaching in from the west, no corner inside", geoMap(38.5, -78.5, 39.5, -77.95),
       LiveMapFound::ByViewCorner},
      {"map exactly the view", geoMap(39.0, -78.0, 39.1, -77.9), LiveMapFound::ByOverlap},
      {"map beside the view sharing its west edge", geoMap(38.5, -78.5, 39.5, -78.0), LiveMapFound::No},
      {"strip along the view's north edge, outside", geoMap(39.1, -78.5, 39.2, -77.5), LiveMapFound::No},
      {"map whose north-east corner is the view's south-west corner", geoMap(38.5, -78.5, 39.0, -78.0),
       LiveMapFound::No},
      {"strip north of the view, as wide as it is long", geoMap(39.2, -78.5, 39.3, -77.5), LiveMapFound::No},
      {"strip east of the view, as tall as it is long", geoMap(38.5, -77.8, 39.5, -77.7), LiveMapFound::No},
      {"map far away", geoMap(40.0, -76.0, 40.5, -75.5), LiveMapFound::No},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(mapdraw::liveMapTest(view, c.map), c.found);
  }
}

TEST(LiveMapTest, AFullTableRefusesTheMapWithTheTitleOfHowItWasFound) {
  const mapdraw::ViewCorners view{39.0, -78.0, 39.1, -77.9};
  const auto covering = geoMap(38.5, -78.5, 39.5, -77.5);
  const auto inside = geoMap(39.02, -77.98, 39.08, -77.92);
  const auto crossing = geoMap(38.5, -77.98, 39.5, -77.92);
  struct Case {
    mapdraw::HundredKLayer layer;
    const mapdata::CatalogueRecord* map;
    const char* title;
  };
  const Case cases[] = {
      {LayerHy, &covering, "Digital Line Graphs 327"}, {LayerHy, &inside, "Digital Line Graphs 428"},
      {LayerHy, &crossing, "Digital Line Graphs 428"}, {LayerRr, &covering, "Digital Line Graphs 327"},
      {LayerRd, &inside, "Digital Line Graphs 328"},   {LayerMt, &inside, "Digital Line Graphs 328"},
      {LayerRr, &inside, "Digital Line Graphs 328"},   {LayerRd, &crossing, "Digital Line Graphs 328"},
  };
  mapdraw::DrawingService service;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.layer << " " << c.title);
    platform::clearMessageLog();
    mapdraw::forgetDrawingFailures(service);
    mapdraw::LiveMapTable table;
    const auto& record = *c.map;
    if (c.layer == LayerHy) {
      std::vector<mapdata::WaterCatalogueRecord> water(12, dexgen::waterCatalogueRecord(record, {}, {}, {}, {}));
      water[10].zone = 11;  // the eleventh, refused
      water[11].zone = 12;  // the twelfth, refused too: the scan goes on
      mapdraw::chooseLiveMaps(service, water, view, table);
    } else {
      std::vector<mapdata::CatalogueRecord> maps(12, record);
      maps[10].zone = 11;
      maps[11].zone = 12;
      mapdraw::chooseLiveMaps(service, maps, c.layer, view, table);
    }
    EXPECT_EQ(table.count, mapdraw::MAX_LIVE_MAPS);
    EXPECT_EQ(table.maps[9].zone, 18);
    // Both refused, told once.
    const auto log = platform::messageLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "Live maps > than MAX_LIVE_MAPS");
    EXPECT_EQ(log[0].title, c.title);
    EXPECT_EQ(log[0].style, platform::MB_ERROR_STYLE);
  }
}

TEST(LiveMapPaths, DerivedFromTheCharactersBeforeTheDot) {
  auto path = [](std::string_view text) { return mapdraw::MapPath(mapdata::makePathBuffer(text)); };
  struct Case {
    const char* map;
    const char* water;
    const char* routes;
    const char* places;
    const char* prefix;
  };
  const Case cases[] = {
      {"c:\\100K\\PA\\CONHYA01.DEX", "c:\\100K\\PA\\CONWAA01.DEX", "c:\\100K\\PA\\CONHYADM.DEX",
       "c:\\100K\\PA\\CONMSAXX.DEX", "CONHYA"},
      {"c:\\100K\\PA\\CONRDB07.DEX", "", "c:\\100K\\PA\\CONRDBDM.DEX", "c:\\100K\\PA\\CONMSBXX.DEX", "CONRDB"},
      // Short names and names without a dot: nothing written outside the path.
      {"c:\\A.B", "", "c:DM.B", "", "c:"},
      {"RD.X", "", "DM.X", "", ""},
      {"NODOT", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    mapdraw::MapPath water = path(c.map), routes = path(c.map), places = path(c.map);
    EXPECT_EQ(mapdraw::waterAreaPath(water), *c.water != '\0');
    if (*c.water) {
      EXPECT_STREQ(water.data(), c.water);
    }
    EXPECT_EQ(mapdraw::routeNamePath(routes), *c.routes != '\0');
    if (*c.routes) {
      EXPECT_STREQ(routes.data(), c.routes);
    }
    EXPECT_EQ(mapdraw::placeNamePath(places), *c.places != '\0');
    if (*c.places) {
      EXPECT_STREQ(places.data(), c.places);
    }
    EXPECT_EQ(mapdraw::baseNamePrefix(path(c.map)), c.prefix);
  }
}

class LiveMaps : public ::testing::Test {
 protected:
  // Level 6 near Gettysburg, all in zone 18.
  HundredKScene scene{5, 39.83, -77.23};

  int state() const { return scene.rig.service.mapDrawState; }
  mapdraw::DrawingWorkspace& workspace() { return scene.workspace(); }
};

// Without a water map under the view there is no detailed map of the area: the drawing says so
// in plain words.
TEST_F(LiveMaps, NoWaterMapEndsTheDrawing) {
  scene.addMap(LayerRd, scene.covering("CONRDA01"));
  EXPECT_EQ(scene.draw(), DrawingEnd::Ended);
  EXPECT_EQ(state(), MapDrawFailed);
  ASSERT_EQ(platform::messageLog().size(), 1u);
  EXPECT_EQ(platform::messageLog()[0].text, "No detailed map of this area on the drives.");
  EXPECT_EQ(platform::messageLog()[0].title, "Detailed map (levels 4 to 6)");
}

TEST_F(LiveMaps, LayersAreDrawnInOrderAndTheDrawingFinishes) {
  scene.addMap(LayerHy, scene.covering("CONHYA01"));
  scene.addMap(LayerRr, scene.covering("CONRRA01"));
  scene.addMap(LayerRd, scene.covering("CONRDA01"));
  scene.addMap(LayerMt, scene.covering("CONMTA01"));
  scene.lines("CONHYA01").line(WATER_LINE, 1, 0, 0, 0, scene.pels({{100, 300}, {900, 300}}));
  scene.lines("CONRRA01").line(1900201, 0, 0, 0, 0, scene.pels({{500, 100}, {500, 700}}));
  scene.lines("CONRDA01").line(BLACK_ROAD, 0, 0, 0, 0, scene.pels({{600, 100}, {600, 700}}));
  scene.lines("CONMTA01").line(1900201, 0, 0, 0, 0, scene.pels({{100, 310}, {900, 310}}));
  scene.lines("CONMTA01").line(BLACK_ROAD, 0, 0, 0, 0, scene.pels({{100, 320}, {900, 320}}));
  ASSERT_EQ(scene.draw(), DrawingEnd::Returned);
  EXPECT_EQ(state(), MapDrawDrawing);
  EXPECT_TRUE(platform::messageLog().empty());
  EXPECT_EQ(scene.at(300, 300), CLR_BLUE);
  EXPECT_EQ(scene.at(500, 300), CLR_RED) << "railroad layer over water";
  EXPECT_EQ(scene.at(600, 300), CLR_BLACK) << "road layer over water";
  EXPECT_EQ(scene.at(600, 310), CLR_RED) << "miscellaneous transportation over roads";
  EXPECT_EQ(scene.at(300, 320), CLR_BLACK);
  EXPECT_EQ(scene.at(1017, 400), CLR_BLUE) << "water frame";
  EXPECT_EQ(scene.at(300, 400), CLR_PALEGRAY);
}

TEST_F(LiveMaps, SheetsNarrowerThanTheViewThatCrossItAreDrawn) {
  // A water sheet and a road sheet, each a strip through the middle of the view with no corner
  // of either inside the other.
  const mapdraw::ViewCorners& v = scene.corners();
  const double midLon = (v.lon1 + v.lon2) / 2.0, midLat = (v.lat1 + v.lat2) / 2.0;
  const double lonStep = (v.lon2 - v.lon1) / 10.0, latStep = (v.lat2 - v.lat1) / 10.0;
  MapEntry tall = scene.covering("CONHYA01", 0.5);
  tall.sw.longitude = tall.nw.longitude = midLon - lonStep;
  tall.se.longitude = tall.ne.longitude = midLon + lonStep;
  MapEntry wide = scene.covering("CONRDA01", 0.5);
  wide.sw.latitude = wide.se.latitude = midLat - latStep;
  wide.nw.latitude = wide.ne.latitude = midLat + latStep;
  scene.addMap(LayerHy, tall);
  scene.addMap(LayerRd, wide);
  scene.lines("CONHYA01").line(WATER_LINE, 1, 0, 0, 0, scene.pels({{512, 100}, {512, 700}}));
  scene.lines("CONRDA01").line(BLACK_ROAD, 0, 0, 0, 0, scene.pels({{100, 384}, {900, 384}}));
  ASSERT_EQ(scene.draw(), DrawingEnd::Returned);
  EXPECT_TRUE(platform::messageLog().empty());
  EXPECT_EQ(state(), MapDrawDrawing);
  EXPECT_EQ(scene.at(512, 200), CLR_BLUE);
  EXPECT_EQ(scene.at(200, 384), CLR_BLACK);
}

// A road sheet covering only the east of the view, its west edge near x = 370: a road starting
// at that edge, with its label's place of choice 50 pels to the west of it, off the sheet, over
// the blank where no road map is drawn. The label goes on the sheet, east of the road's start.
// A road of the sheet's file lying wholly beyond the sheet's edge gets no label at all.
TEST_F(LiveMaps, RouteLabelsStayOnTheSheetTheirRoadIsDrawnOn) {
  const int zone = scene.view().utmZone;
  const auto longitudeOfPel = [&](int x, int y) {
    const auto [northing, easting] = scene.metresOfPel(x, y);
    return geodesy::geographicFromUtm(northing, easting, zone).longitude;
  };
  MapEntry east = scene.covering("CONRDA01");
  east.sw.longitude = east.nw.longitude = longitudeOfPel(370, 384);
  scene.addMap(LayerHy, scene.covering("CONHYA01"));
  scene.addMap(LayerRd, east);
  scene.routes("CONRDADM").route(17, "S117");
  scene.routes("CONRDADM").route(18, "S118");
  constexpr int STATE_ROAD = 1700201;
  scene.lines("CONRDA01").line(STATE_ROAD, 17, 0, 0, 0, scene.pels({{385, 390}, {900, 390}}));
  scene.lines("CONRDA01").line(STATE_ROAD, 18, 0, 0, 0, scene.pels({{150, 590}, {300, 590}}));
  ASSERT_EQ(scene.draw(), DrawingEnd::Returned);
  EXPECT_TRUE(platform::messageLog().empty());
  const auto blackIn = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) n += scene.at(x, y) == CLR_BLACK;
    }
    return n;
  };
  EXPECT_EQ(blackIn(8, 8, 368, 760), 0) << "no label west of the sheet";
  EXPECT_GT(blackIn(390, 360, 430, 380), 5) << "the label on the sheet, by its road";
  EXPECT_EQ(scene.at(200, 590), CLR_DARKBLUE) << "the road beyond the edge is drawn as it is";
}

TEST_F(LiveMaps, AnEleventhMapIsRefusedAndTheTenAreDrawn) {
  scene.addMap(LayerHy, scene.covering("CONHYA01"));
  for (int k = 0; k <= 10; ++k) {
    const std::string base = "CONRD" + std::string(1, static_cast<char>('A' + k)) + "01";
    scene.addMap(LayerRd, scene.covering(base));
    scene.routes(base.substr(0, 6) + "DM");
    const int y = 50 + 60 * k;
    scene.lines(base).line(BLACK_ROAD, 0, 0, 0, 0, scene.pels({{100, y}, {900, y}}));
  }
  ASSERT_EQ(scene.draw(), DrawingEnd::Returned);
  EXPECT_EQ(state(), MapDrawDrawing);
  for (int k = 0; k <= 10; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(scene.at(500, 50 + 60 * k), k < 10 ? CLR_BLACK : CLR_PALEGRAY);
  }
  ASSERT_EQ(platform::messageLog().size(), 1u);
  EXPECT_EQ(platform::messageLog()[0].text, "Live maps > than MAX_LIVE_MAPS");
  EXPECT_EQ(platform::messageLog()[0].title, "Digital Line Graphs 327");
}

TEST_F(LiveMaps, RoadMapsOfOneBaseNameShareARouteNameColumn) {
  scene.addMap(LayerHy, scene.covering("CONHYA01"));
  // A01 and A02 share the base CONRDA; B01 takes a new column; A03 after B01 loads CONRDA again.
  for (const char* base : {"CONRDA01", "CONRDA02", "CONRDB01", "CONRDA03"}) scene.addMap(LayerRd, scene.covering(base));
  scene.routes("CONRDADM").route(5, "I-5");
  scene.routes("CONRDBDM").route(5, "US5");
  scene.lines("CONRDA02").line(1700300, 5, 0, 0, 0, scene.pels({{100, 200}, {900, 200}}));
  scene.lines("CONRDB01").line(1700300, 5, 0, 0, 0, scene.pels({{100, 400}, {900, 400}}));
  scene.lines("CONRDA03").line(1700300, 5, 0, 0, 0, scene.pels({{100, 600}, {900, 600}}));
  // Names left from an earlier drawing become blanks.
  auto& table = workspace().routeNames;
  table[5][3] = mapdata::RouteName{'O', 'L', 'D'};
  table[6][0] = mapdata::RouteName{'U', 'S', '1'};

  ASSERT_EQ(scene.draw(), DrawingEnd::Returned);
  EXPECT_STREQ(table[5][0].data(), "I-5");
  EXPECT_STREQ(table[5][1].data(), "US5");
  EXPECT_STREQ(table[5][2].data(), "I-5");
  EXPECT_STREQ(table[5][3].data(), "   ");
  EXPECT_STREQ(table[6][0].data(), "   ");

  EXPECT_EQ(scene.at(500, 200), CLR_DARKBLUE) << "A02 uses A01's column: an interstate's centre";
  EXPECT_EQ(scene.at(500, 198), CLR_DARKRED) << "and its band";
  EXPECT_EQ(scene.at(500, 400), CLR_RED) << "B01 uses its own column: a US route";
  EXPECT_EQ(scene.at(500, 600), CLR_DARKBLUE) << "A03 uses the column loaded again";

  const mapdraw::PlaceNameFileList& files = workspace().liveMaps.placeNameFiles;
  ASSERT_EQ(files.count, 3);
  EXPECT_EQ(files.path(0), "c:\\100K\\PA\\CONMSAXX.DEX");
  EXPECT_EQ(files.path(1), "c:\\100K\\PA\\CONMSBXX.DEX");
  EXPECT_EQ(files.path(2), "c:\\100K\\PA\\CONMSAXX.DEX");
}

TEST(LiveMapRoutes, RouteNameFileFaults) {
  struct Case {
    const char* what;
    std::int32_t number;  // 0: the file is missing
    const char* text;
    const char* title;
  };
  const Case cases[] = {
      {"route number 7000 is taken", 7000, nullptr, nullptr},
      {"route number 7001 is told", 7001, "Number of Highways > HIGHWAY_MAX; processing terminated.",
       "Digital Line Graphs 13"},
      {"a huge route number is told", 2000000000, "Number of Highways > HIGHWAY_MAX; processing terminated.",
       "Digital Line Graphs 13"},
      {"a missing file is told", 0, "Unable to open ARDM.DEX input file; processing terminated.",
       "Digital Line Graphs 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HundredKScene s(5, 39.83, -77.23);
    s.addMap(LayerHy, s.covering("CONHYA01"));
    s.addMap(LayerRd, s.covering("CONRDA01"));
    if (c.number == 0) {
      s.missing("CONRDADM");
    } else {
      s.routes("CONRDADM").route(c.number, "I7");
    }
    s.lines("CONRDA01").line(1700300, 7000, 0, 0, 0, s.pels({{100, 200}, {900, 200}}));
    s.lines("CONRDA01").line(BLACK_ROAD, 0, 0, 0, 0, s.pels({{100, 300}, {900, 300}}));
    EXPECT_EQ(s.draw(), DrawingEnd::Returned);
    EXPECT_EQ(s.rig.service.mapDrawState, MapDrawDrawing);
    EXPECT_EQ(s.at(500, 300), CLR_BLACK) << "the roads are drawn";
    if (c.text == nullptr) {
      EXPECT_EQ(s.at(500, 200), CLR_DARKBLUE) << "route 7000 named an interstate";
      EXPECT_TRUE(platform::messageLog().empty());
      continue;
    }
    ASSERT_EQ(platform::messageLog().size(), 1u);
    EXPECT_EQ(platform::messageLog()[0].text, std::string(c.text) + "\nc:\\100K\\PA\\CONRDADM.DEX");
    EXPECT_EQ(platform::messageLog()[0].title, c.title);
    EXPECT_EQ(s.at(500, 200), CLR_PALEGRAY) << "route 7000 has no name: no interstate";
  }
}

TEST_F(LiveMaps, AMissingMapFileIsToldAndTheOtherMapsDrawn) {
  scene.addMap(LayerHy, scene.covering("CONHYA01"));
  scene.addMap(LayerRd, scene.covering("CONRDA01"));
  scene.addMap(LayerMt, scene.covering("CONMTA01"));
  scene.routes("CONRDADM");
  scene.missing("CONRDA01");
  scene.lines("CONHYA01").line(WATER_LINE, 1, 0, 0, 0, scene.pels({{100, 300}, {900, 300}}));
  scene.lines("CONMTA01").line(BLACK_ROAD, 0, 0, 0, 0, scene.pels({{100, 500}, {900, 500}}));
  EXPECT_EQ(scene.draw(), DrawingEnd::Returned);
  EXPECT_EQ(state(), MapDrawDrawing);
  EXPECT_EQ(scene.at(500, 500), CLR_BLACK) << "the layer after it";
  ASSERT_EQ(platform::messageLog().size(), 1u);
  EXPECT_EQ(platform::messageLog()[0].text, "Unable to open *.DEX input file; processing terminated.\nc:\\100K\\PA\\CONRDA01.DEX");
  EXPECT_EQ(platform::messageLog()[0].title, "Digital Line Graphs 1");
  EXPECT_EQ(scene.at(500, 300), CLR_BLUE) << "what was drawn stays";
}

TEST_F(LiveMaps, AStopRequestEndsTheDrawingAtTheNextLayer) {
  scene.addMap(LayerHy, scene.covering("CONHYA01"));
  scene.rig.service.mapDrawStopRequest = 1;
  EXPECT_EQ(scene.draw(), DrawingEnd::Ended);
  EXPECT_EQ(state(), MapDrawIdle);
  EXPECT_TRUE(platform::messageLog().empty());
}

// Two water maps that meet at 78 degrees west, the boundary of zones 17 and 18, with their UTM
// corners as the catalogue holds them: each in its own zone.
mapdata::UtmCorner utmIn(int zone, double latitude, double longitude) {
  const geodesy::UtmResult r = geodesy::utmFromGeographic(latitude, longitude);
  for (const geodesy::UtmPosition& p : r.entry) {
    if (p.zone == zone) return {p.northing * 100.0, p.easting * 100.0};
  }
  ADD_FAILURE() << "no position in zone " << zone;
  return {};
}

MapEntry zoneMap(const std::string& base, int zone, double south, double west, double north, double east) {
  MapEntry m;
  m.base = base;
  m.zone = zone;
  m.sw = {south, west};
  m.nw = {north, west};
  m.ne = {north, east};
  m.se = {south, east};
  m.swUtm = utmIn(zone, south, west);
  m.nwUtm = utmIn(zone, north, west);
  m.neUtm = utmIn(zone, north, east);
  m.seUtm = utmIn(zone, south, east);
  return m;
}

// The pel of a point in the view's own frame, as where it truly lies.
std::pair<double, double> truePel(const MapView& view, int zone, double latitude, double longitude) {
  const mapdata::UtmCorner u = utmIn(zone, latitude, longitude);
  return {(u.easting - view.originX) * view.scaleX, (u.northing - view.originY) * view.scaleY};
}

TEST(EdgeMatching, NeighbourZoneMapsAreTurnedOntoTheViewsZone) {
  // The expected pels and turn were worked out with PROJ (proj +proj=utm +ellps=clrk66 in zones
  // 17 and 18), not with the program's conversion: the view is level 6, 2500 m high and 3333.3 m
  // wide (0.003072 pels per cm), centred at 39.1 N and the case's longitude. The pivot is the
  // shared corner (39.0 N, 78.0 W) in the view's zone; the turn is the angle between the maps'
  // common edge (78.0 W from 39.0 to 39.25 N) in the neighbour's grid and in the view's; the
  // point is where the neighbour's point truly lies in the view's zone.
  struct Case {
    const char* what;
    double centreLongitude;
    int zone, zone2;
    double pointLongitude;  // a point of the neighbour map, drawn from its file
    double pivotX;
    double zone2OffsetCm;  // the neighbour's origin less the view's own (the corner's two eastings)
    double turnDegrees;    // counter-clockwise for a neighbour east
    double pointX, pointY;
  };
  constexpr double PIVOT_Y = -3018.949972;  // 11077.3 m south of the centre's northing, in both zones
  const Case cases[] = {
      {"view in zone 17, neighbour east", -78.008, 17, 18, -77.995, 837.160440, -51961370.769, 3.7881921, 857.432, 395.412},
      {"view in zone 18, neighbour west", -77.992, 18, 17, -78.005, 186.839560, 51961370.769, -3.7881921, 166.568, 395.412},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HundredKScene scene(5, 39.1, c.centreLongitude);
    ASSERT_EQ(scene.view().utmZone, c.zone);
    const MapEntry west = zoneMap("CONHYA01", 17, 39.0, -78.25, 39.25, -78.0);
    const MapEntry east = zoneMap("CONHYB01", 18, 39.0, -78.0, 39.25, -77.75);
    const MapEntry& own = c.zone == 17 ? west : east;
    const MapEntry& neighbour = c.zone == 17 ? east : west;
    scene.addMap(LayerHy, own);
    scene.addMap(LayerHy, neighbour);
    const mapdata::UtmCorner p = utmIn(c.zone2, 39.1, c.pointLongitude);
    const mapdata::DexPoint point{static_cast<std::int32_t>(p.easting), static_cast<std::int32_t>(p.northing)};
    scene.lines(neighbour.base).line(WATER_LINE, 1, 0, 0, 0, std::vector<mapdata::DexPoint>{point, point});

    ASSERT_EQ(scene.draw(), DrawingEnd::Returned);
    const mapdraw::HundredKPlacement& placed = scene.placement;
    EXPECT_EQ(placed.matchedZone(), c.zone2);
    ASSERT_TRUE(placed.turn.has_value());
    EXPECT_TRUE(placed.waterChosen);
    EXPECT_DOUBLE_EQ(placed.view.originX, scene.view().originX);

    const ZoneTurn& t = *placed.turn;
    EXPECT_NEAR(t.pivotX, c.pivotX, 1e-3);
    EXPECT_NEAR(t.pivotY, PIVOT_Y, 1e-3);
    EXPECT_NEAR(t.originX - placed.view.originX, c.zone2OffsetCm, 0.01);
    const double turn = std::atan2(t.rotationSin, t.rotationCos) * 180.0 / std::numbers::pi;
    EXPECT_NEAR(turn, c.turnDegrees, 1e-6);
    EXPECT_NEAR(t.rotationCos * t.rotationCos + t.rotationSin * t.rotationSin, 1.0, 1e-12);

    // The neighbour's point is drawn where it truly lies, to the pel and a half that the
    // truncations of its file's centimetres and of the turned pel may cost (inside the frame,
    // which is blue too).
    double sumX = 0, sumY = 0;
    int blue = 0;
    for (int x = 20; x < 1004; ++x)
      for (int y = 20; y < 748; ++y)
        if (scene.at(x, y) == CLR_BLUE) {
          sumX += x;
          sumY += y;
          ++blue;
        }
    ASSERT_GT(blue, 0);
    EXPECT_NEAR(sumX / blue, c.pointX, 2.0);
    EXPECT_NEAR(sumY / blue, c.pointY, 2.0);
  }
}

TEST(EdgeMatching, NoMapWithTheSharedCornerEndsTheDrawing) {
  struct Case {
    const char* what;
    double centreLongitude;
    const char* title;
  };
  const Case cases[] = {
      {"neighbour east", -78.008, "Digital Line Graphs 428"},
      {"neighbour west", -77.992, "Digital Line Graphs 429"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HundredKScene scene(5, 39.1, c.centreLongitude);
    MapEntry west = zoneMap("CONHYA01", 17, 39.0, -78.25, 39.25, -78.0);
    MapEntry east = zoneMap("CONHYB01", 18, 39.0, -78.0, 39.25, -77.75);
    // The shared corner differs in the last digits: no match.
    west.se.latitude = std::nextafter(west.se.latitude, 40.0);
    east.sw.latitude = std::nextafter(east.sw.latitude, 38.0);
    scene.addMap(LayerHy, west);
    scene.addMap(LayerHy, east);
    EXPECT_EQ(scene.draw(), DrawingEnd::Ended);
    EXPECT_EQ(scene.rig.service.mapDrawState, MapDrawFailed);
    ASSERT_EQ(platform::messageLog().size(), 1u);
    EXPECT_EQ(platform::messageLog()[0].text, "Unable to find matching edge maps.");
    EXPECT_EQ(platform::messageLog()[0].title, c.title);
  }
}

TEST(EdgeMatching, MapsOfAZoneTheWaterDidNotMatchAreNotDrawn) {
  HundredKScene scene(5, 39.1, -77.992);
  scene.addMap(LayerHy, zoneMap("CONHYB01", 18, 39.0, -78.0, 39.25, -77.75));
  scene.addMap(LayerRd, zoneMap("CONRDA01", 17, 39.0, -78.25, 39.25, -78.0));
  scene.addMap(LayerRd, zoneMap("CONRDB01", 18, 39.0, -78.0, 39.25, -77.75));
  scene.routes("CONRDADM");
  scene.routes("CONRDBDM");
  const mapdata::UtmCorner a = utmIn(17, 39.1, -78.005), b = utmIn(17, 39.11, -78.005);
  scene.lines("CONRDA01").line(BLACK_ROAD, 0, 0, 0, 0,
                               std::vector<mapdata::DexPoint>{{static_cast<std::int32_t>(a.easting),
                                                               static_cast<std::int32_t>(a.northing)},
                                                              {static_cast<std::int32_t>(b.easting),
                                                               static_cast<std::int32_t>(b.northing)}});
  scene.lines("CONRDB01").line(BLACK_ROAD, 0, 0, 0, 0, scene.pels({{900, 100}, {900, 700}}));
  ASSERT_EQ(scene.draw(), DrawingEnd::Returned);
  int black = 0;
  for (int y = 0; y < 768; ++y) {
    for (int x = 0; x < 800; ++x) black += scene.at(x, y) == CLR_BLACK;
  }
  EXPECT_EQ(black, 0);
  EXPECT_EQ(scene.at(900, 400), CLR_BLACK);
}

TEST(EdgeMatching, PlacesAndWaypointsOfBothZonesAreLabelled) {
  struct Case {
    const char* what;
    int mtZone;  // the zone of the only misc-transport map, the last map drawn
  };
  const Case cases[] = {
      {"misc-transport map in the view's zone", 18},
      {"misc-transport map in the neighbour zone", 17},
  };
  struct Spot {
    double latitude, longitude;
  };
  const Spot westPlace{39.095, -78.004}, eastPlace{39.105, -77.981};
  const Spot westWaypoint{39.092, -78.008}, eastWaypoint{39.108, -77.985};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HundredKScene scene(5, 39.1, -77.992);
    mapdraw::DrawingSettings& s = scene.rig.settings;
    ASSERT_EQ(scene.view().utmZone, 18);
    scene.addMap(LayerHy, zoneMap("CONHYB01", 18, 39.0, -78.0, 39.25, -77.75));
    scene.addMap(LayerHy, zoneMap("CONHYA01", 17, 39.0, -78.25, 39.25, -78.0));
    scene.addMap(LayerRd, zoneMap("CONRDA01", 17, 39.0, -78.25, 39.25, -78.0));
    scene.addMap(LayerRd, zoneMap("CONRDB01", 18, 39.0, -78.0, 39.25, -77.75));
    scene.addMap(LayerMt, c.mtZone == 17 ? zoneMap("CONMTA01", 17, 39.0, -78.25, 39.25, -78.0)
                                         : zoneMap("CONMTB01", 18, 39.0, -78.0, 39.25, -77.75));
    scene.routes("CONRDADM");
    scene.routes("CONRDBDM");
    // Each place-name file holds its places in the grid of its own zone.
    const mapdata::UtmCorner w = utmIn(17, westPlace.latitude, westPlace.longitude);
    const mapdata::UtmCorner e = utmIn(18, eastPlace.latitude, eastPlace.longitude);
    scene.places("CONMSAXX").place(10, "Westside", w.northing / 100.0, w.easting / 100.0);
    scene.places("CONMSBXX").place(10, "Eastside", e.northing / 100.0, e.easting / 100.0);
    s.waypointOn = 1;
    scene.rig.service.shownResolutionIndex = 3;
    {
      std::lock_guard lock(s.placesMutex);
      s.places.assign(2, {});
      for (int i = 0; i < 2; ++i) {
        const Spot& spot = i == 0 ? westWaypoint : eastWaypoint;
        s.places[static_cast<std::size_t>(i)].latitude = spot.latitude;
        s.places[static_cast<std::size_t>(i)].longitude = spot.longitude;
      }
    }

    ASSERT_EQ(scene.draw(), DrawingEnd::Returned);
    EXPECT_TRUE(platform::messageLog().empty());
    auto near = [&](const Spot& spot, int colour) {
      const auto [x, y] = truePel(scene.view(), 18, spot.latitude, spot.longitude);
      int n = 0;
      for (int dy = -5; dy <= 5; ++dy) {
        for (int dx = -5; dx <= 5; ++dx) n += scene.at(static_cast<int>(x) + dx, static_cast<int>(y) + dy) == colour;
      }
      return n;
    };
    EXPECT_GT(near(westPlace, platform::CLR_DARKGREEN), 0) << "the neighbour zone's place, turned";
    EXPECT_GT(near(eastPlace, platform::CLR_DARKGREEN), 0) << "the view's zone's place";
    EXPECT_GT(near(westWaypoint, CLR_RED), 0) << "a waypoint west of the zone edge";
    EXPECT_GT(near(eastWaypoint, CLR_RED), 0) << "a waypoint east of it";
  }
}

// A view in zone 18 west of whose edge the maps of zone 17 are matched, with a misc-transport map
// of zone 17 as the last map drawn (its file as given, or the scene's empty one).
void zoneEdgeScene(HundredKScene& scene, const std::string* lastMapBytes = nullptr) {
  scene.addMap(LayerHy, zoneMap("CONHYB01", 18, 39.0, -78.0, 39.25, -77.75));
  scene.addMap(LayerHy, zoneMap("CONHYA01", 17, 39.0, -78.25, 39.25, -78.0));
  scene.addMap(LayerMt, zoneMap("CONMTA01", 17, 39.0, -78.25, 39.25, -78.0));
  if (lastMapBytes != nullptr) scene.raw("CONMTA01", *lastMapBytes);
  scene.write();
}

// Runs the drawing thread's routine on the calling thread, into the scene's bitmap; returns the
// drawn view, none when the drawing failed.
SharedMapView runDrawingThread(HundredKScene& scene) {
  mapdraw::DrawingService& s = scene.rig.service;
  {
    std::lock_guard lock(s.drawingViewMutex);
    s.drawPs = scene.surface;
  }
  scene.rig.mapWindow.mapWindowOpen = 0;
  s.mapDrawState = MapDrawRequested;
  MapView view = scene.view();
  view.surface = scene.surface;
  {
    // As the request leaves it: the level whose failures the drawing tells.
    std::lock_guard lock(s.drawingViewMutex);
    s.requestedView = std::make_shared<const MapView>(view);
  }
  mapdraw::mapDrawThread(scene.rig.parts(), nullptr, view);
  std::lock_guard lock(s.drawingViewMutex);
  return s.drawnView;
}

TEST(LiveMapThread, TheDrawnViewHasTheNeighbourTurnAndPlacesAFixThereWhereItsMapsLie) {
  HundredKScene scene(5, 39.1, -77.992);
  zoneEdgeScene(scene);
  // The pass alone, for where it places the maps.
  ASSERT_EQ(scene.draw(), DrawingEnd::Returned);
  ASSERT_TRUE(scene.placement.turn.has_value());
  const ZoneTurn t = *scene.placement.turn;

  const SharedMapView drawn = runDrawingThread(scene);
  ASSERT_EQ(scene.rig.service.mapDrawState, MapDrawFinished);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->utmZone, 18);
  EXPECT_EQ(drawn->neighbour.zone, 17);
  EXPECT_EQ(drawn->zoneOriginX, scene.view().originX);
  EXPECT_EQ(drawn->neighbour.originX, t.originX);
  EXPECT_EQ(drawn->neighbour.pivotX, t.pivotX);
  EXPECT_EQ(drawn->neighbour.pivotY, t.pivotY);
  EXPECT_EQ(drawn->neighbour.rotationCos, t.rotationCos);
  EXPECT_EQ(drawn->neighbour.rotationSin, t.rotationSin);
  // The view stays in its own zone, whatever zone the last map drawn was in.
  EXPECT_EQ(drawn->zone, 18);
  EXPECT_EQ(drawn->originX, scene.view().originX);
  // A fix west of the zone edge (zone 17) is placed by the turn where it truly lies on the view.
  const platform::Point p = mapdraw::fixToPel(*drawn, 39.095, -78.004);
  const auto [x, y] = truePel(scene.view(), 18, 39.095, -78.004);
  EXPECT_NEAR(p.x, x, 2.0);
  EXPECT_NEAR(p.y, y, 2.0);
}

TEST(LiveMapThread, WithoutANeighbourMatchNoPointOfAnotherZoneHasAPlace) {
  HundredKScene scene(5, 39.83, -77.23);
  scene.addMap(LayerHy, scene.covering("CONHYA01"));
  scene.write();
  const SharedMapView drawn = runDrawingThread(scene);
  ASSERT_EQ(scene.rig.service.mapDrawState, MapDrawFinished);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->neighbour.zone, 0);
  // So a fix in another zone is not placed with a turn that no drawing found: the edge test asks
  // for a view centred on it.
  MapView shown = *drawn;
  const mapdraw::FixPosition fix = mapdraw::fixPosition(39.83, -78.2);
  ASSERT_NE(fix.utm.entry[0].zone, shown.utmZone);
  const std::optional<mapdraw::NextView> next = mapdraw::hundredKEdgeTest(shown, fix, 1024, 768);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->zone, fix.utm.entry[0].zone);
  EXPECT_EQ(next->leadOffsetX, 0.0);
}

TEST(LiveMapThread, ADrawingThatFailsOnANeighbourMapLeavesNoDrawnView) {
  HundredKScene scene(5, 39.1, -77.992);
  // The neighbour zone's water map without the map of the view's zone that its edge meets.
  scene.addMap(LayerHy, zoneMap("CONHYA01", 17, 39.0, -78.25, 39.25, -78.0));
  scene.write();
  ASSERT_EQ(scene.draw(), DrawingEnd::Ended);
  ASSERT_EQ(scene.placement.neighbourZone, 17);

  const SharedMapView drawn = runDrawingThread(scene);
  ASSERT_EQ(scene.rig.service.mapDrawState, MapDrawFailed);
  // Nothing of the failed drawing is published; its requester looks at the view it asked for.
  EXPECT_EQ(drawn, nullptr);
}

// A damaged map file does not blank the map: a water-area file cut short is told, naming the
// file, the water read before the damage stays, the roads are drawn and the drawing finishes with
// its view kept; told once while the level keeps drawing over it.
TEST(LiveMapThread, AWaterAreaFileCutShortIsToldAndTheDrawingFinishes) {
  HundredKScene scene(5, 39.83, -77.23);
  scene.addMap(LayerHy, scene.covering("CONHYA01"));
  scene.addMap(LayerRd, scene.covering("CONRDA01"));
  scene.routes("CONRDADM");
  scene.lines("CONRDA01").line(BLACK_ROAD, 0, 0, 0, 0, scene.pels({{100, 200}, {900, 200}}));
  dexgen::LineFileWriter waterAreas;
  waterAreas.line(WATER_LINE, 0, 0, 0, 0, scene.pels({{100, 400}, {900, 400}}));
  waterAreas.record({WATER_LINE, 0, 0, 0, 0, 10}, scene.pels({{100, 500}, {900, 500}}));
  scene.raw("CONWAA01", std::string(asText(waterAreas.bytes)));
  scene.write();

  for (int drawing = 0; drawing < 2; ++drawing) {
    SCOPED_TRACE(drawing);
    scene.surface = mapSurface();
    const SharedMapView drawn = runDrawingThread(scene);
    EXPECT_EQ(scene.rig.service.mapDrawState, MapDrawFinished);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->surface, scene.surface);
    EXPECT_EQ(scene.at(500, 200), CLR_BLACK) << "the roads";
    EXPECT_EQ(scene.at(500, 400), CLR_BLUE) << "the water read before the damage";
    EXPECT_EQ(scene.at(500, 500), CLR_PALEGRAY) << "the record cut short";
    ASSERT_EQ(platform::messageLog().size(), 1u) << "told once";
    EXPECT_EQ(platform::messageLog()[0].text,
              "Bytes Read not equal to stored bytes; processing terminated.\nc:\\100K\\PA\\CONWAA01.DEX");
    EXPECT_EQ(platform::messageLog()[0].title, "Digital Line Graphs 6");
  }
}

TEST(DrawingWorkspace, DrawingsWithSeparateWorkspacesShareNothing) {
  HundredKScene scene(5, 39.83, -77.23);
  scene.addMap(LayerHy, scene.covering("CONHYA01"));
  scene.addMap(LayerRd, scene.covering("CONRDA01"));
  scene.routes("CONRDADM").route(5, "I-5");
  scene.lines("CONRDA01").line(1700300, 5, 0, 0, 0, scene.pels({{100, 200}, {900, 200}}));
  const auto other = std::make_unique<mapdraw::DrawingWorkspace>();
  other->routeNames[6][0] = mapdata::RouteName{'U', 'S', '1'};

  // In the service's own workspace: the other is left as it was.
  ASSERT_EQ(scene.draw(), DrawingEnd::Returned);
  EXPECT_STREQ(scene.workspace().routeNames[5][0].data(), "I-5");
  EXPECT_EQ(scene.workspace().hundredK.routeLabelCount, 1);
  EXPECT_EQ(scene.workspace().liveMaps.placeNameFiles.count, 1);
  EXPECT_STREQ(other->routeNames[6][0].data(), "US1");
  EXPECT_EQ(other->routeNames[5][0][0], '\0');
  EXPECT_EQ(other->hundredK.routeLabelCount, 0);
  EXPECT_EQ(other->liveMaps.placeNameFiles.count, 0);

  // In the other: its own rows are blanked and filled, and the service's own stay.
  scene.workspace().routeNames[6][0] = mapdata::RouteName{'P', 'A', '9'};
  scene.rig.service.mapDrawState = MapDrawDrawing;
  mapdraw::MapDrawContext context(scene.rig.service, *other);
  context.surface = scene.surface.get();
  context.view = scene.view();
  mapdraw::HundredKPlacement placement;
  ASSERT_EQ(mapdraw::runDrawingStep([&] { mapdraw::drawLiveMaps(context, placement); }), DrawingEnd::Returned);
  EXPECT_STREQ(other->routeNames[6][0].data(), "   ");
  EXPECT_STREQ(other->routeNames[5][0].data(), "I-5");
  EXPECT_EQ(other->hundredK.routeLabelCount, 1);
  EXPECT_STREQ(scene.workspace().routeNames[6][0].data(), "PA9");
}

TEST(LiveMapThread, DrawsWhileTheWindowThreadNotesPlaces) {
  HundredKScene scene(5, 39.83, -77.23);
  scene.addMap(LayerHy, scene.covering("CONHYA01"));
  scene.lines("CONHYA01").line(WATER_LINE, 1, 0, 0, 0, scene.pels({{100, 300}, {900, 300}}));
  scene.write();
  mapdraw::DrawingService& s = scene.rig.service;
  mapdraw::DrawingSettings& settings = scene.rig.settings;
  {
    std::lock_guard lock(s.drawingViewMutex);
    s.drawPs = scene.surface;
  }
  settings.waypointOn = 1;
  scene.rig.mapWindow.mapWindowOpen = 0;
  s.mapDrawState = MapDrawRequested;
  MapView view = mapdraw::mapSeries(5).viewAround(5, 39830000.0, -77230000.0, 1024, 768);
  view.surface = scene.surface;
  mapdraw::startMapDrawThread(scene.rig.parts(), nullptr, platform::PriorityClass::NoChange, view);
  for (int i = 0; i < 2000 && s.mapDrawThread.running(); ++i) {
    std::lock_guard lock(settings.placesMutex);
    // The table grows and starts again, as loads and captures make it do.
    if (i % 100 == 0) settings.places.clear();
    mapdata::PlaceRecord p;
    p.latitude = 39.83;
    p.longitude = -77.23;
    settings.places.push_back(p);
  }
  s.mapDrawThread.join();
  EXPECT_EQ(s.mapDrawState, MapDrawFinished);
  EXPECT_EQ(scene.at(500, 300), CLR_BLUE);
}

}  // namespace
