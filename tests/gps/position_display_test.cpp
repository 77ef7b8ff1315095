#include "gps/position_display.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "geodesy/utm.h"
#include "gps/picture_map.h"
#include "gps/site_tour.h"
#include "mapdraw/draw_thread.h"
#include "mapdraw/map_series.h"
#include "platform/surface.h"
#include "platform/window.h"
#include "tests/gps/gps_parts.h"

namespace {

using platform::Point;

std::shared_ptr<platform::Surface> mapSurface(int color = platform::CLR_PALEGRAY) {
  return platform::filledSurface(1024, 768, color);
}

TEST(FixToPel, TwoMillionViewCountsFromItsEastEdge) {
  MapView t;
  t.resolutionIndex = 1;
  t.originX = -77000000.0;  // east edge
  t.originY = 39000000.0;
  t.scaleX = 1000.0;  // pels per degree
  t.scaleY = 1000.0;
  EXPECT_EQ(mapdraw::fixToPel(t, 39.25, -77.0), (Point{1024, 250}));
  EXPECT_EQ(mapdraw::fixToPel(t, 39.5, -77.5), (Point{524, 500}));
}

TEST(FixToPel, HundredKFixInTheNeighbourZoneIsTurnedAboutThePivot) {
  // 78.1 W lies in zone 17; the view is in zone 18, with zone 17 as its neighbour.
  const geodesy::UtmPosition fix = geodesy::utmFromGeographic(40.0, -78.1).entry[0];
  ASSERT_EQ(fix.zone, 17);
  const double e = fix.easting * 100.0;
  const double n = fix.northing * 100.0;
  MapView t;
  t.resolutionIndex = 5;
  t.scaleX = t.scaleY = 0.1;
  t.originX = e - 3005.0;  // the view's west edge in its own zone: not used for this fix
  t.originY = n - 1005.0;
  t.utmZone = 18;
  t.neighbour.zone = 17;
  t.neighbour.originX = e - 2005.0;
  t.neighbour.pivotX = 100.0;
  t.neighbour.pivotY = 50.0;
  t.neighbour.rotationCos = 0.0;  // a quarter turn, so that the turn shows in both axes
  t.neighbour.rotationSin = 1.0;
  // Before the turn (200, 100); turned about (100, 50): (100 - 50, 100 + 50).
  EXPECT_EQ(mapdraw::fixToPel(t, 40.0, -78.1), (Point{50, 150}));

  // The same fix with the view in its own zone is placed from that zone's edge, not turned.
  t.utmZone = 17;
  t.neighbour.zone = 18;
  EXPECT_EQ(mapdraw::fixToPel(t, 40.0, -78.1), (Point{300, 100}));
}

// Pels from fixes for the walk: latitude is x, longitude is y.
const gps::FixToPelFunction plainPel = [](double lat, double lon) {
  return Point{static_cast<int>(lat), static_cast<int>(lon)};
};

struct Walk {
  std::vector<Point> moves, lines;
};

Walk walk(const gps::TrackRing& ring) {
  Walk w;
  gps::walkTrack(
      ring, plainPel, gps::OpenBounds{}, [&](Point p) { w.moves.push_back(p); }, [&](Point p) { w.lines.push_back(p); });
  return w;
}

TEST(TrackWalk, ThirtyFixesGiveTwentyNineLinesFromTheOldest) {
  gps::TrackRing ring;
  // A full ring first, then 30 new fixes: the oldest usable entry is the one after the newest.
  for (int i = 0; i < 200; ++i) ring.store(0.0, 0.0);
  for (int i = 0; i < 30; ++i) ring.store(100 + i, 300);
  const Walk w = walk(ring);
  ASSERT_EQ(w.moves.size(), 1u);
  EXPECT_EQ(w.moves[0], (Point{100, 300}));
  ASSERT_EQ(w.lines.size(), 29u);
  EXPECT_EQ(w.lines.front(), (Point{101, 300}));
  EXPECT_EQ(w.lines.back(), (Point{129, 300}));
  EXPECT_EQ(ring.writeIndex, 30);
}

TEST(TrackWalk, UnusableEntriesArePassedOver) {
  struct Case {
    const char* name;
    std::vector<gps::TrackEntry> fixes;
    std::size_t moves, lines;
  };
  const Case cases[] = {
      {"empty ring", {}, 0, 0},
      {"one fix", {{500, 300}}, 1, 0},
      {"on the left edge: not inside", {{0, 300}, {500, 300}, {600, 300}}, 1, 1},
      {"beyond the top", {{500, 300}, {500, 768}, {600, 300}}, 1, 1},
      {"latitude 0.0 is unfilled", {{500, 300}, {0.0, 300}, {600, 300}}, 1, 1},
      {"all outside", {{-5, 300}, {1024, 300}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gps::TrackRing ring;
    for (const gps::TrackEntry& e : c.fixes) ring.store(e.latitude, e.longitude);
    const Walk w = walk(ring);
    EXPECT_EQ(w.moves.size(), c.moves);
    EXPECT_EQ(w.lines.size(), c.lines);
  }
}

TEST(TrackRing, StoreWrapsAfterTheLastEntry) {
  gps::TrackRing ring;
  for (int i = 0; i < 200; ++i) ring.store(1 + i, 1);
  EXPECT_EQ(ring.writeIndex, 200);
  ring.store(7, 7);
  EXPECT_EQ(ring.writeIndex, 1);
  EXPECT_EQ(ring.entries[0].latitude, 7);
  EXPECT_EQ(ring.entries[199].latitude, 200);
}

// The red pels of the circles: around p, away from the cross's arms.
int circlePels(const platform::Surface& s, Point p) {
  int red = 0;
  for (int dx = -10; dx <= 10; ++dx) {
    for (int dy = -10; dy <= 10; ++dy) {
      if (std::abs(dx) <= 2 || std::abs(dy) <= 2) continue;
      const double d = std::hypot(dx, dy);
      if (d < 5.5 || d > 9.5) continue;
      if (s.queryPel({p.x + dx, p.y + dy}) == platform::CLR_RED) ++red;
    }
  }
  return red;
}

TEST(Marker, CirclesStayAwayFromTheMapEdges) {
  struct Case {
    Point p;
    bool circles;
  };
  const Case cases[] = {
      {{5, 300}, false},   {{8, 300}, false},    {{9, 9}, true},      {{300, 8}, false},
      {{1015, 300}, true}, {{1016, 300}, false}, {{500, 759}, true},  {{500, 760}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.p.x) + "," + std::to_string(c.p.y));
    auto s = mapSurface(platform::CLR_WHITE);
    gps::SaveUnder saveUnder;
    s->setCurrentPosition(c.p);
    gps::moveMarker(*s, saveUnder, c.p, gps::MarkerLimits{});
    EXPECT_EQ(circlePels(*s, c.p) > 0, c.circles);
    EXPECT_EQ(s->currentPosition(), c.p);
  }
}

TEST(Marker, CrossIsLimitedToTheMap) {
  auto s = mapSurface(platform::CLR_WHITE);
  gps::SaveUnder saveUnder;
  s->setCurrentPosition({5, 300});
  gps::moveMarker(*s, saveUnder, {5, 300}, gps::MarkerLimits{});
  EXPECT_EQ(s->queryPel({0, 300}), platform::CLR_RED);
  EXPECT_EQ(s->queryPel({17, 300}), platform::CLR_RED);
  EXPECT_EQ(s->queryPel({20, 300}), platform::CLR_WHITE);
  EXPECT_EQ(s->queryPel({5, 288}), platform::CLR_RED);
  EXPECT_EQ(s->queryPel({5, 312}), platform::CLR_RED);
  EXPECT_EQ(s->queryPel({5, 315}), platform::CLR_WHITE);

  s->setCurrentPosition({1020, 765});
  gps::moveMarker(*s, saveUnder, {1020, 765}, gps::MarkerLimits{});
  EXPECT_EQ(s->queryPel({1023, 765}), platform::CLR_RED);
  EXPECT_EQ(s->queryPel({1020, 767}), platform::CLR_RED);
  // The first marker was erased.
  EXPECT_EQ(s->queryPel({0, 300}), platform::CLR_WHITE);
}

// A label of the map: black letters in a box that the track and the marker run through. Its pels
// stay as the map has them while the rest of the track and marker are drawn, and when the marker
// moves on, what was under it comes back.
TEST(Marker, TheTrackAndTheMarkerPassUnderTheLabels) {
  auto s = mapSurface();
  const LabelBox box{300, 298, 340, 310};
  s->setColor(platform::CLR_BLACK);
  for (int x = 302; x <= 338; x += 4) {
    s->move({x, 300});
    s->line({x, 308});
  }
  const auto boxPelsOf = [&](const platform::Surface& surface) {
    std::vector<int> pels;
    for (int y = box.bottom; y <= box.top; ++y)
      for (int x = box.left; x <= box.right; ++x) pels.push_back(surface.queryPel({x, y}));
    return pels;
  };
  const auto boxPels = [&] { return boxPelsOf(*s); };
  const std::vector<int> label = boxPels();
  const std::vector<LabelBox> labels{box};

  gps::SaveUnder saveUnder;
  const Point p1{320, 304}, p2{400, 304}, p3{460, 304};
  s->setCurrentPosition(p1);
  gps::takeSaveUnder(*s, saveUnder, p1);
  gps::moveMarker(*s, saveUnder, p1, gps::MarkerLimits{}, labels);
  EXPECT_EQ(boxPels(), label) << "the marker on the label";
  EXPECT_GT(circlePels(*s, p1), 0) << "the marker round it is drawn";
  EXPECT_EQ(s->queryPel({320, 294}), platform::CLR_RED) << "its cross below the label";

  gps::moveMarker(*s, saveUnder, p2, gps::MarkerLimits{}, labels);
  EXPECT_EQ(boxPels(), label) << "the track across the label";
  EXPECT_EQ(s->queryPel({360, 304}), platform::CLR_DARKCYAN) << "the track beyond it";
  EXPECT_EQ(s->queryPel({320, 294}), platform::CLR_PALEGRAY) << "the old marker erased";

  gps::moveMarker(*s, saveUnder, p3, gps::MarkerLimits{}, labels);
  EXPECT_EQ(boxPels(), label);

  // The whole track drawn again, on the map as published, passes under it too.
  auto published = mapSurface();
  const std::vector<int> blank = boxPelsOf(*published);
  gps::TrackRing ring;
  ring.store(290, 304);
  ring.store(360, 304);
  gps::redrawTrack(*published, ring, plainPel, gps::OpenBounds{}, labels);
  EXPECT_EQ(boxPelsOf(*published), blank);
  EXPECT_EQ(published->queryPel({295, 304}), platform::CLR_DARKCYAN);
  EXPECT_EQ(published->queryPel({350, 304}), platform::CLR_DARKCYAN);
}

// On a map of device scale 2 the label's device pels are kept: its slanted strokes, finer than
// the map's own pels, are the same after the track and the marker have passed under it.
TEST(Marker, TheLabelsOfAScaledMapKeepTheirDevicePels) {
  auto s = platform::filledSurface(1024, 768, platform::CLR_PALEGRAY, 2);
  const LabelBox box{300, 298, 340, 310};
  s->setColor(platform::CLR_BLACK);
  for (int x = 302; x <= 334; x += 4) {
    s->move({x, 300});
    s->line({x + 3, 308});
  }
  const auto boxDevicePels = [&] {
    const QImage& image = s->image();
    return image.copy(2 * box.left, image.height() - 2 * (box.top + 1), 2 * (box.right - box.left + 1),
                      2 * (box.top - box.bottom + 1));
  };
  const QImage label = boxDevicePels();
  const std::vector<LabelBox> labels{box};
  gps::SaveUnder saveUnder;
  const Point p1{320, 304}, p2{400, 304};
  s->setCurrentPosition(p1);
  gps::takeSaveUnder(*s, saveUnder, p1);
  gps::moveMarker(*s, saveUnder, p1, gps::MarkerLimits{}, labels);
  EXPECT_EQ(boxDevicePels(), label) << "the marker on the label";
  gps::moveMarker(*s, saveUnder, p2, gps::MarkerLimits{}, labels);
  EXPECT_EQ(boxDevicePels(), label) << "the track across the label";
  EXPECT_EQ(s->queryPel({360, 304}), platform::CLR_DARKCYAN) << "the track beyond it";
}

TEST(Marker, TheOldMarkerIsErasedWhileTheTrackSegmentStays) {
  auto s = mapSurface();
  gps::SaveUnder saveUnder;
  const Point p1{200, 200}, p2{260, 200};
  // As publication places the first marker.
  s->setCurrentPosition(p1);
  gps::takeSaveUnder(*s, saveUnder, p1);
  gps::moveMarker(*s, saveUnder, p1, gps::MarkerLimits{});
  EXPECT_GT(circlePels(*s, p1), 0);
  gps::moveMarker(*s, saveUnder, p2, gps::MarkerLimits{});
  EXPECT_EQ(circlePels(*s, p1), 0);
  EXPECT_EQ(s->queryPel({200, 190}), platform::CLR_PALEGRAY);  // the old cross's lower arm
  EXPECT_EQ(s->queryPel({195, 200}), platform::CLR_PALEGRAY);  // and its left arm
  EXPECT_EQ(s->queryPel({230, 200}), platform::CLR_DARKCYAN);  // the segment from p1 to p2
  EXPECT_GT(circlePels(*s, p2), 0);
  EXPECT_EQ(saveUnder.corner, (Point{240, 180}));
  EXPECT_EQ(saveUnder.width, 40);
  EXPECT_EQ(saveUnder.height, 40);
}

TEST(Marker, TheSaveUnderIsLimitedToTheSurface) {
  auto s = mapSurface();
  gps::SaveUnder saveUnder;
  gps::takeSaveUnder(*s, saveUnder, {1024, 5});
  EXPECT_EQ(saveUnder.corner, (Point{1004, 0}));
  EXPECT_EQ(saveUnder.width, 20);
  EXPECT_EQ(saveUnder.height, 25);
}

// On a map drawn at device scale 2 the save-under keeps device pels: the map under the old
// marker comes back exactly, fine slanted lines and all, with only the track segment added.
TEST(Marker, TheSaveUnderOfAScaledMapPutsBackItsDevicePels) {
  auto s = platform::filledSurface(1024, 768, platform::CLR_PALEGRAY, 2);
  s->setColor(platform::CLR_BLUE);
  for (int i = 0; i < 8; ++i) {
    s->move({170 + 7 * i, 160});
    s->line({190 + 7 * i, 240});
  }
  const QImage before = s->image().copy();
  gps::SaveUnder saveUnder;
  const Point p1{200, 200}, p2{400, 420};
  s->setCurrentPosition(p1);
  gps::takeSaveUnder(*s, saveUnder, p1);
  EXPECT_EQ(saveUnder.surface->scale(), 2);
  gps::moveMarker(*s, saveUnder, p1, gps::MarkerLimits{});
  ASSERT_NE(s->image(), before);
  gps::moveMarker(*s, saveUnder, p2, gps::MarkerLimits{});
  const QImage& after = s->image();
  const std::uint32_t cyan = 0xFF000000u | *platform::colorRgb(platform::CLR_DARKCYAN);
  int changed = 0;
  for (int y = 2 * 180; y < 2 * 220; ++y) {
    for (int x = 2 * 180; x < 2 * 220; ++x) {
      const int row = after.height() - 1 - y;
      if (after.pixel(x, row) == before.pixel(x, row)) continue;
      EXPECT_EQ(after.pixel(x, row), cyan) << x << "," << y;
      ++changed;
    }
  }
  EXPECT_GT(changed, 0) << "the segment from the old marker stays";
  EXPECT_LT(changed, 200);
}

// The window tests place real windows in parts of their own.
class MapWindowAvoidance : public ::testing::Test {
 protected:
  std::unique_ptr<gps_test::GpsParts> parts = std::make_unique<gps_test::GpsParts>();
};

TEST_F(MapWindowAvoidance, TheWindowGoesToTheOtherSideWhenTheMarkerIsUnderIt) {
  const platform::Rect left{0, 0, 240, 192};
  const platform::Rect right{400, 0, 640, 192};
  EXPECT_EQ(gps::mapWindowXAvoiding(left, 640, {100, 100}), 400);
  EXPECT_EQ(gps::mapWindowXAvoiding(right, 640, {500, 100}), 0);
  EXPECT_EQ(gps::mapWindowXAvoiding(left, 640, {500, 100}), -1);
  // Strictly inside only.
  EXPECT_EQ(gps::mapWindowXAvoiding(left, 640, {240, 100}), -1);
  EXPECT_EQ(gps::mapWindowXAvoiding(left, 640, {100, 192}), -1);
  EXPECT_EQ(gps::mapWindowXAvoiding(left, 640, {0, 100}), -1);
}

long plainProc(platform::WindowHandle, unsigned, platform::MParam, platform::MParam) { return 0; }


TEST_F(MapWindowAvoidance, PlacingTheMarkerMovesTheRealWindowOnTheWindowThread) {
  gps_test::GpsParts& s = *parts;
  platform::WindowHandle client = platform::createMainWindow("test", {}, plainProc, std::nullopt, 640, 480);
  ASSERT_NE(client, nullptr);
  platform::WindowHandle map = platform::createChildWindow(client, 0, 0, 240, 192, plainProc);
  s.mapFrameWindow = map;
  s.mapClientWindow = map;
  {
    std::lock_guard lock(s.surfaceMutex);
    s.shownMap.surface = mapSurface();
  }
  const int clientWidth = platform::windowRect(client).right;

  gps::PositionDisplay display{s};
  display.mainClient = client;
  gps::placeMarker(display, {100, 100}, gps::MarkerLimits{});
  platform::runPostedCalls();
  EXPECT_EQ(platform::windowFrameRect(map).left, clientWidth - 240);
  EXPECT_EQ(platform::windowFrameRect(map).bottom, 0);

  gps::placeMarker(display, {clientWidth - 100, 100}, gps::MarkerLimits{});
  platform::runPostedCalls();
  EXPECT_EQ(platform::windowFrameRect(map).left, 0);
  EXPECT_EQ(s.mainViewMode.load(), MainViewFollow);

  platform::destroyWindow(map);
}

// A 2000K drawing finished by the drawing thread: level 2, east edge 77 W, 1000 pels per degree.
class PublishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gps_test::GpsParts& s = *parts;
    drawn = mapSurface();
    {
      std::scoped_lock lock(s.drawingViewMutex, s.surfaceMutex);
      s.drawPs = drawn;
      s.shownMap.surface = mapSurface(platform::CLR_BLUE);
    }
    view.resolutionIndex = 1;
    view.originX = -77000000.0;
    view.originY = 39000000.0;
    view.extentX = 1024000.0;
    view.extentY = 768000.0;
    view.scaleX = 1000.0;
    view.scaleY = 1000.0;
    view.aspect = 1.7;
    view.surface = drawn;
    s.selectedResolution = 2;
    mapdraw::keepDrawnView(s, view);
    s.mapDrawState = MapDrawFinished;
    s.mainViewMode = MainViewWholePicture;
  }
  // The marker's placing queues a call to the window thread that looks at these parts: it runs
  // while they still exist.
  void TearDown() override { platform::runPostedCalls(); }
  std::unique_ptr<gps_test::GpsParts> parts = std::make_unique<gps_test::GpsParts>();
  std::shared_ptr<platform::Surface> drawn;
  MapView view;
};

TEST_F(PublishTest, TheDrawnMapIsShownWithTheTrackAndTheMarker) {
  gps_test::GpsParts& s = *parts;
  gps::PositionDisplay display{s};
  display.ring.store(39.25, -77.5);  // pel (524, 250)
  display.ring.store(39.25, -77.4);  // about (624, 250)
  display.ring.store(39.25, -77.3);
  gps::publishDrawing(display, {.latitude = 39.25, .longitude = -77.25});

  {
    std::scoped_lock lock(s.drawingViewMutex, s.surfaceMutex);
    EXPECT_EQ(s.shownMap.surface, drawn);
    EXPECT_EQ(s.drawPs, nullptr);
  }
  EXPECT_EQ(s.mapDrawState.load(), MapDrawIdle);
  EXPECT_EQ(display.shownMap, 1);
  EXPECT_EQ(s.shownResolutionIndex.load(), 1);
  const SharedMapView shown = shownViewSnapshot(s);
  EXPECT_EQ(shown->surface, drawn);
  EXPECT_EQ(shown->originX, -77000000.0);
  EXPECT_EQ(shown->aspect, 1.7);
  EXPECT_DOUBLE_EQ(s.centreLatitudeMicro, 39250000.0);
  EXPECT_DOUBLE_EQ(s.centreLongitudeMicro, -77250000.0);
  EXPECT_EQ(shownMapSnapshot(s).markerX, 774);
  EXPECT_EQ(shownMapSnapshot(s).markerY, 250);
  EXPECT_EQ(s.mainViewMode.load(), MainViewFollow);
  EXPECT_EQ(drawn->queryPel({574, 250}), platform::CLR_DARKCYAN);
  EXPECT_EQ(drawn->queryPel({674, 250}), platform::CLR_DARKCYAN);
  EXPECT_GT(circlePels(*drawn, {774, 250}), 0);
  EXPECT_EQ(drawn->currentPosition(), (Point{774, 250}));

  // The walk left the ring alone: the next fix goes to the oldest entry's place after the newest.
  EXPECT_EQ(display.ring.writeIndex, 3);
  display.ring.store(39.3, -77.2);
  EXPECT_EQ(display.ring.entries[3].latitude, 39.3);
}

TEST_F(PublishTest, AHundredKViewIsShownWithItsNeighbourFitAndTheFixPlacedByIt) {
  gps_test::GpsParts& s = *parts;
  // Zone 18's view with the maps of zone 17 fitted to it; the fix lies in zone 17.
  const geodesy::UtmPosition fix = geodesy::utmFromGeographic(40.0, -78.1).entry[0];
  ASSERT_EQ(fix.zone, 17);
  view.resolutionIndex = 5;
  view.scaleX = view.scaleY = 0.1;
  view.zone = view.utmZone = 18;
  view.neighbour.zone = 17;
  view.originX = view.zoneOriginX = 30000000.0;
  view.originY = fix.northing * 100.0 - 1005.0;
  view.neighbour.originX = fix.easting * 100.0 - 2005.0;
  view.neighbour.pivotX = 100.0;
  view.neighbour.pivotY = 50.0;
  view.neighbour.rotationCos = 0.0;
  view.neighbour.rotationSin = 1.0;
  mapdraw::keepDrawnView(s, view);
  gps::PositionDisplay display{s};
  gps::publishDrawing(display, {.latitude = 40.0, .longitude = -78.1});
  const SharedMapView shown = shownViewSnapshot(s);
  EXPECT_EQ(shown->originX, 30000000.0);
  EXPECT_EQ(shown->zone, 18);
  EXPECT_EQ(shown->utmZone, 18);
  EXPECT_EQ(shown->neighbour.zone, 17);
  EXPECT_EQ(shown->neighbour.originX, view.neighbour.originX);
  EXPECT_EQ(s.shownResolutionIndex.load(), 5);
  // The marker stands where the neighbour's fit puts the fix: (200, 100) turned about (100, 50).
  EXPECT_EQ(shownMapSnapshot(s).markerX, 50);
  EXPECT_EQ(shownMapSnapshot(s).markerY, 150);
  // A 100K map does not move the view centre to the fix.
  EXPECT_NE(s.centreLatitudeMicro.load(), 40000000.0);
}

TEST(MapTitle, NamesTheProgramAndTheLevel) {
  EXPECT_EQ(gps::mapTitle(4), "Quendrel - Digital Line Graph - Map Resolution 4");
}

}  // namespace

namespace platform {
QWidget* clientWidgetOf(WindowHandle window);
}  // namespace platform

namespace {

// Whatever the tour shows (a picture map, a site), the main window's title names the program first.
TEST(MainWindowTitle, TheToursTitlesNameTheProgramFirst) {
  auto parts = std::make_unique<gps_test::GpsParts>();
  platform::WindowHandle client = platform::createMainWindow("Quendrel - Version 1.0", {}, plainProc, std::nullopt, 640, 480);
  ASSERT_NE(client, nullptr);
  gps::PositionDisplay display{*parts};
  display.mainClient = client;
  display.mainFrame = platform::frameOf(client);
  const gps::TourServices services = gps::programTourServices(display);
  gps::SiteRecord site{};
  const std::string name = "Seminary";
  std::copy(name.begin(), name.end(), site.name.begin());
  const struct {
    std::string shown;
    const char* title;
  } cases[] = {
      {"Seminary Ridge_Map", "Quendrel - Seminary Ridge_Map"},
      {gps::siteTitle(site), "Quendrel - Morvantine Site Seminary"},
  };
  for (const auto& c : cases) {
    services.setTitle(c.shown);
    platform::runPostedCalls();
    EXPECT_EQ(platform::clientWidgetOf(client)->window()->windowTitle().toStdString(), c.title);
  }
}

}  // namespace
