// Following the traveller end to end, where it used to stop: after a drawing that failed, and
// with a receiver that has gone quiet. The real program offscreen on a drive of 100K maps only
// (no overview), a receiver played by nmea_replay on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/crossroads_drive.h"
#include "tests/support/process.h"
#include "tests/support/snapshot.h"

namespace fs = std::filesystem;

namespace {

constexpr double START_LATITUDE = 39.93772;
constexpr double START_LONGITUDE = -77.10432;
constexpr std::uint32_t RED = 0xff0000;
constexpr std::uint32_t BLUE = 0x0000ff;
constexpr std::uint32_t DARK_CYAN = 0x008080;

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

int pelsOf(const QImage& image, std::uint32_t rgb) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xffffffu) == rgb;
  return n;
}

struct ProgramRun {
  testsupport::TempFolder dir{"quendrel-following-"};
  testsupport::ProcessResult result;
  QImage snapshot(const char* name) const { return QImage(QString::fromStdString((dir / name).string())); }
};

// Plays the journey (lines of nmea_replay --waypoints) into the program running the script on a
// drive of one 100K sheet around the start.
void runJourney(ProgramRun& run, const std::string& journey, const std::string& script, std::chrono::seconds timeout) {
  test_support::writeCrossroadsDrive(run.dir / "c", START_LATITUDE, START_LONGITUDE);
  // A window of 640 by 480, smaller than the maps it follows over.
  std::ofstream(run.dir / "profile.ini") << "[ZE_ZAV]\nWindowPlacement=0 0 640 480 0\n";
  std::ofstream(run.dir / "journey.txt") << journey;
  std::string text = script;
  for (std::size_t at; (at = text.find("@DIR@")) != std::string::npos;) text.replace(at, 5, run.dir.string());
  std::ofstream(run.dir / "script.txt") << text;
  run.result = testsupport::runProgramOnJourney(run.dir.string(), {"--rate", "2"}, timeout);
}

}  // namespace

// Level 3 chosen where the drive has no overview: its failure is told once, and the traveller is
// followed on at level 4, the nearest level with maps around him, without a command.
TEST(Following, GoesOnAfterAFailedChangeOfLevel) {
  ProgramRun run;
  // Ten seconds standing, then 1.6 km east at 78 knots (40 s).
  char journey[160];
  const double east = START_LONGITUDE + 1.6 / 85.3;
  std::snprintf(journey, sizeof journey, "%.6f %.6f 78 10\n%.6f %.6f 0\n", START_LATITUDE, START_LONGITUDE,
                START_LATITUDE, east);
  runJourney(run, journey,
             "menu 326\n"  // level 6
             "menu 267\n"  // GPS
             "wait-published 60000\n"
             "menu 323\n"  // level 3: no overview on this drive
             "wait-published 60000\n"  // the map of the level that has maps
             "title\n"
             "snapshot @DIR@/level4.png\n"
             "wait 12000\n"
             "snapshot @DIR@/later.png\n"
             "menu 268\n"
             "menu 265\n",
             std::chrono::seconds(240));
  ASSERT_FALSE(run.result.timedOut) << run.result.err;
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_TRUE(testsupport::timedOutWaits(run.result.err).empty()) << run.result.err;
  EXPECT_EQ(countOf(run.result.err, "message:"), 1) << "the failed level is told once\n" << run.result.err;
  EXPECT_EQ(countOf(run.result.err, "message: Overview map (levels 1 to 3): No overview map of this area on the drives."), 1)
      << run.result.err;
  EXPECT_EQ(countOf(run.result.err, "script: title Quendrel - Digital Line Graph - Map Resolution 4"), 1)
      << run.result.err;

  const QImage level4 = run.snapshot("level4.png");
  const QImage later = run.snapshot("later.png");
  ASSERT_FALSE(level4.isNull()) << run.result.err;
  ASSERT_FALSE(later.isNull()) << run.result.err;
  EXPECT_GT(pelsOf(level4, RED), 20) << "the marker";
  EXPECT_GT(pelsOf(later, DARK_CYAN), 20) << "the track behind the traveller";
  EXPECT_GT(test_support::differingPels(level4, later), 20) << "the marker moves on";
}

// A receiver that has gone quiet (a log that ended, a receiver indoors): a level chosen afterwards
// is drawn and shown at once, with the marker at the last position.
TEST(Following, ANewLevelIsShownWhenTheReceiverHasGoneQuiet) {
  ProgramRun run;
  // Four seconds standing and a metre on, then nothing more.
  char journey[160];
  std::snprintf(journey, sizeof journey, "%.6f %.6f 1 4\n%.6f %.6f 0\n", START_LATITUDE, START_LONGITUDE,
                START_LATITUDE, START_LONGITUDE + 0.00001);
  runJourney(run, journey,
             "menu 326\n"
             "menu 267\n"
             "wait-published 60000\n"
             "snapshot @DIR@/level6.png\n"
             "wait 6000\n"    // the receiver is quiet by now
             "menu 325\n"     // level 5
             "wait-published 60000\n"
             "snapshot @DIR@/level5.png\n"
             "menu 268\n"
             "menu 265\n",
             std::chrono::seconds(150));
  ASSERT_FALSE(run.result.timedOut) << run.result.err;
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_TRUE(testsupport::timedOutWaits(run.result.err).empty()) << "the level 5 map is shown\n" << run.result.err;
  const QImage level6 = run.snapshot("level6.png");
  const QImage level5 = run.snapshot("level5.png");
  ASSERT_FALSE(level5.isNull()) << run.result.err;
  EXPECT_GT(pelsOf(level5, RED), 20) << "the marker at the last position";
  // The lake north-east of the start lies outside the window at level 6, inside it at level 5.
  ASSERT_FALSE(level6.isNull()) << run.result.err;
  EXPECT_EQ(pelsOf(level6, BLUE), 0);
  EXPECT_GT(pelsOf(level5, BLUE), 100) << "the map of the new level";
}
