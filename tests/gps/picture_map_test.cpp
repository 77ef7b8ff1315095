#include "gps/picture_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/surface.h"
#include "tests/gps/gps_parts.h"
#include "tests/support/tour_files.h"

namespace {

using platform::Point;
using test_support::MapEdges;

gps::TourConfiguration load(const std::vector<std::string>& maps, const std::vector<std::string>& sites) {
  gps::TourConfiguration c;
  gps::loadConfigurationFrom(2, test_support::mapsFile(maps), test_support::sitesFile(sites), c);
  return c;
}

std::shared_ptr<platform::Surface> paleSurface(int width, int height) {
  return platform::filledSurface(width, height, platform::CLR_PALEGRAY);
}

// 1/64 degree of latitude on 312.5 pels: 20000 pels per degree both ways. Every value here is
// exact in binary, so that no pel is a truncation away from where the test expects it.
const MapEdges RADIUS_MAP{39.828125, 39.8125, -77.21875, -77.25, 0.0, 0.0, 0, 0, 625, 312.5};

TEST(PictureMap, SiteCircleForTwentyThousandPelsPerDegreeHasARadiusOfEight) {
  gps::TourConfiguration c = load({test_support::mapRecord(1, "m.bmp", "M", 2, 1, RADIUS_MAP)},
                                  {test_support::siteRecord(1, "Centre", 2, 39.8203125, -77.234375)});
  const gps::PictureMapCalibration cal = gps::calibratePictureMap(c.pictureMap(1), c.siteLatMargin);
  EXPECT_DOUBLE_EQ(cal.sy, 20000.0);
  EXPECT_EQ(cal.r, 17);

  auto surface = paleSurface(640, 480);
  ASSERT_EQ(gps::drawSites(*surface, c, c.pictureMap(1), cal), 1);
  // 1/128 degree above the south edge and 1/64 east of the west edge.
  const Point centre{312, 156};
  EXPECT_EQ(surface->queryPel({centre.x + 8, centre.y}), platform::CLR_DARKGREEN);
  EXPECT_EQ(surface->queryPel({centre.x, centre.y - 8}), platform::CLR_DARKGREEN);
  EXPECT_EQ(surface->queryPel(centre), platform::CLR_PALEGRAY);
  EXPECT_EQ(surface->queryPel({centre.x + 5, centre.y}), platform::CLR_PALEGRAY);
  EXPECT_EQ(surface->queryPel({centre.x + 11, centre.y}), platform::CLR_PALEGRAY);

  // Once visited the site is dark red.
  c.site(1).visited = 1;
  gps::drawSites(*surface, c, c.pictureMap(1), cal);
  EXPECT_EQ(surface->queryPel({centre.x + 8, centre.y}), platform::CLR_DARKRED);
}

TEST(PictureMap, SiteCircleSizeIsHeldBetweenOneAndTwoHundredFiftyFive) {
  gps::PictureMapRecord map;
  map.north = 40.0;
  map.south = 39.0;
  map.east = -77.0;
  map.west = -78.0;
  map.pelRight = 640;
  map.pelTop = 10;  // 10 pels per degree
  EXPECT_EQ(gps::calibratePictureMap(map, gps::SITE_LAT_MARGIN).r, 1);
  map.pelTop = 1000000;  // a million pels per degree
  EXPECT_EQ(gps::calibratePictureMap(map, gps::SITE_LAT_MARGIN).r, 255);
}

TEST(PictureMap, CalibrationMapsTheMapsCornersToItsPelCorners) {
  // Effective edges 40.125 N, 39.625 S, 76.875 W (east) and 77.125 W (west); the offsets are part
  // of the edges, the pels describe where those edges lie in the picture.
  const MapEdges e{40.0, 39.5, -77.0, -77.25, 0.125, 0.125, 10, 20, 650, 500};
  const gps::TourConfiguration c = load({test_support::mapRecord(1, "m.bmp", "M", 2, 1, e)}, {});
  const gps::PictureMapRecord& map = c.pictureMap(1);
  const gps::PictureMapCalibration cal = gps::calibratePictureMap(map, gps::SITE_LAT_MARGIN);
  EXPECT_EQ(cal.px0, 10);
  EXPECT_EQ(cal.py0, 20);
  EXPECT_DOUBLE_EQ(cal.sx, 2560.0);
  EXPECT_DOUBLE_EQ(cal.sy, 960.0);
  struct Case {
    const char* corner;
    double latitude, longitude;
    Point pel;
  };
  const Case cases[] = {
      {"south-west", 39.625, -77.125, {10, 20}},
      {"north-west", 40.125, -77.125, {10, 500}},
      {"north-east", 40.125, -76.875, {650, 500}},
      {"south-east", 39.625, -76.875, {650, 20}},
      {"middle", 39.875, -77.0, {330, 260}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.corner);
    EXPECT_EQ(gps::pictureFixToPel(cal, map, k.latitude, k.longitude), k.pel);
  }
}

TEST(PictureMap, SitesOnOrBeyondTheMapsEdgesAreNotDrawn) {
  const gps::TourConfiguration c =
      load({test_support::mapRecord(1, "m.bmp", "M", 2, 1, RADIUS_MAP)},
           {
               test_support::siteRecord(1, "OnSouth", 2, 39.8125, -77.234375),
               test_support::siteRecord(2, "OnWest", 2, 39.8203125, -77.25),
               test_support::siteRecord(3, "Outside", 2, 39.9, -77.234375),
               // Inside by its stored position, drawn at its effective one on the north edge.
               test_support::siteRecord(4, "Offset", 2, 39.8203125, -77.234375, {1001}, 0, 0.0078125, 0.0),
           });
  const gps::PictureMapCalibration cal = gps::calibratePictureMap(c.pictureMap(1), c.siteLatMargin);
  auto surface = paleSurface(640, 480);
  EXPECT_EQ(gps::drawSites(*surface, c, c.pictureMap(1), cal), 1);
  EXPECT_EQ(surface->queryPel({312 + 8, 312}), platform::CLR_DARKGREEN);
  EXPECT_EQ(surface->queryPel({312 + 8, 156}), platform::CLR_PALEGRAY);
}

// The picture-map step with the picture loader and the window replaced by recorders. The detail
// map (scale code 3) is 1/32 degree square on 512 pels, 16384 pels per degree; the overview
// (code 1) holds it and more, 3/32 degree on 384 pels.
double latAt(int pelY) { return 39.8125 + pelY / 16384.0; }
double lonAt(int pelX) { return -77.25 + pelX / 16384.0; }
Fix fixAt(double latitude, double longitude) { return {.latitude = latitude, .longitude = longitude}; }

class PictureMapStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.collection = CollectionGettysburg;
    s.tourState = TourTracking;
    gps::loadConfigurationFrom(
        2,
        test_support::mapsFile({
            test_support::mapRecord(1, "overview.bmp", "Gettysburg_Area", 2, 1,
                                    {39.875, 39.78125, -77.1875, -77.28125, 0, 0, 0, 0, 384, 384}),
            test_support::mapRecord(2, "detail.bmp", "Round_Tops_Detail", 2, 3,
                                    {39.84375, 39.8125, -77.21875, -77.25, 0, 0, 0, 0, 512, 512}),
        }),
        test_support::sitesFile({test_support::siteRecord(1, "Seminary", 2, latAt(256), lonAt(128))}), tour.config);
    tour.services.loadPicture = [this](std::string_view path, const PictureReady& ready) {
      loaded.emplace_back(path);
      if (failLoads) {
        std::lock_guard lock(s.surfaceMutex);
        s.shownMap.surface = nullptr;
        return false;
      }
      const int size = path == "overview.bmp" ? 384 : 512;
      auto surface = paleSurface(size, size);
      if (ready) ready(*surface);
      std::lock_guard lock(s.surfaceMutex);
      s.shownMap.surface = surface;
      return true;
    };
    tour.services.setTitle = [this](const std::string& title) { titles.push_back(title); };
    tour.services.closeSound = [] {};
    tour.services.invalidate = [] {};
  }

  std::shared_ptr<platform::Surface> shown() {
    std::lock_guard lock(s.surfaceMutex);
    return s.shownMap.surface;
  }

  void step(int pelX, int pelY) {
    display.ring.store(latAt(pelY), lonAt(pelX));
    gps::pictureMapStep(display, tour, fixAt(latAt(pelY), lonAt(pelX)));
  }

  const std::unique_ptr<gps_test::GpsParts> parts = std::make_unique<gps_test::GpsParts>();
  gps_test::GpsParts& s = *parts;
  gps::PositionDisplay display{s};
  gps::TourContext tour;
  std::vector<std::string> loaded;
  std::vector<std::string> titles;
  bool failLoads = false;
};

TEST_F(PictureMapStepTest, FirstFixLoadsTheMapOfTheFirstScaleCodeThatHoldsIt) {
  step(320, 256);
  ASSERT_EQ(loaded, (std::vector<std::string>{"detail.bmp"}));
  EXPECT_EQ(titles, (std::vector<std::string>{"Round Tops Detail"}));
  EXPECT_EQ(display.shownMap, 2);
  EXPECT_EQ(s.collectionMapShown.load(), 1);
  EXPECT_EQ(s.mainViewMode.load(), MainViewFollow);
  auto surface = shown();
  EXPECT_EQ(surface->queryPel({320, 256}), platform::CLR_RED);
  EXPECT_EQ(surface->queryPel({328, 256}), platform::CLR_RED);
  // r = trunc(0.000883 x 16384) = 14: a circle of 7 pels radius.
  EXPECT_EQ(surface->queryPel({128 + 7, 256}), platform::CLR_DARKGREEN);
  EXPECT_EQ(shownMapSnapshot(s).markerX, 320);
  EXPECT_EQ(shownMapSnapshot(s).markerY, 256);

  // The next fix on the same map moves the marker without loading again; the track joins them.
  step(340, 256);
  EXPECT_EQ(loaded.size(), 1u);
  EXPECT_EQ(surface->queryPel({340, 256}), platform::CLR_RED);
  EXPECT_EQ(surface->queryPel({324, 256}), platform::CLR_DARKCYAN);
}

TEST_F(PictureMapStepTest, LeavingTheMapOrAResolutionChangeChoosesTheMapAgain) {
  step(320, 256);
  EXPECT_EQ(display.shownMap, 2);
  // South of the detail map: the overview holds it, and keeps it while it holds the fix.
  step(320, -100);
  EXPECT_EQ(display.shownMap, 1);
  EXPECT_EQ(loaded.back(), "overview.bmp");
  EXPECT_EQ(titles.back(), "Gettysburg Area");
  step(320, 256);
  EXPECT_EQ(display.shownMap, 1);

  // A resolution command clears collectionMapShown: the map is chosen again by the level's order.
  s.collectionMapShown = 0;
  step(320, 256);
  EXPECT_EQ(display.shownMap, 2);
  s.collectionMapShown = 0;
  s.mapScaleOrder[0] = 1;
  s.mapScaleOrder[1] = 2;
  s.mapScaleOrder[2] = 3;
  step(320, 256);
  EXPECT_EQ(display.shownMap, 1);
  EXPECT_EQ(loaded, (std::vector<std::string>{"detail.bmp", "overview.bmp", "detail.bmp", "overview.bmp"}));
}

TEST_F(PictureMapStepTest, NoMapHoldsTheFixAndThePictureStays) {
  step(320, 256);
  auto before = shown();
  gps::pictureMapStep(display, tour, fixAt(41.0, -77.2));
  EXPECT_EQ(display.shownMap, 0);
  EXPECT_EQ(loaded.size(), 1u);
  EXPECT_EQ(shown(), before);
}

TEST_F(PictureMapStepTest, AFixOnTheEdgeIsOnTheMapButGetsNoMarker) {
  moveShownMarker(s, -1, shownMapSnapshot(s).markerY);
  // The detail's west edge: inside its bounds, but its pel x is 0, not inside the pels.
  step(0, 256);
  EXPECT_EQ(display.shownMap, 2);
  EXPECT_EQ(shownMapSnapshot(s).markerX, -1);
  auto surface = shown();
  for (int x = 0; x < 20; ++x) EXPECT_NE(surface->queryPel({x, 256}), platform::CLR_RED) << x;
}

// The sites are drawn on a picture before it is shown, so a picture that cannot be loaded gets
// none; the view follows the map all the same, with its title.
TEST_F(PictureMapStepTest, AMapPictureThatCannotBeLoadedStillSetsTheViewAndTitle) {
  failLoads = true;
  s.mainViewMode = MainViewWholePicture;
  step(320, 256);
  EXPECT_EQ(loaded, (std::vector<std::string>{"detail.bmp"}));
  EXPECT_EQ(titles, (std::vector<std::string>{"Round Tops Detail"}));
  EXPECT_EQ(display.shownMap, 2);
  EXPECT_EQ(s.mainViewMode.load(), MainViewFollow);
  EXPECT_EQ(display.saveUnder.width, 0);
  EXPECT_EQ(shown(), nullptr);

  s.mainViewMode = MainViewWholePicture;
  gps::reloadAfterVisit(display, tour, fixAt(latAt(256), lonAt(320)));
  EXPECT_EQ(loaded.size(), 2u);
  EXPECT_EQ(s.mainViewMode.load(), MainViewFollow);
  EXPECT_EQ(display.saveUnder.width, 0);
}

TEST_F(PictureMapStepTest, ReloadAfterAVisitShowsTheVisitedSiteAndTheTrackOnTheMap) {
  // Fixes on the detail map and one off every map, in the ring.
  display.ring.store(latAt(128), lonAt(64));
  display.ring.store(latAt(192), lonAt(128));
  display.ring.store(41.0, -77.0);
  display.ring.store(latAt(192), lonAt(192));
  step(320, 256);
  ASSERT_EQ(display.shownMap, 2);

  // The site's pictures replace the map during the visit; the site is then visited.
  {
    std::lock_guard lock(s.surfaceMutex);
    s.shownMap.surface = paleSurface(100, 100);
  }
  s.mainViewMode = MainViewWholePicture;
  tour.config.site(1).visited = 1;
  gps::reloadAfterVisit(display, tour, fixAt(latAt(256), lonAt(320)));
  EXPECT_EQ(loaded.back(), "detail.bmp");
  EXPECT_EQ(titles.back(), "Round Tops Detail");
  EXPECT_EQ(s.mainViewMode.load(), MainViewFollow);
  auto surface = shown();
  ASSERT_EQ(surface->width(), 512);
  EXPECT_EQ(surface->queryPel({128 + 7, 256}), platform::CLR_DARKRED);
  // The track: (64, 128) to (128, 192) to (192, 192) to (320, 256); the fix off the map is
  // passed over, not joined.
  EXPECT_EQ(surface->queryPel({96, 160}), platform::CLR_DARKCYAN);
  EXPECT_EQ(surface->queryPel({160, 192}), platform::CLR_DARKCYAN);
  EXPECT_EQ(surface->queryPel({256, 224}), platform::CLR_DARKCYAN);
  EXPECT_EQ(surface->currentPosition(), (Point{320, 256}));
  // No marker yet: the next step draws it.
  EXPECT_NE(surface->queryPel({328, 256}), platform::CLR_RED);
  gps::pictureMapStep(display, tour, fixAt(latAt(256), lonAt(320)));
  EXPECT_EQ(surface->queryPel({328, 256}), platform::CLR_RED);
  EXPECT_EQ(loaded.size(), 2u);
}

TEST_F(PictureMapStepTest, ReloadIsLeftToTheNextLookupWhenTheMapNoLongerHoldsTheFix) {
  step(320, 256);
  gps::reloadAfterVisit(display, tour, fixAt(latAt(-100), lonAt(320)));
  EXPECT_EQ(display.shownMap, 0);
  EXPECT_EQ(loaded.size(), 1u);

  step(320, 256);
  s.collectionMapShown = 0;  // a click ended the visit
  gps::reloadAfterVisit(display, tour, fixAt(latAt(256), lonAt(320)));
  EXPECT_EQ(display.shownMap, 0);
  EXPECT_EQ(loaded.size(), 2u);
}

}  // namespace
