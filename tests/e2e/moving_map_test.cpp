// The moving map end to end: the real program offscreen on a drive of one 100K water map, a
// receiver played by nmea_replay on a pseudo-terminal. The traveller stands at the start of the
// first map, then drives east across the east fifth of the view; the program draws the map ahead
// and shows it with the marker and the track.
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "geodesy/utm.h"
#include "tests/support/process.h"
#include "tools/dexgen/dex_writer.h"

namespace fs = std::filesystem;

namespace {

// The profile's line for a main window of 640 by 480, smaller than the map it follows over.
constexpr const char* SMALL_WINDOW_LINE = "WindowPlacement=0 0 640 480 0\n";

// Where GPS start centres the first map, and the level 6 view: 250000 cm high.
constexpr double START_LATITUDE = 39.93772;
constexpr double START_LONGITUDE = -77.10432;
constexpr double VIEW_HEIGHT_CM = 250000.0;
constexpr double VIEW_WIDTH_CM = VIEW_HEIGHT_CM * 1024.0 / 768.0;
constexpr int ZONE = 18;

constexpr std::uint32_t BLUE = 0x0000ff;
constexpr std::uint32_t RED = 0xff0000;
constexpr std::uint32_t DARK_CYAN = 0x008080;
constexpr std::uint32_t GREEN = 0x00ff00;
constexpr std::uint32_t WHITE = 0xffffff;
constexpr std::uint32_t BLACK = 0x000000;
constexpr std::uint32_t PALE_GRAY = 0xcccccc;

const geodesy::UtmPosition START = geodesy::utmFromGeographic(START_LATITUDE, START_LONGITUDE).entry[0];

// A point east and north of the start, in fractions of the view's width and height.
mapdata::DexPoint cmAt(double east, double north) {
  return {static_cast<std::int32_t>(START.easting * 100 + east * VIEW_WIDTH_CM),
          static_cast<std::int32_t>(START.northing * 100 + north * VIEW_HEIGHT_CM)};
}

geodesy::GeographicPosition geographicAt(double east, double north) {
  const mapdata::DexPoint p = cmAt(east, north);
  return geodesy::geographicFromUtm(p.y / 100.0, p.x / 100.0, ZONE);
}

// The drive: the catalogues and one water map around the start, with two north-south streams:
// one inside the first view (0.2 of a view west of the start), one beyond its east edge (0.6
// east), which only a map drawn ahead of the traveller shows.
void writeDrive(const fs::path& c) {
  const std::string mapPath = "c:\\100K\\PA\\HYTEST01.DEX";
  const double margin = 0.1;
  const mapdata::GeoCorner sw{START_LATITUDE - margin, START_LONGITUDE - margin};
  const mapdata::GeoCorner nw{START_LATITUDE + margin, START_LONGITUDE - margin};
  const mapdata::GeoCorner ne{START_LATITUDE + margin, START_LONGITUDE + margin};
  const mapdata::GeoCorner se{START_LATITUDE - margin, START_LONGITUDE + margin};
  const auto utmCorner = [](const mapdata::GeoCorner& g) {
    const geodesy::UtmPosition u = geodesy::utmFromGeographic(g.latitude, g.longitude).entry[0];
    return mapdata::UtmCorner{u.northing * 100, u.easting * 100};
  };
  dexgen::CatalogueFileWriter water;
  water.waterMap(dexgen::waterCatalogueRecord(dexgen::catalogueRecord(mapPath, ZONE, sw, nw, ne, se), utmCorner(sw),
                                              utmCorner(nw), utmCorner(ne), utmCorner(se)));
  ASSERT_TRUE(water.save(c / "100K" / "MAPHYXXX.DEX"));
  for (const char* name : {"MAPMTXXX.DEX", "MAPRDXXX.DEX", "MAPRRXXX.DEX"}) {
    ASSERT_TRUE(dexgen::CatalogueFileWriter{}.save(c / "100K" / name));
  }
  dexgen::LineFileWriter streams;
  for (const double east : {-0.2, 0.6}) {
    const std::vector<mapdata::DexPoint> line{cmAt(east, -0.45), cmAt(east, 0.45)};
    streams.line(500000, 0, 0, 0, 0, line);
  }
  ASSERT_TRUE(streams.save(c / "100K" / "PA" / "HYTEST01.DEX"));
  ASSERT_TRUE(dexgen::LineFileWriter{}.save(c / "100K" / "PA" / "WATEST01.DEX"));
}

struct Snapshot {
  QImage image;
  std::uint32_t at(int x, int y) const { return image.pixel(x, image.height() - 1 - y) & 0xffffffu; }
  // Pels of the colour in the columns from left to right (exclusive), lower-left origin.
  int count(std::uint32_t rgb, int left = 0, int right = -1) const {
    if (right < 0) right = image.width();
    int n = 0;
    for (int x = left; x < right; ++x)
      for (int y = 0; y < image.height(); ++y) n += at(x, y) == rgb;
    return n;
  }
  // The mean column of the colour's pels; -1 when there are none.
  double meanX(std::uint32_t rgb) const {
    double sum = 0;
    int n = 0;
    for (int x = 0; x < image.width(); ++x)
      for (int y = 0; y < image.height(); ++y)
        if (at(x, y) == rgb) {
          sum += x;
          ++n;
        }
    return n ? sum / n : -1;
  }
};

TEST(MovingMap, FollowsTheTravellerAndDrawsTheMapAheadAcrossTheEdge) {
  const testsupport::TempFolder dir("quendrel-moving-");
  writeDrive(dir / "c");

  // Standing at the start for 40 s of journey, then 40 s east to 0.35 of a view from the start:
  // the fix crosses into the east fifth of the first view (0.3) on the way, about 37 s after the
  // replay starts (twice real time). The map drawn ahead is the next one shown after the first:
  // the snapshot waits for it, shown with the traveller between 0.3 and 0.35. The maps are drawn
  // in the idle-time class, so on a busy machine they take their time: the script waits for
  // them generously.
  const geodesy::GeographicPosition stop = geographicAt(0.35, 0.0);
  const double knots = 0.35 * VIEW_WIDTH_CM / 100.0 / 40.0 / 0.514444;
  {
    std::ofstream journey(dir / "journey.txt");
    char line[128];
    std::snprintf(line, sizeof line, "%.7f %.7f %.2f 40\n%.7f %.7f 0\n", START_LATITUDE, START_LONGITUDE, knots,
                  stop.latitude, stop.longitude);
    journey << line;
  }
  // A window smaller than the map, which it follows over.
  std::ofstream(dir / "profile.ini") << "[ZE_ZAV]\n" << SMALL_WINDOW_LINE;
  std::ofstream(dir / "script.txt") << "menu 326\n"  // level 6, chosen while idle
                                       "menu 267\n"  // GPS
                                       "wait-published 60000\n"
                                       "snapshot " << (dir / "start.png").string() << "\n"
                                       "wait-published 120000\n"
                                       "snapshot " << (dir / "ahead.png").string() << "\n"
                                       // a snapshot paints the window as it is, child windows
                                       // and read-out included
                                       "menu 801\n"  // Data On
                                       "menu 805\n"  // Open Window
                                       "snapshot " << (dir / "window.png").string() << "\n"
                                       "menu 806\n"  // Close Window
                                       "snapshot " << (dir / "closed.png").string() << "\n"
                                       "menu 268\n"
                                       "menu 265\n";
  const testsupport::ProcessResult run =
      testsupport::runProgramOnJourney(dir.string(), {"--rate", "2", "--step", "1"}, std::chrono::seconds(280));
  ASSERT_FALSE(run.timedOut) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("message:"), std::string::npos) << run.err;

  const Snapshot start{QImage(QString::fromStdString((dir / "start.png").string()))};
  const Snapshot ahead{QImage(QString::fromStdString((dir / "ahead.png").string()))};
  ASSERT_FALSE(start.image.isNull()) << run.err;
  ASSERT_FALSE(ahead.image.isNull()) << run.err;

  // The first map: the marker near the middle of the window, the western stream left of it and
  // nothing east of it (the eastern stream lies beyond the first map).
  const double first = start.meanX(RED);
  EXPECT_GT(start.count(RED), 20) << "the marker";
  EXPECT_NEAR(first, 320, 60);
  EXPECT_GT(start.count(BLUE, 0, static_cast<int>(first)), 100) << "the stream inside the first view";
  EXPECT_EQ(start.count(BLUE, static_cast<int>(first), start.image.width()), 0);

  // The map drawn ahead: the eastern stream ahead of the traveller, and the track behind the
  // marker, redrawn on the new map.
  EXPECT_GT(ahead.count(RED), 20) << "the marker";
  const double marker = ahead.meanX(RED);
  // The stream stands 0.25 to 0.3 of a view (256 to 307 pels) east of the traveller.
  EXPECT_GT(ahead.count(BLUE, static_cast<int>(marker) + 200, static_cast<int>(marker) + 320), 100)
      << "the stream east of the first map";
  EXPECT_GT(ahead.count(DARK_CYAN, 0, static_cast<int>(marker)), 50) << "the track behind the traveller";
  EXPECT_EQ(ahead.count(DARK_CYAN, static_cast<int>(marker) + 20, ahead.image.width()), 0);
  // On the new map the traveller stands in its western half: the view was moved a quarter ahead.
  EXPECT_LT(marker, 400);

  // The map window at the lower-left corner, green until a drawing fills it, over the read-out
  // panel, whose right part shows the speed label in black and its value in the map's colour.
  const Snapshot window{QImage(QString::fromStdString((dir / "window.png").string()))};
  ASSERT_FALSE(window.image.isNull());
  EXPECT_EQ(window.at(120, 100), GREEN);
  EXPECT_EQ(window.at(300, 1), WHITE);
  EXPECT_EQ(window.at(120, 250), PALE_GRAY) << "above the map window";
  int labelBlack = 0, valueRed = 0;
  for (int x = 300; x < 400; ++x) {
    for (int y = 4; y < 20; ++y) {
      labelBlack += x < 340 && window.at(x, y) == BLACK;
      valueRed += x >= 345 && window.at(x, y) == RED;
    }
  }
  EXPECT_GT(labelBlack, 0) << "\"Speed =\"";
  EXPECT_GT(valueRed, 0) << "the speed";
  int secondUnitRed = 0, fixLabelBlack = 0;
  for (int x = 400; x < 500; ++x) {
    for (int y = 4; y < 20; ++y) {
      secondUnitRed += x < 468 && window.at(x, y) == RED;
      fixLabelBlack += x >= 470 && window.at(x, y) == BLACK;
    }
  }
  EXPECT_GT(secondUnitRed, 0) << "the speed in km/h";
  EXPECT_GT(fixLabelBlack, 0) << "\"Fix =\"";

  // Closed again: the main window paints the corner with the map.
  const Snapshot closed{QImage(QString::fromStdString((dir / "closed.png").string()))};
  ASSERT_FALSE(closed.image.isNull());
  EXPECT_EQ(closed.count(GREEN), 0);
  EXPECT_EQ(closed.at(120, 100), PALE_GRAY);
}

// Concord, Massachusetts: far from where the program's first view stands, in another zone.
constexpr double CONCORD_LATITUDE = 42.4601;
constexpr double CONCORD_LONGITUDE = -71.3496;

// A drive of one water map around Concord, with a north-south stream 0.2 of a view west of it.
void writeConcordDrive(const fs::path& c) {
  const std::string mapPath = "c:\\100K\\MA\\HYTEST02.DEX";
  const double margin = 0.1;
  const mapdata::GeoCorner sw{CONCORD_LATITUDE - margin, CONCORD_LONGITUDE - margin};
  const mapdata::GeoCorner nw{CONCORD_LATITUDE + margin, CONCORD_LONGITUDE - margin};
  const mapdata::GeoCorner ne{CONCORD_LATITUDE + margin, CONCORD_LONGITUDE + margin};
  const mapdata::GeoCorner se{CONCORD_LATITUDE - margin, CONCORD_LONGITUDE + margin};
  const geodesy::UtmPosition centre = geodesy::utmFromGeographic(CONCORD_LATITUDE, CONCORD_LONGITUDE).entry[0];
  const auto utmCorner = [&](const mapdata::GeoCorner& g) {
    const geodesy::UtmPosition u = geodesy::utmFromGeographic(g.latitude, g.longitude).entry[0];
    return mapdata::UtmCorner{u.northing * 100, u.easting * 100};
  };
  dexgen::CatalogueFileWriter water;
  water.waterMap(dexgen::waterCatalogueRecord(dexgen::catalogueRecord(mapPath, centre.zone, sw, nw, ne, se),
                                              utmCorner(sw), utmCorner(nw), utmCorner(ne), utmCorner(se)));
  ASSERT_TRUE(water.save(c / "100K" / "MAPHYXXX.DEX"));
  for (const char* name : {"MAPMTXXX.DEX", "MAPRDXXX.DEX", "MAPRRXXX.DEX"}) {
    ASSERT_TRUE(dexgen::CatalogueFileWriter{}.save(c / "100K" / name));
  }
  const auto at = [&](double east, double north) {
    return mapdata::DexPoint{static_cast<std::int32_t>(centre.easting * 100 + east * VIEW_WIDTH_CM),
                             static_cast<std::int32_t>(centre.northing * 100 + north * VIEW_HEIGHT_CM)};
  };
  dexgen::LineFileWriter streams;
  streams.line(500000, 0, 0, 0, 0, std::vector<mapdata::DexPoint>{at(-0.2, -0.45), at(-0.2, 0.45)});
  ASSERT_TRUE(streams.save(c / "100K" / "MA" / "HYTEST02.DEX"));
  ASSERT_TRUE(dexgen::LineFileWriter{}.save(c / "100K" / "MA" / "WATEST02.DEX"));
}

// A traveller who stopped in Concord starts there again: the profile keeps the last fix, and the
// first map of GPS mode is drawn around it, without first failing around the usual start. On a
// first run (no last fix) that first drawing is made around the usual start and says so.
TEST(MovingMap, GpsStartsWhereTheTravellerStopped) {
  struct Case {
    const char* name;
    std::string profile;
    bool notOnMaps;  // "No detailed map of this area on the drives." before the map of Concord
  };
  char kept[128];
  std::snprintf(kept, sizeof kept, "[ZE_ZAV]\nLAST_LATITUDE=%.6f\nLAST_LONGITUDE=%.6f\n", CONCORD_LATITUDE,
                CONCORD_LONGITUDE);
  const Case cases[] = {{"the last fix kept", kept, false}, {"a first run", "[ZE_ZAV]\n", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testsupport::TempFolder dir("quendrel-lastfix-");
    writeConcordDrive(dir / "c");
    std::ofstream(dir / "profile.ini") << c.profile << SMALL_WINDOW_LINE;
    {
      // Standing in Concord for longer than the run lasts.
      std::ofstream journey(dir / "journey.txt");
      char line[128];
      std::snprintf(line, sizeof line, "%.6f %.6f 1 600\n%.6f %.6f 0\n", CONCORD_LATITUDE, CONCORD_LONGITUDE,
                    CONCORD_LATITUDE + 0.001, CONCORD_LONGITUDE);
      journey << line;
    }
    std::ofstream(dir / "script.txt") << "menu 326\n"  // level 6
                                         "menu 267\n"  // GPS
                                         // the first map shown: a failed first drawing is made
                                         // again around the traveller at his next fix
                                         "wait-published 60000\n"
                                         "snapshot " << (dir / "start.png").string() << "\n"
                                         "menu 268\n"  // Reset: keeps the last fix
                                         "menu 265\n";
    const testsupport::ProcessResult run =
        testsupport::runProgramOnJourney(dir.string(), {"--step", "1"}, std::chrono::seconds(150));
    ASSERT_FALSE(run.timedOut) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("No detailed map of this area on the drives.") != std::string::npos, c.notOnMaps) << run.err;

    // Either way the map of Concord is shown in the end, with the traveller in its middle.
    const Snapshot start{QImage(QString::fromStdString((dir / "start.png").string()))};
    ASSERT_FALSE(start.image.isNull()) << run.err;
    EXPECT_GT(start.count(RED), 20) << "the marker";
    EXPECT_NEAR(start.meanX(RED), 320, 60);
    EXPECT_GT(start.count(BLUE), 100) << "the stream west of the traveller";

    // The profile keeps where the traveller was for the next run.
    std::ifstream in(dir / "profile.ini");
    const std::string profile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(profile.find("LAST_LATITUDE=42.46"), std::string::npos) << profile;
    EXPECT_NE(profile.find("LAST_LONGITUDE=-71.34"), std::string::npos) << profile;
    }
}

}  // namespace
