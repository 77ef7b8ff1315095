// The demo drive as committed (data/demo): every map level draws from it without a message, and
// the tour's files are what the program's own readers take.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <QImage>

#include <chrono>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "gps/tour_config.h"
#include "mapdraw/view_geometry.h"
#include "platform/image.h"
#include "shell/program_state.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

const std::string RENDER_MAP = RENDER_MAP_PATH;

fs::path demoDrive() {
  const char* source = std::getenv("QUENDREL_SOURCE_DIR");
  return fs::path(source ? source : ".") / "data" / "demo";
}
fs::path tourFolder() { return demoDrive() / "100K" / "zodizudo"; }

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr QRgb BLUE = 0x0000ff;
constexpr QRgb RED = 0xff0000;
constexpr QRgb DARK_GREEN = 0x008000;
constexpr QRgb PALE_GRAY = 0xcccccc;
constexpr QRgb PARCHMENT = 0xf3ead3;  // the site cards' ground

// A place to look at: its level and centre, and a pel (y upward) whose colour is known there.
struct View {
  const char* what;
  int level;
  double latitude, longitude;
  double pelLatitude, pelLongitude;  // where the pel lies
  QRgb colour;                       // found within a pel of it
};

// The pel of a position in the view of `v`.
std::pair<int, int> pelOf(const View& v) {
  const double extent = resolutionExtent[static_cast<std::size_t>(v.level - 1)];
  if (v.level <= 3) {
    const auto o = mapdraw::overviewView(extent, 1024, 768, v.latitude * 1e6, v.longitude * 1e6);
    return {static_cast<int>(1024 - (o.originX - v.pelLongitude * 1e6) * o.scaleX / 1e6),
            static_cast<int>((v.pelLatitude * 1e6 - o.originY) * o.scaleY / 1e6)};
  }
  const auto h = mapdraw::hundredKView(extent, 1024, 768, geodesy::utmFromGeographic(v.latitude, v.longitude));
  const auto p = geodesy::utmFromGeographic(v.pelLatitude, v.pelLongitude);
  return {static_cast<int>((100 * p.entry[0].easting - h.originX) * h.scale),
          static_cast<int>((100 * p.entry[0].northing - h.originY) * h.scale)};
}

bool colourNear(const QImage& image, int x, int y, QRgb colour) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if ((image.pixel(x + dx, 767 - (y + dy)) & 0xffffff) == colour) return true;
  return false;
}

TEST(DemoData, EveryLevelDrawsWithoutAMessage) {
  const View views[] = {
      // I-81 runs straight from Staunton to Harrisonburg: the middle of that leg is on its line.
      {"level 1, the Shenandoah Valley", 1, 38.3, -78.9, (38.14991 + 38.44957) / 2, (-79.07320 + -78.86892) / 2, RED},
      {"level 2, I-81 at Harrisonburg", 2, 38.3, -78.9, (38.14991 + 38.44957) / 2, (-79.07320 + -78.86892) / 2, RED},
      {"level 3, Hampton Roads, the bay filled", 3, 37.0, -76.3, 37.05, -76.10, BLUE},
      {"level 3, Hampton Roads, land", 3, 37.0, -76.3, 37.08, -76.42, PALE_GRAY},
      {"level 4, Concord and Billerica, the Great Meadows", 4, 42.47, -71.33, 42.4776, -71.3317, BLUE},
      {"level 5, Concord, its place marker", 5, 42.46037, -71.34895, 42.46037, -71.34895, DARK_GREEN},
      {"level 6, Walden Pond filled", 6, 42.4390, -71.3385, 42.4390, -71.3410, BLUE},
  };
  const auto out = fs::path(testsupport::makeTempDir("demo_data"));
  for (const View& v : views) {
    SCOPED_TRACE(v.what);
    char centre[64];
    std::snprintf(centre, sizeof centre, "%.5f,%.5f", v.latitude, v.longitude);
    const auto png = (out / "map.png").string();
    const auto result = testsupport::runProcess(RENDER_MAP, {"--level", std::to_string(v.level), "--center", centre, "--out", png},
                                                {{"QUENDREL_DRIVES", "C=" + demoDrive().string()}});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "state 4\n") << "a message box or a failed drawing";
    const QImage image(QString::fromStdString(png));
    ASSERT_EQ(image.width(), 1024);
    const auto [x, y] = pelOf(v);
    EXPECT_TRUE(colourNear(image, x, y, v.colour)) << "pel " << x << "," << y << " is " << std::hex << image.pixel(x, 767 - y);
  }
  fs::remove_all(out);
}

gps::TourConfiguration parksConfiguration() {
  gps::TourConfiguration config;
  gps::loadConfigurationFrom(5, readFile(tourFolder() / "mapsfile.cfg"), readFile(tourFolder() / "sitefile.cfg"), config);
  return config;
}

TEST(DemoData, ParksConfigurationReadsWhole) {
  const auto config = parksConfiguration();
  EXPECT_EQ(config.pictureMapCount, 3);
  EXPECT_EQ(config.siteCount, 8);
  EXPECT_FALSE(config.skippedMaps.any());
  EXPECT_FALSE(config.skippedSites.any());
  EXPECT_EQ(gps::fieldText(config.site(1).name), "North Bridge");
  EXPECT_EQ(gps::fieldText(config.pictureMap(1).title), "Concord and Lincoln");
  // Other collections find nothing of the Parks tour.
  gps::TourConfiguration travel;
  gps::loadConfigurationFrom(2, readFile(tourFolder() / "mapsfile.cfg"), readFile(tourFolder() / "sitefile.cfg"), travel);
  EXPECT_EQ(travel.pictureMapCount + travel.siteCount, 0);
}

TEST(DemoData, EverySiteHasItsMediaAndLiesOnTheWidestMap) {
  const auto config = parksConfiguration();
  for (int n = 1; n <= config.siteCount; ++n) {
    const auto& site = config.site(n);
    SCOPED_TRACE(gps::fieldText(site.name));
    EXPECT_GT(site.mediaCount, 0);
    for (int i = 0; i < site.mediaCount; ++i) {
      const int item = site.mediaItems[static_cast<std::size_t>(i)];
      const bool picture = item >= 1001 && item <= 1999;
      ASSERT_TRUE(picture || (item >= 2001 && item <= 2999)) << item;
      const fs::path file = tourFolder() / ((picture ? "pict" : "sond") + std::to_string(item) + (picture ? ".bmp" : ".wav"));
      EXPECT_TRUE(fs::is_regular_file(file)) << file;
    }
    // With the widest map first in the scale order, every site is on a map.
    EXPECT_EQ(gps::LookupPictureMap(config, {1, 2, 3}, site.latitude, site.longitude), 1);
  }
  // At level 5 (codes 3, 2, 1) Concord's centre shows the most detailed map, Hartwell Tavern the next.
  EXPECT_EQ(gps::LookupPictureMap(config, {3, 2, 1}, 42.4600, -71.3490), 3);
  EXPECT_EQ(gps::LookupPictureMap(config, {3, 2, 1}, 42.4492, -71.2795), 2);
}

TEST(DemoData, PicturesLoadWithTheSizeTheirMapsGive) {
  const auto config = parksConfiguration();
  std::vector<std::pair<fs::path, std::pair<int, int>>> pictures;
  for (int n = 1; n <= config.pictureMapCount; ++n) {
    const auto& map = config.pictureMap(n);
    std::string file = gps::fieldText(map.fileName);
    for (char& c : file)
      if (c == '\\') c = '/';
    pictures.push_back({demoDrive() / file, {static_cast<int>(map.pelRight), static_cast<int>(map.pelTop)}});
  }
  for (const char* card : {"booktitl.bmp", "pict1001.bmp", "pict1008.bmp"}) pictures.push_back({tourFolder() / card, {640, 480}});
  for (const auto& [path, size] : pictures) {
    SCOPED_TRACE(path.string());
    platform::ImageFile image;
    ASSERT_EQ(image.open(path), platform::ImageOpenResult::Ok);
    EXPECT_EQ(image.header().cx, size.first);
    EXPECT_EQ(image.header().cy, size.second);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(size.first));
    for (int y = 0; y < size.second; ++y) ASSERT_EQ(image.readRow(y, row), size.first) << "row " << y;
  }
}

TEST(DemoData, SoundsAreShortSmallWaves) {
  std::vector<fs::path> sounds = {tourFolder() / "zodizudo.wav", tourFolder() / "sond0001.wav", tourFolder() / "sond0002.wav"};
  for (int item = 2001; item <= 2008; ++item) sounds.push_back(tourFolder() / ("sond" + std::to_string(item) + ".wav"));
  for (const auto& path : sounds) {
    SCOPED_TRACE(path.string());
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_close(file);
    EXPECT_EQ(info.samplerate, 11025);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    EXPECT_GT(info.frames, info.samplerate / 2);
    EXPECT_LT(info.frames, info.samplerate * 15) << "a narration of more than 15 s";
  }
}

TEST(DemoData, EmptyPlacesTraceAndSimulationFiles) {
  for (const char* name : {"placesfl.txt", "tracfile.txt", "simmfile.txt"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::is_regular_file(tourFolder() / name));
    EXPECT_EQ(fs::file_size(tourFolder() / name), 0u);
  }
}

// The share of a snapshot's pels that have the colour.
double share(const QImage& image, QRgb colour) {
  long count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += (image.pixel(x, y) & 0xffffff) == colour;
  return static_cast<double>(count) / (static_cast<double>(image.width()) * image.height());
}

// The real program in the Parks collection on a copy of the drive, with a receiver standing at the
// Old North Bridge: the picture map comes first, then the bridge's card.
TEST(DemoData, ParksTourPresentsTheSiteTheTravellerStandsAt) {
  const fs::path dir = testsupport::makeTempDir("demo_parks");
  fs::copy(demoDrive(), dir / "c", fs::copy_options::recursive);
  std::ofstream(dir / "journey.txt") << "42.4690 -71.3509 0 60\n42.4690 -71.3509 0\n";
  testsupport::BackgroundProcess replay(testsupport::builtProgram("nmea_replay"), {"--waypoints", (dir / "journey.txt").string()});
  const std::string device = replay.firstLine();
  ASSERT_FALSE(device.empty());
  constexpr int SNAPSHOTS = 10;
  std::ofstream script(dir / "script.txt");
  script << "menu 289\nmenu 267\n";  // Parks, then GPS
  for (int i = 0; i < SNAPSHOTS; ++i) script << "wait 2000\nsnapshot " << (dir / ("s" + std::to_string(i) + ".png")).string() << "\n";
  script << "menu 268\nmenu 265\n";
  script.close();
  const auto result = testsupport::runProgramOnScript(dir.string(), device, std::chrono::seconds(120), {{"QUENDREL_AUDIO", "null"}});
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err.find("message:"), std::string::npos) << result.err;
  int firstMap = -1, firstCard = -1;
  for (int i = 0; i < SNAPSHOTS; ++i) {
    const QImage image(QString::fromStdString((dir / ("s" + std::to_string(i) + ".png")).string()));
    ASSERT_FALSE(image.isNull()) << i;
    // The title picture has the cards' ground too: a card counts once the map has shown.
    if (firstMap < 0 && share(image, PALE_GRAY) > 0.5) firstMap = i;
    if (firstMap >= 0 && firstCard < 0 && share(image, PARCHMENT) > 0.5) firstCard = i;
  }
  EXPECT_GE(firstMap, 0) << "the picture map never showed";
  EXPECT_GT(firstCard, firstMap) << "the site's card never showed after the map";
  fs::remove_all(dir);
}

struct Waypoint {
  double latitude, longitude, knots;
  int wait;
};

std::vector<Waypoint> journey(const char* name) {
  std::ifstream in(demoDrive() / "journeys" / name);
  std::vector<Waypoint> out;
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    Waypoint w{0, 0, 0, 0};
    if (!(fields >> w.latitude >> w.longitude >> w.knots)) continue;
    fields >> w.wait;
    out.push_back(w);
  }
  return out;
}

TEST(DemoData, ConcordJourneyStopsAtSitesAtWalkingSpeed) {
  const auto config = parksConfiguration();
  const auto waypoints = journey("concord.txt");
  ASSERT_GT(waypoints.size(), 10u);
  int stops = 0;
  for (std::size_t i = 1; i < waypoints.size(); ++i) {
    const auto& w = waypoints[i];
    if (w.wait < 60) continue;
    ++stops;
    // A stop is at a site, reached at walking speed (the arrival needs 7 knots or less), and is
    // left at 4 knots or more, so that the map comes back after the presentation.
    bool atSite = false;
    for (int n = 1; n <= config.siteCount; ++n)
      atSite = atSite || (std::fabs(config.site(n).latitude - w.latitude) < 1e-6 && std::fabs(config.site(n).longitude - w.longitude) < 1e-6);
    EXPECT_TRUE(atSite) << "stop " << i;
    EXPECT_LE(waypoints[i - 1].knots, 7.0);
    EXPECT_GE(w.knots, 4.0);
  }
  EXPECT_GE(stops, 2);
  // It starts inside the Concord sheet, where the 100K maps are.
  EXPECT_GT(waypoints[0].latitude, 42.375);
  EXPECT_LT(waypoints[0].latitude, 42.5);
}

TEST(DemoData, OverviewJourneyRunsUpI81) {
  const auto waypoints = journey("overview.txt");
  ASSERT_GE(waypoints.size(), 10u);
  for (const auto& w : waypoints) {
    EXPECT_GT(w.latitude, 37.0);
    EXPECT_LT(w.latitude, 42.0);
    EXPECT_GE(w.knots, 40.0);
  }
  EXPECT_LT(waypoints.front().latitude, waypoints.back().latitude) << "northbound";
}

}  // namespace
