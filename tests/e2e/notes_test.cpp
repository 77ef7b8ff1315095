// Notes and a trace taken on the shipped demo drive, which is never written, land in the user's
// data folder: the program as a new user first runs it, with nothing configured.
//
// The demo drive is the one of the source tree here (the program is not installed); the rule that
// keeps it unwritten is the same for the installed one, and unlike a folder's read-only mode it
// holds when the tests run as root, as in CI.
#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "mapdata/place_record.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

std::string bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Red pels of the snapshot in a box of client pels (lower-left origin).
int redPels(const QImage& image, int left, int bottom, int right, int top) {
  int n = 0;
  for (int y = bottom; y <= top; ++y)
    for (int x = left; x <= right; ++x)
      n += (image.pixel(x, image.height() - 1 - y) & 0xffffff) == 0xff0000;
  return n;
}

}  // namespace

TEST(Notes, OnTheDemoDriveANoteAndATraceLandInTheDataFolder) {
  const testsupport::TempFolder dir("quendrel-notes-");
  const fs::path demoTour = fs::path(std::getenv("QUENDREL_SOURCE_DIR")) / "data" / "demo" / "100K" / "zodizudo";
  const std::string demoNotes = bytesOf(demoTour / "placesfl.txt");
  const std::string demoTrace = bytesOf(demoTour / "tracfile.txt");

  // A receiver parked on Monument Street in Concord.
  std::ofstream(dir / "journey.txt") << "42.4684 -71.3488 1 600\n42.4684 -71.3487 1\n";

  // Waypoint On, level 5, Trace on, GPS. A click away from the traveller notes a place; the map is
  // drawn again with its waypoint. A second click on the spot shows the note: were it captured
  // again, the answer would write a second one.
  const std::string before = (dir / "before.png").string();
  const std::string after = (dir / "after.png").string();
  std::ofstream(dir / "script.txt") << "menu 775\nmenu 325\nmenu 272\nmenu 267\nwait-published 60000\n"
                                    << "snapshot " << before << "\n"
                                    << "dialog 102=\"Café über Str\" 104=\"By the bridge\" press 1\nclick 300 300\n"
                                    << "wait-published 30000\nsnapshot " << after << "\n"
                                    << "dialog 102=Again press 1\nclick 300 300\nwait 500\n"
                                    << "menu 273\nmenu 268\nmenu 265\n";
  unsetenv("QUENDREL_DRIVES");
  const fs::path data = dir / "data";
  const auto run = testsupport::runProgramOnJourney(dir.string(), {"--rate", "4"}, std::chrono::seconds(120),
                                                    {{"XDG_DATA_HOME", data.string()}});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("could not be written"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Unable to open"), std::string::npos) << run.err;

  const fs::path kept = data / "quendrel" / "100k" / "zodizudo";
  const std::string notes = bytesOf(kept / "placesfl.txt");
  ASSERT_EQ(notes.size(), demoNotes.size() + mapdata::PLACES_FILE_RECORD_SIZE) << run.err;
  EXPECT_EQ(notes.substr(0, demoNotes.size()), demoNotes);
  const std::string note = notes.substr(demoNotes.size());
  EXPECT_EQ(note.substr(20, 16), std::string("Caf\xe9 \xfc" "ber Str\0\0\0", 16));
  EXPECT_EQ(std::string(note.c_str() + 36), "By the bridge");

  const std::string trace = bytesOf(kept / "tracfile.txt");
  ASSERT_FALSE(trace.empty()) << run.err;
  EXPECT_EQ(trace.size() % 38, 0u);
  EXPECT_EQ(trace.substr(0, 9), " 42.46840");

  EXPECT_EQ(bytesOf(demoTour / "placesfl.txt"), demoNotes) << "the demo drive is never written";
  EXPECT_EQ(bytesOf(demoTour / "tracfile.txt"), demoTrace);

  // The waypoint's circle and tag are on the map shown after the note, and were not before.
  const QImage shownBefore(QString::fromStdString(before));
  const QImage shownAfter(QString::fromStdString(after));
  ASSERT_FALSE(shownBefore.isNull());
  ASSERT_FALSE(shownAfter.isNull());
  EXPECT_EQ(redPels(shownBefore, 295, 290, 400, 315), 0);
  EXPECT_GT(redPels(shownAfter, 295, 290, 400, 315), 20);
}

// A traveller with a hundred notes of other journeys notes one more: it is drawn at once, and a
// second click on its spot shows it; were it not a place, that click would capture it again.
TEST(Notes, ANoteAfterTheHundredthIsDrawnAndFoundByAClick) {
  const testsupport::TempFolder dir("quendrel-notes-");
  const fs::path data = dir / "data";
  const fs::path kept = data / "quendrel" / "100k" / "zodizudo";
  fs::create_directories(kept);
  std::string hundred;
  for (int i = 0; i < 100; ++i) {
    mapdata::PlaceRecord place;
    place.index = i;
    place.latitude = 39.0 + 0.001 * i;  // around Gettysburg, far from the map shown
    place.longitude = -77.2;
    place.tag[0] = 'P';
    std::array<std::uint8_t, mapdata::PLACES_FILE_RECORD_SIZE> record{};
    mapdata::encodePlaceRecord(place, record.data());
    hundred.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  std::ofstream(kept / "placesfl.txt", std::ios::binary) << hundred;

  std::ofstream(dir / "journey.txt") << "42.4684 -71.3488 1 600\n42.4684 -71.3487 1\n";

  // Waypoint On, level 5, GPS; the note, then a second click on its spot.
  const std::string after = (dir / "after.png").string();
  std::ofstream(dir / "script.txt") << "menu 775\nmenu 325\nmenu 267\nwait-published 60000\n"
                                    << "dialog 102=Hundredfirst 104=\"By the bridge\" press 1\nclick 300 300\n"
                                    << "wait-published 30000\nsnapshot " << after << "\n"
                                    << "dialog 102=Again press 1\nclick 300 300\nwait 500\n"
                                    << "menu 268\nmenu 265\n";
  unsetenv("QUENDREL_DRIVES");
  const auto run = testsupport::runProgramOnJourney(dir.string(), {"--rate", "4"}, std::chrono::seconds(120),
                                                    {{"XDG_DATA_HOME", data.string()}});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("could not be written"), std::string::npos) << run.err;

  const std::string notes = bytesOf(kept / "placesfl.txt");
  ASSERT_EQ(notes.size(), 101 * mapdata::PLACES_FILE_RECORD_SIZE) << "the note once, not twice";
  EXPECT_EQ(notes.substr(0, hundred.size()), hundred);
  EXPECT_EQ(std::string(notes.c_str() + hundred.size() + 20), "Hundredfirst");

  const QImage shownAfter(QString::fromStdString(after));
  ASSERT_FALSE(shownAfter.isNull());
  EXPECT_GT(redPels(shownAfter, 295, 290, 400, 315), 20) << "its waypoint";
}
