// Which levels have maps around a position: the detailed maps from the loaded catalogue, the
// overview from its files on the drive and the reach of each state's boundaries; and the nearest
// level with maps to the one wanted.
#include "mapdraw/map_coverage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "mapdraw/map_series.h"
#include "mapdraw/drawing_service.h"
#include "tests/mapdraw/two_million_fixture.h"

namespace {

using namespace test_support;

// A detailed sheet, 39 to 40 N and 78 to 77 W, as the catalogue lists it.
constexpr double SHEET_SOUTH = 39.0;
// One kilometre in degrees of latitude, near enough.
constexpr double KM = 1.0 / 111.0;

// An overview boundary line at the latitude, from 78 W to 77 W, in micro-degrees.
std::vector<mapdata::DexPoint> boundaryAt(double latitude) {
  const auto y = static_cast<std::int32_t>(std::lround(latitude * 1000000.0));
  return {{-78000000, y}, {-77500000, y}, {-77000000, y}};
}

class MapCoverage : public ::testing::Test {
 protected:
  void SetUp() override { ensureGui(); }

  void catalogueTheSheet() {
    mapdata::MapCatalogue& c = service->catalogue;
    c.waterCatalogue[0] = squareWaterMap("c:\\100K\\PA\\GETHYA01.DEX", 18, SHEET_SOUTH, -78.0);
    c.catalogueCount[mapdata::CatalogueHy] = 1;
  }
  // Every overview file of the five areas, Virginia's boundary along the latitude.
  void overviewWithBoundaryAt(double latitude) {
    TwoMillionData data;
    data.lines("VA", BD).line(1600000, 0, 0, 3, 3, boundaryAt(latitude));
    data.writeTo(drives);
  }

  std::optional<int> nearest(int wanted, double latitude) const {
    return mapdraw::nearestLevelWithMaps(*service, wanted, latitude, -77.5);
  }
  bool has(int index, double latitude) const { return mapdraw::levelHasMaps(*service, index, latitude, -77.5); }

  // Where the catalogue is loaded: a new one for a test, or for a case that starts afresh.
  std::unique_ptr<mapdraw::DrawingService> service = std::make_unique<mapdraw::DrawingService>();
  TempDrives drives{'C'};
};

// The detailed levels have maps where a view of the level around the position meets a water map
// of the catalogue: the wider level 4 reaches a sheet 5 km away, levels 5 and 6 do not.
TEST_F(MapCoverage, DetailedLevelsHaveMapsWhereTheirViewMeetsACataloguedSheet) {
  catalogueTheSheet();
  const double inside = 39.5, fiveKmSouth = SHEET_SOUTH - 5 * KM, farSouth = 38.0;
  for (int index : {3, 4, 5}) EXPECT_TRUE(has(index, inside)) << index;
  EXPECT_TRUE(has(3, fiveKmSouth));
  EXPECT_FALSE(has(4, fiveKmSouth));
  EXPECT_FALSE(has(5, fiveKmSouth));
  EXPECT_FALSE(has(3, farSouth));
  // No overview files on the drive: no overview level has maps, even on the sheet.
  for (int index : {0, 1, 2}) EXPECT_FALSE(has(index, inside)) << index;
}

TEST_F(MapCoverage, OverviewLevelsHaveMapsWhereABoundaryReachesIntoTheirView) {
  // Level 1 is 2 degrees high, level 2 0.45, level 3 0.26: a boundary 0.2 degrees north is in
  // the views of levels 1 and 2 only.
  overviewWithBoundaryAt(39.7);
  EXPECT_TRUE(has(0, 39.5));
  EXPECT_TRUE(has(1, 39.5));
  EXPECT_FALSE(has(2, 39.5));
  EXPECT_TRUE(has(2, 39.65));
  // Far beyond every area (the demo's overview seen from Massachusetts).
  EXPECT_FALSE(has(0, 42.46));
  // No catalogue: no detailed level.
  EXPECT_FALSE(has(3, 39.7));
}

TEST_F(MapCoverage, OverviewCoverageTellsMissingFilesFromAViewBeyondTheAreas) {
  using mapdraw::OverviewCoverage;
  const mapdata::PathBuffer pathTemplate = mapdata::makePathBuffer("c:\\2000K\\xxxxxxxx.xxx");
  const auto view = [](int index, double latitude) {
    return mapdraw::mapSeries(index).viewAround(index, latitude * 1000000.0, -77500000.0, 1024, 768);
  };
  struct Case {
    const char* name;
    const char* missing;  // nullptr: every file is there
    int index;
    double latitude;
    bool mapWindow;
    OverviewCoverage expected;
  };
  const Case cases[] = {
      {"all there, in view", nullptr, 1, 39.6, false, OverviewCoverage::Maps},
      {"all there, beyond", nullptr, 1, 42.0, false, OverviewCoverage::NothingInView},
      {"no boundaries of an area beyond", "NCBDLE01.DEX", 1, 39.6, false, OverviewCoverage::FilesMissing},
      {"no route names of an area beyond", "NCTRARDM.DEX", 1, 39.6, false, OverviewCoverage::FilesMissing},
      {"no water of the area in view", "VAHYLE01.DEX", 1, 39.6, false, OverviewCoverage::FilesMissing},
      {"no water at level 1, not opened there", "VAHYLE01.DEX", 0, 39.6, false, OverviewCoverage::Maps},
      {"no towns in view", "VAMSBMSP.DEX", 1, 39.6, false, OverviewCoverage::FilesMissing},
      {"no towns, map window", "VAMSBMSP.DEX", 0, 39.6, true, OverviewCoverage::Maps},
      {"no roads of an area beyond", "NCTRLE01.DEX", 1, 39.6, false, OverviewCoverage::Maps},
      {"no boundaries beyond, map window", "NCBDLE01.DEX", 0, 39.6, true, OverviewCoverage::FilesMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDrives fresh{'C'};
    TwoMillionData data;
    data.lines("VA", BD).line(1600000, 0, 0, 3, 3, boundaryAt(39.7));
    if (c.missing) data.missing.insert(c.missing);
    data.writeTo(fresh);
    EXPECT_EQ(mapdraw::overviewCoverage(pathTemplate, view(c.index, c.latitude), c.mapWindow), c.expected);
  }
}

// A boundary file that cannot be read counts as reaching everywhere, so the drawing goes on to
// report it with its own message; a file changed on the drive is read again.
TEST_F(MapCoverage, DamagedOrChangedBoundaryFiles) {
  TwoMillionData first;
  first.lines("VA", BD).line(1600000, 0, 0, 3, 3, boundaryAt(39.7));
  first.writeTo(drives);
  EXPECT_TRUE(has(1, 39.6));
  EXPECT_FALSE(has(1, 42.0));

  TwoMillionData damaged;
  damaged.raw["VABDLE01.DEX"] = std::string(10, '\1');
  damaged.writeTo(drives);
  EXPECT_TRUE(has(1, 42.0)) << "a damaged file is the drawing's to report";

  TwoMillionData moved;
  moved.lines("VA", BD).line(1600000, 0, 0, 3, 3, boundaryAt(42.1));
  moved.writeTo(drives);
  EXPECT_TRUE(has(1, 42.0));
  EXPECT_FALSE(has(1, 39.6));
}

// The nearest level with maps: the one wanted when it has them; else the nearest, the more
// detailed of two at the same distance; none where no level has.
TEST_F(MapCoverage, NearestLevelWithMaps) {
  struct Case {
    const char* name;
    bool overview;  // the overview, Virginia's boundary 0.2 degrees north of fiveKmSouth
    bool sheet;     // the detailed sheet in the catalogue
    int wanted;
    double latitude;
    std::optional<int> expected;
  };
  const double inside = 39.5, fiveKmSouth = SHEET_SOUTH - 5 * KM;
  const Case cases[] = {
      {"converted drive, overview wanted", false, true, 1, inside, 3},
      {"converted drive, lowest level wanted", false, true, 0, inside, 3},
      {"converted drive, level 6 wanted", false, true, 5, inside, 5},
      {"only level 4 reaches the sheet", false, true, 5, fiveKmSouth, 3},
      {"overview only, detailed wanted", true, false, 5, fiveKmSouth, 1},
      {"level 3 has none, levels 2 and 4 have: the detailed one", true, true, 2, fiveKmSouth, 3},
      {"the wanted level has maps", true, true, 1, fiveKmSouth, 1},
      {"no maps anywhere near", true, true, 2, 30.0, std::nullopt},
      {"no maps at all", false, false, 1, inside, std::nullopt},
      {"a wanted index out of range is held to the levels", false, true, 9, inside, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDrives fresh{'C'};
    service = std::make_unique<mapdraw::DrawingService>();
    if (c.sheet) catalogueTheSheet();
    if (c.overview) {
      TwoMillionData data;
      data.lines("VA", BD).line(1600000, 0, 0, 3, 3, boundaryAt(fiveKmSouth + 0.2));
      data.writeTo(fresh);
    }
    EXPECT_EQ(nearest(c.wanted, c.latitude), c.expected);
  }
}

}  // namespace
