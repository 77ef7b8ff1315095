// The GPS mode of the real program: start, Reset, collections, map clicks and the place-name
// options, driven by --script with a replayed receiver on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "geodesy/utm.h"
#include "mapdata/place_record.h"
#include "tests/support/crossroads_drive.h"
#include "tests/support/snapshot.h"
#include "tests/support/process.h"
#include "tests/support/tour_files.h"

namespace fs = std::filesystem;

namespace {

// The journey's centre, in Concord, Massachusetts (UTM zone 19).
constexpr double CENTRE_LAT = 42.46;
constexpr double CENTRE_LON = -71.35;

// The crossroads, and a Gettysburg tour whose one picture map lies far from them, so that the
// collection can be chosen.
void writeDrive(const fs::path& root) {
  test_support::writeCrossroadsDrive(root, CENTRE_LAT, CENTRE_LON);
  std::ofstream(root / "100K" / "zodizudo" / "mapsfile.cfg", std::ios::binary)
      << test_support::mapsFile({test_support::mapRecord(1, "g.bmp", "Gettysburg", 2, 1)});
}

// A journey that stays at the centre: the receiver is parked, so the view never moves on.
void writeJourney(const fs::path& file) {
  std::ofstream out(file);
  out << CENTRE_LAT << " " << CENTRE_LON << " 1 600\n" << CENTRE_LAT << " " << CENTRE_LON + 0.0001 << " 1\n";
}

struct ProgramRun {
  testsupport::TempFolder dir{"quendrel-gps-"};
  testsupport::ProcessResult result;
  std::string messages() const { return result.err; }
};

// Runs the program on the fixture drive; with a receiver, the port COM3 is the replayer's parked
// journey, else a port that does not exist. "@DIR@" in the script stands for the
// run's own temporary folder. The program writes its timings among the messages
// (QUENDREL_TRACE_TIMES): "time drawing-asked" marks each map drawing started.
void runProgram(ProgramRun& run, const std::string& script, bool withReceiver) {
  writeDrive(run.dir / "c");
  std::string text = script;
  for (std::size_t at; (at = text.find("@DIR@")) != std::string::npos;) text.replace(at, 5, run.dir.string());
  std::ofstream(run.dir / "script.txt") << text;

  if (withReceiver) {
    writeJourney(run.dir / "journey.txt");
    run.result = testsupport::runProgramOnJourney(run.dir.string(), {"--rate", "4", "--nmea-version", "2"},
                                                  std::chrono::seconds(120), {{"QUENDREL_TRACE_TIMES", "1"}});
  } else {
    run.result = testsupport::runProgramOnScript(run.dir.string(), (run.dir / "no-such-port").string(),
                                                 std::chrono::seconds(120), {{"QUENDREL_TRACE_TIMES", "1"}});
  }
}

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::vector<mapdata::PlaceRecord> readPlaces(const fs::path& file) {
  std::vector<mapdata::PlaceRecord> places;
  std::ifstream in(file, std::ios::binary);
  std::array<std::uint8_t, mapdata::PLACES_FILE_RECORD_SIZE> bytes{};
  while (in.read(reinterpret_cast<char*>(bytes.data()), bytes.size())) places.push_back(mapdata::decodePlaceRecord(bytes.data()));
  return places;
}

}  // namespace

TEST(GpsMode, MissingPortIsReportedOnceUntilReset) {
  ProgramRun run;
  runProgram(run, "menu 267\nwait 200\nmenu 267\nwait 200\nmenu 268\nmenu 267\nwait 200\nmenu 265\n", false);
  ASSERT_FALSE(run.result.timedOut);
  EXPECT_EQ(run.result.exitCode, 0);
  // The first GPS fails, the second does nothing, the one after Reset fails again; each time the
  // message says which device was tried.
  EXPECT_EQ(countOf(run.messages(), "message: DosOpen: Can't open communications port.\nPort COM3 (the device " +
                                        (run.dir / "no-such-port").string() + ") cannot be opened"),
            2)
      << run.messages();
}

TEST(GpsMode, StartDrawsTheChosenLevelAndFollowsTheReceiver) {
  ProgramRun run;
  runProgram(run,
             "menu 325\nmenu 267\nwait-published 60000\nmarks\nsnapshot @DIR@/map.png\n"
             "echo same level\nmenu 325\nwait 300\nsnapshot @DIR@/same.png\n"
             "echo reset\nmenu 268\nwait 300\nsnapshot @DIR@/reset.png\nmenu 265\n",
             true);
  ASSERT_FALSE(run.result.timedOut);
  EXPECT_EQ(run.result.exitCode, 0);
  // The first drawing is made around the last centre, far from the traveller, and fails; the
  // next is made around him.
  EXPECT_EQ(countOf(run.messages(), "message:"), 1) << run.messages();
  EXPECT_EQ(countOf(run.messages(), "message: Detailed map (levels 4 to 6): No detailed map of this area on the drives."), 1);
  // The menu marks the level chosen and the Travel collection the map is of.
  EXPECT_NE(run.messages().find("script: marks 241 802 776 804 273 299 325 285 806 542\n"), std::string::npos)
      << run.messages();
  const QImage map(QString::fromStdString((run.dir / "map.png").string()));
  ASSERT_FALSE(map.isNull());
  // Roads and the lake of the sheet are on the map, with the marker of the traveller.
  EXPECT_GT(test_support::drawnPels(map), 500);
  // The level already shown is not drawn again: no drawing starts between choosing it and Reset,
  // and the map stays on the screen as it was, only the traveller's marker may have moved.
  const std::size_t sameLevel = run.messages().find("script: same level\n");
  const std::size_t resetAt = run.messages().find("script: reset\n");
  ASSERT_NE(sameLevel, std::string::npos) << run.messages();
  ASSERT_NE(resetAt, std::string::npos) << run.messages();
  ASSERT_GE(countOf(run.messages().substr(0, sameLevel), "time drawing-asked "), 1) << "the timings are written";
  EXPECT_EQ(countOf(run.messages().substr(sameLevel, resetAt - sameLevel), "time drawing-asked "), 0) << run.messages();
  const QImage same(QString::fromStdString((run.dir / "same.png").string()));
  ASSERT_FALSE(same.isNull());
  EXPECT_LT(test_support::differingPels(map, same), 400);
  // Reset leaves the last map shown.
  const QImage reset(QString::fromStdString((run.dir / "reset.png").string()));
  ASSERT_FALSE(reset.isNull());
  EXPECT_GT(test_support::drawnPels(reset), 500);
}

TEST(GpsMode, ClicksCaptureAPlaceAndShowItAgain) {
  // The click in the middle of the map captures a place; the same click again shows it at once,
  // in the same GPS mode, and captures no second one; Done there saves what was edited.
  ProgramRun run;
  runProgram(run,
             "menu 325\nmenu 267\nwait-published 60000\n"
      "dialog 102=\"Old North Bridge and more\" 104=\"Where the shot was fired\" press 1\nclick 320 230\nwait 200\n"
      "dialog 108=\"\" press 105\nclick 320 230\nwait 200\n"
      "menu 268\nmenu 267\nwait-published 60000\n"
      "dialog 108=\"Seen again\" press 105\nclick 320 230\nwait 200\nmenu 265\n",
      true);
  ASSERT_FALSE(run.result.timedOut);
  EXPECT_EQ(run.result.exitCode, 0) << run.messages();
  const auto places = readPlaces(run.dir / "c" / "100K" / "zodizudo" / "placesfl.txt");
  ASSERT_EQ(places.size(), 1u) << run.messages();
  // A tag longer than 15 characters is stopped at 15 as it is typed.
  EXPECT_EQ(places[0].tagText(), "Old North Bridg");
  EXPECT_NEAR(places[0].latitude, CENTRE_LAT, 0.05);
  EXPECT_NEAR(places[0].longitude, CENTRE_LON, 0.05);
  // After the next GPS start the place is known too: Done saved the description edited there.
  std::ifstream in(run.dir / "c" / "100K" / "zodizudo" / "placesfl.txt", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.find("Where the shot"), std::string::npos);
  EXPECT_NE(bytes.find("Seen again"), std::string::npos);
}

// A fresh installation: no trace or simulation file anywhere. Trace on makes the trace file beside
// the maps and records the drive; Simmulation on says what to put where; the search that found
// no simulation file leaves the map drive current, so the note taken afterwards is written there.
TEST(GpsMode, AFirstJourneyIsRecordedAndItsNotesKept) {
  ProgramRun run;
  runProgram(run,
             "menu 325\nmenu 272\nmenu 290\nmenu 267\nwait-published 60000\n"
      "dialog 102=Bridge 104=\"First note\" press 1\nclick 320 230\nwait 200\nmenu 273\nmenu 265\n",
      true);
  ASSERT_FALSE(run.result.timedOut);
  EXPECT_EQ(run.result.exitCode, 0) << run.messages();
  EXPECT_EQ(countOf(run.messages(), "message: Simulation: No simulation file on any drive C: to S:."), 1) << run.messages();
  EXPECT_EQ(run.messages().find("could not be written"), std::string::npos) << run.messages();
  const fs::path folder = run.dir / "c" / "100K" / "zodizudo";
  const auto places = readPlaces(folder / "placesfl.txt");
  ASSERT_EQ(places.size(), 1u) << run.messages();
  EXPECT_EQ(places[0].tagText(), "Bridge");
  ASSERT_TRUE(fs::exists(folder / "tracfile.txt"));
  const auto traced = fs::file_size(folder / "tracfile.txt");
  EXPECT_GT(traced, 0u);
  EXPECT_EQ(traced % 38, 0u);
}

TEST(GpsMode, CollectionWhileIdleOnlyChangesTheCollection) {
  // While idle a collection on the drive changes nothing else: no port is opened and no box
  // appears. Parks is on no drive: only that is said.
  ProgramRun run;
  runProgram(run, "menu 286\nwait 200\nmenu 285\nwait 200\nmenu 289\nwait 200\nmenu 265\n", false);
  ASSERT_FALSE(run.result.timedOut);
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_EQ(countOf(run.messages(), "message:"), 1) << run.messages();
  EXPECT_EQ(countOf(run.messages(), "message: Map Collection: The Parks tour is not on the drives."), 1)
      << run.messages();
}

// Half way through a journey the traveller turns to a tour and back: each collection change
// while GPS runs stops every worker, keeps the port and starts the GPS mode again, and back in
// Travel the map is drawn and shown with the marker once more.
TEST(GpsMode, CollectionChangesWhileTrackingRestartTheGpsMode) {
  ProgramRun run;
  runProgram(run,
             "menu 325\nmenu 267\nwait-published 60000\nsnapshot @DIR@/before.png\n"
             "echo to the tour\nmenu 286\nwait 1500\nsnapshot @DIR@/tour.png\n"
             "echo back\nmenu 285\nwait-published 60000\nsnapshot @DIR@/after.png\n"
             "echo end\nmenu 268\nmenu 265\n",
             true);
  ASSERT_FALSE(run.result.timedOut);
  EXPECT_EQ(run.result.exitCode, 0) << run.messages();
  const std::string& err = run.messages();
  // The port is opened again each time, and nothing but the first drawing's failure is said.
  EXPECT_EQ(countOf(err, "message:"), countOf(err, "message: Detailed map (levels 4 to 6):")) << err;
  EXPECT_LE(countOf(err, "message: Detailed map (levels 4 to 6):"), 1) << err;
  const QImage before(QString::fromStdString((run.dir / "before.png").string()));
  const QImage after(QString::fromStdString((run.dir / "after.png").string()));
  ASSERT_FALSE(before.isNull()) << err;
  ASSERT_FALSE(after.isNull()) << err;
  EXPECT_GT(test_support::drawnPels(after), 500) << err;
  // The same traveller at the same level: the map drawn again is the map shown before.
  EXPECT_LT(test_support::differingPels(before, after), 400);
}
