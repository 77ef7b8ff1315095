// A historic tour end to end: the real program offscreen in the Gettysburg collection, on a drive
// with two picture maps of different scale codes, three sites, their sounds and pictures; a
// receiver played by nmea_replay drives slowly up to a site, stops there for its presentation and
// drives on. Snapshots show the map with the sites and the marker, the site's pictures, then the
// map again with the site visited; the sounds are recorded to a file in the order they played.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gps/site_tour.h"
#include "gps/tour_config.h"
#include "platform/profile.h"
#include "tests/support/process.h"
#include "tests/support/snapshot.h"
#include "tests/support/tour_files.h"

namespace fs = std::filesystem;

namespace {

using test_support::MapEdges;

// The site that is visited; a second one on the detail map, a third off it.
constexpr double SITE_LAT = 39.82;
constexpr double SITE_LON = -77.24;

// Picture colours, so that a snapshot tells what it shows.
constexpr QRgb DETAIL_MAP = 0xf0f0d8;
constexpr QRgb AREA_MAP = 0xd8f0f0;
constexpr QRgb FIRST_PICTURE = 0x3060c0;
constexpr QRgb SECOND_PICTURE = 0xc06030;
constexpr QRgb DARK_RED = 0x800000;
constexpr QRgb DARK_GREEN = 0x008000;
constexpr QRgb RED = 0xff0000;

// Each sound is a constant level, so that the recording shows which one played.
constexpr int SAMPLE_RATE = 8000;
enum Sound { Title, Approach, Arrival, SiteSound, Unknown };
constexpr std::int16_t SOUND_LEVEL[] = {4000, 8000, 12000, 16000};

void writeWav(const fs::path& file, std::int16_t level, double seconds) {
  const auto frames = static_cast<std::uint32_t>(seconds * SAMPLE_RATE);
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&out](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&out](std::uint16_t v) {
    out.put(static_cast<char>(v & 0xff));
    out.put(static_cast<char>(v >> 8));
  };
  out.write("RIFF", 4);
  u32(36 + frames * 2);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(SAMPLE_RATE);
  u32(SAMPLE_RATE * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(frames * 2);
  for (std::uint32_t i = 0; i < frames; ++i) u16(static_cast<std::uint16_t>(level));
}

// The 16-bit samples of a mono PCM WAV file, found by its "data" chunk.
std::vector<std::int16_t> readWav(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> samples;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string id = bytes.substr(at, 4);
    std::uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = (size << 8) | static_cast<unsigned char>(bytes[at + 4 + static_cast<std::size_t>(i)]);
    if (id == "data") {
      const std::size_t end = std::min(bytes.size(), at + 8 + size);
      for (std::size_t i = at + 8; i + 1 < end; i += 2) {
        samples.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                    (static_cast<unsigned char>(bytes[i + 1]) << 8)));
      }
      break;
    }
    at += 8 + size + (size & 1);
  }
  return samples;
}

// The sounds in the order they were played: runs of one level, a repeat of the same sound counted once.
std::vector<Sound> soundsPlayed(const std::vector<std::int16_t>& samples) {
  std::vector<Sound> sounds;
  Sound run = Unknown;
  int length = 0;
  for (const std::int16_t v : samples) {
    Sound s = Unknown;
    for (int k = 0; k < 4; ++k)
      if (std::abs(v - SOUND_LEVEL[k]) <= 4) s = static_cast<Sound>(k);
    length = s == run ? length + 1 : 1;
    run = s;
    // A run of a tenth of a second is a sound, not a step between two.
    if (length == SAMPLE_RATE / 10 && s != Unknown && (sounds.empty() || sounds.back() != s)) sounds.push_back(s);
  }
  return sounds;
}

void writePicture(const fs::path& file, int width, int height, QRgb colour, bool gridLines = false) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  if (gridLines) {
    for (int x = 0; x < width; x += 64)
      for (int y = 0; y < height; ++y) image.setPixel(x, y, 0x808080);
  }
  ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "BMP")) << file;
}

void writeDrive(const fs::path& c, bool titleFiles = true) {
  const fs::path tour = c / "100k" / "zodizudo";
  fs::create_directories(tour);
  // A window of the detail map's size, which shows it pel for pel: the snapshots count the exact
  // colours of the sites and the marker.
  std::ofstream(c.parent_path() / "profile.ini") << "[ZE_ZAV]\nWindowPlacement=0 0 640 480 0\n";
  // The title screen's files: their drive search leaves C: current for the tour files.
  if (titleFiles) {
    writePicture(tour / "booktitl.bmp", 64, 48, 0xffffff);
    writeWav(tour / "zodizudo.wav", SOUND_LEVEL[Title], 0.3);
  }

  // The detail map (scale code 3) is chosen first at the start's resolution; the area map (code
  // 1) holds it; a Travel record in between is not kept.
  std::ofstream(tour / "mapsfile.cfg", std::ios::binary) << test_support::mapsFile({
      test_support::mapRecord(1, "areamap.bmp", "Gettysburg_Area", 2, 1,
                              MapEdges{39.86, 39.78, -77.18, -77.30, 0, 0, 0, 0, 320, 240}),
      test_support::mapRecord(1, "travel.bmp", "Travel", 1, 3, MapEdges{}),
      test_support::mapRecord(2, "detail.bmp", "Seminary_Ridge_Map", 2, 3,
                              MapEdges{39.83, 39.81, -77.225, -77.255, 0, 0, 0, 0, 640, 480}),
  });
  writePicture(c / "areamap.bmp", 320, 240, AREA_MAP);
  writePicture(c / "detail.bmp", 640, 480, DETAIL_MAP, true);

  std::ofstream(tour / "sitefile.cfg", std::ios::binary) << test_support::sitesFile({
      test_support::siteRecord(1, "Seminary", 2, SITE_LAT, SITE_LON, {1001, 2001, 1002}),
      test_support::siteRecord(2, "Devils_Den", 2, 39.815, -77.23, {1001}),
      test_support::siteRecord(3, "Peach_Orchrd", 2, 39.83, -77.26, {2001}),
  });
  writePicture(tour / "pict1001.bmp", 64, 48, FIRST_PICTURE);
  writePicture(tour / "pict1002.bmp", 64, 48, SECOND_PICTURE);
  writeWav(tour / "sond0001.wav", SOUND_LEVEL[Approach], 0.4);
  writeWav(tour / "sond0002.wav", SOUND_LEVEL[Arrival], 0.4);
  writeWav(tour / "sond2001.wav", SOUND_LEVEL[SiteSound], 0.4);
}

// What a snapshot shows, by the colours that cover it.
enum class Shows { Map, FirstPicture, SecondPicture, AreaMap, Other };

struct Snapshot {
  Shows shows = Shows::Other;
  int darkRed = 0;
  int darkGreen = 0;
  int red = 0;
};

Snapshot look(const QImage& image) {
  std::map<QRgb, int> count;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++count[image.pixel(x, y) & 0xffffff];
  const int half = image.width() * image.height() / 2;
  Snapshot s;
  if (count[DETAIL_MAP] > half) s.shows = Shows::Map;
  if (count[AREA_MAP] > half) s.shows = Shows::AreaMap;
  if (count[FIRST_PICTURE] > half) s.shows = Shows::FirstPicture;
  if (count[SECOND_PICTURE] > half) s.shows = Shows::SecondPicture;
  s.darkRed = count[DARK_RED];
  s.darkGreen = count[DARK_GREEN];
  s.red = count[RED];
  return s;
}

const char* name(Shows s) {
  switch (s) {
    case Shows::Map: return "map";
    case Shows::FirstPicture: return "first picture";
    case Shows::SecondPicture: return "second picture";
    case Shows::AreaMap: return "area map";
    default: return "other";
  }
}

// The detail map's title as the window shows it: the underscores of a title's first twelve
// characters are blanks.
constexpr const char* DETAIL_MAP_TITLE = "Quendrel - Seminary Ridge_Map";

constexpr int SNAPSHOTS = 40;
constexpr int SNAPSHOT_EVERY_MS = 2000;

TEST(Tour, PassingASiteSlowlyRunsItsPresentationAndMarksItVisited) {
  const testsupport::TempFolder dir("quendrel-tour-");
  writeDrive(dir / "c");

  // West of the site at 5 knots, a stop of 300 s at the site, then on eastward at 20 knots; ten
  // seconds of journey a second.
  const double m = gps::SITE_LAT_MARGIN;
  std::ofstream(dir / "journey.txt") << std::fixed << SITE_LAT << " " << SITE_LON - 6 * m << " 5\n"
                                     << SITE_LAT << " " << SITE_LON << " 20 300\n"
                                     << SITE_LAT << " " << SITE_LON + 8 * m << " 0\n";
  std::ostringstream script;
  script << "menu 286\nmenu 267\n";  // Gettysburg, then GPS
  for (int i = 0; i < SNAPSHOTS; ++i) {
    script << "wait " << SNAPSHOT_EVERY_MS << "\nsnapshot " << (dir / ("s" + std::to_string(i) + ".png")).string()
           << "\n";
  }
  script << "menu 268\nmenu 265\n";
  std::ofstream(dir / "script.txt") << script.str();

  const fs::path recording = dir / "played.wav";
  const testsupport::ProcessResult result =
      testsupport::runProgramOnJourney(dir.string(), {"--rate", "1", "--step", "10", "--nmea-version", "2"},
                                       std::chrono::seconds(200), {{"QUENDREL_AUDIO", "file:" + recording.string()}});
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err.find("message:"), std::string::npos) << result.err;

  // The phases in the order the snapshots saw them, each counted once.
  std::vector<std::string> phases;
  Snapshot firstMap, lastMap;
  bool mapSeen = false;
  for (int i = 0; i < SNAPSHOTS; ++i) {
    const QImage image(QString::fromStdString((dir / ("s" + std::to_string(i) + ".png")).string()));
    ASSERT_FALSE(image.isNull()) << i;
    const Snapshot s = look(image);
    if (s.shows == Shows::Map) {
      if (!mapSeen) firstMap = s;
      mapSeen = true;
      lastMap = s;
    }
    std::string phase = name(s.shows);
    if (s.shows == Shows::Map) phase += s.darkRed > 0 ? " visited" : " unvisited";
    // Until the first fix the title picture is shown.
    if (phases.empty() && s.shows == Shows::Other) continue;
    if (phases.empty() || phases.back() != phase) phases.push_back(phase);
  }
  std::string seen;
  for (const std::string& p : phases) seen += p + "; ";
  // The first picture stays only while the site's sound plays, and may fall between snapshots.
  std::vector<std::string> withoutFirst;
  for (const std::string& p : phases)
    if (p != "first picture") withoutFirst.push_back(p);
  EXPECT_EQ(withoutFirst, (std::vector<std::string>{"map unvisited", "second picture", "map visited"})) << seen;

  // The map showed both sites' circles (dark green) and the red marker; after the visit the site
  // is dark red and the other one still dark green.
  EXPECT_GT(firstMap.darkGreen, 40) << seen;
  EXPECT_GT(firstMap.red, 20) << seen;
  EXPECT_GT(lastMap.darkRed, 40) << seen;
  EXPECT_GT(lastMap.darkGreen, 20) << seen;
  EXPECT_GT(lastMap.red, 20) << seen;

  // The approach sound (repeated while approaching), the arrival sound, then the site's sound.
  std::vector<Sound> sounds = soundsPlayed(readWav(recording));
  if (!sounds.empty() && sounds.front() == Title) sounds.erase(sounds.begin());
  EXPECT_EQ(sounds, (std::vector<Sound>{Approach, Arrival, SiteSound}));
}

// A drive with a whole tour but no title picture or sound: the searches for them find nothing and
// leave the tour's drive current, so the tour still reads its configuration and shows its map.
TEST(Tour, WithoutTitleFilesTheTourStillShowsItsMap) {
  const testsupport::TempFolder dir("quendrel-tour-");
  writeDrive(dir / "c", false);
  std::ofstream(dir / "journey.txt") << std::fixed << SITE_LAT << " " << SITE_LON - 6 * gps::SITE_LAT_MARGIN << " 1 600\n"
                                     << SITE_LAT << " " << SITE_LON - 6 * gps::SITE_LAT_MARGIN + 0.0001 << " 1\n";
  const fs::path shot = dir / "map.png";
  // The detail map is shown, with its title, at the first fix.
  std::ofstream(dir / "script.txt") << "menu 286\nmenu 267\nwait-title " << DETAIL_MAP_TITLE << "\nsnapshot " << shot.string()
                                    << "\nmenu 268\nmenu 265\n";
  const testsupport::ProcessResult result = testsupport::runProgramOnJourney(
      dir.string(), {"--rate", "4", "--nmea-version", "2"}, std::chrono::seconds(120), {{"QUENDREL_AUDIO", "null"}});
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const QImage image(QString::fromStdString(shot.string()));
  ASSERT_FALSE(image.isNull()) << result.err;
  EXPECT_STREQ(name(look(image).shows), name(Shows::Map)) << result.err;
}

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A tour whose files are partly unreadable: a map record with a picture name of 16 characters,
// a missing approach sound (tried again every half second) and a profile with a NUL byte in one
// line. Each is told once, naming the file; the tour still shows its map, and the position
// written at exit goes into the profile beside its other lines, the broken one kept as it was.
TEST(Tour, FilesThatCannotBeReadAreToldOnceAndTheTourGoesOn) {
  const testsupport::TempFolder dir("quendrel-tour-told-");
  const fs::path c = dir / "c";
  writeDrive(c, false);
  const fs::path tour = c / "100k" / "zodizudo";
  std::ofstream(tour / "mapsfile.cfg", std::ios::binary) << test_support::mapsFile({
      test_support::mapRecord(1, "detail.bmp", "Seminary_Ridge_Map", 2, 3,
                              MapEdges{39.83, 39.81, -77.225, -77.255, 0, 0, 0, 0, 640, 480}),
      test_support::mapRecord(2, "sixteen_chars.bm", "Gettysburg_Area", 2, 1, MapEdges{}),
  });
  fs::remove(tour / "sond0001.wav");
  const std::string profile = std::string("[ZE_ZAV]\nCOMM_PORT=COM3\nBAUD_RATE=48\0" "00\nNMEA_FORMAT=2\n", 54);
  std::ofstream(dir / "profile.ini", std::ios::binary) << profile;

  // Straight to the site, then waiting near it while the approach sound is tried again.
  std::ofstream(dir / "journey.txt") << std::fixed << SITE_LAT << " " << SITE_LON - gps::SITE_LAT_MARGIN << " 1 600\n"
                                     << SITE_LAT << " " << SITE_LON - gps::SITE_LAT_MARGIN + 0.00005 << " 1\n";
  const fs::path shot = dir / "map.png";
  // The map once shown, then six seconds near the site, the approach sound tried again and again.
  std::ofstream(dir / "script.txt") << "menu 286\nmenu 267\nwait-title " << DETAIL_MAP_TITLE << "\nsnapshot " << shot.string()
                                    << "\nwait 6000\nmenu 268\nmenu 265\n";
  const testsupport::ProcessResult result = testsupport::runProgramOnJourney(
      dir.string(), {"--rate", "4", "--nmea-version", "2"}, std::chrono::seconds(120), {{"QUENDREL_AUDIO", "null"}});
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const std::string& err = result.err;

  const std::string maps = (tour / "mapsfile.cfg").string();
  EXPECT_EQ(countOf(err, "message: Tour files: " + std::string(gps::TOUR_RECORDS_SKIPPED_TEXT) + maps + ": record 2 ("), 1)
      << err;
  EXPECT_EQ(countOf(err, "message: Tour files: "), 2) << err;
  EXPECT_EQ(countOf(err, "message: Tour files: " + std::string(gps::SITE_SOUND_FAILED_TEXT) +
                             (tour / "sond0001.wav").string() + ": No such file"),
            1)
      << err;
  EXPECT_EQ(countOf(err, "message: Profile: " + std::string(platform::PROFILE_LINES_SKIPPED_TEXT)), 1) << err;
  EXPECT_NE(err.find((dir / "profile.ini").string() + ", line 3"), std::string::npos) << err;

  const QImage image(QString::fromStdString(shot.string()));
  ASSERT_FALSE(image.isNull()) << err;
  EXPECT_STREQ(name(look(image).shows), name(Shows::Map)) << err;

  std::ifstream in(dir / "profile.ini", std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(written.find(std::string("BAUD_RATE=48\0" "00\n", 15)), std::string::npos) << "the broken line is kept";
  EXPECT_NE(written.find("COMM_PORT=COM3\n"), std::string::npos);
  EXPECT_NE(written.find("NMEA_FORMAT=2\n"), std::string::npos);
  EXPECT_NE(written.find("LAST_LATITUDE=39.82"), std::string::npos) << written;
}

// On the demo drive only the Parks tour is present. A traveller rides through Concord on the moving
// map and chooses Gettysburg, then Antietam: each choice says once that the tour is not on the
// drives and where its maps were looked for, and the moving map goes on following him (a tour
// without a picture map would leave the last map standing still).
TEST(Tour, ACollectionNotOnTheDrivesIsToldAndTheMovingMapGoesOn) {
  const testsupport::TempFolder dir("quendrel-tour-missing-");
  const char* source = std::getenv("QUENDREL_SOURCE_DIR");
  fs::copy(fs::path(source ? source : ".") / "data" / "demo", dir / "c", fs::copy_options::recursive);
  // Up Monument Street and back at 40 knots of journey (10 knots played four times as fast).
  std::ofstream(dir / "journey.txt") << "42.468400 -71.348800 10\n42.460403 -71.349563 10\n42.468400 -71.348800 0\n";
  std::ofstream(dir / "script.txt") << "menu 325\nmenu 267\nwait-published 60000\n"
                                       "echo gettysburg\nmenu 286\nwait 3000\nsnapshot " << (dir / "a.png").string()
                                    << "\nwait 3000\nsnapshot " << (dir / "b.png").string()
                                    << "\necho antietam\nmenu 287\nwait 3000\nsnapshot " << (dir / "c.png").string()
                                    << "\nmenu 268\nmenu 265\n";
  const testsupport::ProcessResult result =
      testsupport::runProgramOnJourney(dir.string(), {"--rate", "2", "--step", "2", "--nmea-version", "2"},
                                       std::chrono::seconds(120), {{"QUENDREL_AUDIO", "null"}});
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.err;

  const std::string& err = result.err;
  const std::size_t gettysburg = err.find("script: gettysburg");
  const std::size_t antietam = err.find("script: antietam");
  ASSERT_NE(gettysburg, std::string::npos) << err;
  ASSERT_NE(antietam, std::string::npos) << err;
  // Nothing said before the choice but a first drawing's failure; then one box for each choice.
  EXPECT_EQ(countOf(err.substr(0, gettysburg), "message:"), countOf(err.substr(0, gettysburg), "Digital Line Graphs"))
      << err;
  const std::string afterGettysburg = err.substr(gettysburg, antietam - gettysburg);
  const std::string afterAntietam = err.substr(antietam);
  EXPECT_EQ(countOf(afterGettysburg, "message:"), 1) << err;
  EXPECT_EQ(countOf(afterAntietam, "message:"), 1) << err;
  EXPECT_NE(afterGettysburg.find("message: Map Collection: The Gettysburg tour is not on the drives.\n"),
            std::string::npos)
      << err;
  // The file looked at, with what it held, and the way back to the moving map.
  const std::string mapsFile = (dir / "c" / "100K" / "zodizudo" / "mapsfile.cfg").string();
  EXPECT_NE(afterGettysburg.find("C: " + mapsFile + ": no Gettysburg maps in it"), std::string::npos) << err;
  EXPECT_NE(afterGettysburg.find("The collection stays Travel; Map / Collection / Travel shows the moving map."),
            std::string::npos)
      << err;
  EXPECT_NE(afterAntietam.find("message: Map Collection: The Antietam tour is not on the drives."), std::string::npos)
      << err;

  // The map goes on following the traveller: drawn, and not standing still.
  const QImage a(QString::fromStdString((dir / "a.png").string()));
  const QImage b(QString::fromStdString((dir / "b.png").string()));
  const QImage c(QString::fromStdString((dir / "c.png").string()));
  ASSERT_FALSE(a.isNull() || b.isNull() || c.isNull()) << err;
  EXPECT_GT(test_support::drawnPels(b), 500);
  EXPECT_GT(test_support::drawnPels(c), 500);
  EXPECT_GT(test_support::differingPels(a, b), 0) << "the display stood still after Gettysburg was chosen";
  EXPECT_GT(test_support::differingPels(b, c), 0) << "the display stood still after Antietam was chosen";
}

}  // namespace
