#include "gps/position_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "geodesy/utm.h"
#include "mapdata/catalogue.h"
#include "mapdraw/draw_thread.h"
#include "mapdraw/map_series.h"
#include "platform/files.h"
#include "gps/nmea_parser.h"
#include "platform/message_box.h"
#include "platform/surface.h"
#include "platform/threads.h"
#include "tests/gps/gps_parts.h"
#include "tests/support/file_faults.h"
#include "tests/support/process.h"
#include "tools/dexgen/dex_writer.h"

namespace {

namespace fs = std::filesystem;

// NMEA 2.0 text: a complete RMC with the speed, then the GLL of the position.
std::string nmeaText(const char* latitude, const char* longitude) {
  std::string text = "$GPRMC,123519,A,3956.263,N,07706.259,W,012.5,084.4,230394,000.0,E*00\r\n";
  text += std::string("$GPGLL,") + latitude + "," + longitude + ",123519,A*00\r\n";
  return text;
}

const std::string DRIVE_TEXT = nmeaText("3956.2632,N", "07706.2592,W");
// NMEA 2.0 minutes are read to three decimals.
const double DRIVE_LATITUDE = 39 + 56.263 / 60;
const double DRIVE_LONGITUDE = -(77 + 6.259 / 60);

Fix fixAt(double latitude, double longitude) { return {.latitude = latitude, .longitude = longitude}; }

// The parts as GPS start leaves them in the Travel collection, with nothing handed over: a
// record of the test's own.
class PositionCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fresh parts are idle in Travel with NMEA 2.0, a drawing asked for and no surfaces.
    s.tourState = TourTracking;
    s.shownResolutionIndex = 5;
    // No overview and no detailed maps on any drive, unless a test gives the catalogue a sheet.
    s.catalogue.twoMillionPathTemplate = mapdata::makePathBuffer("q:\\2000K\\xxxxxxxx.xxx");
    thread.startDrawing = [this](platform::WindowHandle, MapView view) {
      ++drawingsStarted;
      startedView = std::move(view);
    };
    gps::setUpPositionThread(thread, nullptr);
  }
  // Also after a failed assertion: the trace and simulation files are closed and their folder goes.
  void TearDown() override {
    stopTraceAndSimulation();
    fs::remove_all(folder);
  }

  void handOver(const std::string& text, std::uint8_t seconds = 0, std::uint8_t hundredths = 0) {
    ASSERT_TRUE(gps::handOverBlock(s, s, text, {0, 0, hundredths, seconds}));
  }

  // The trace file, opened anew and empty, with tracing on.
  void startTrace() {
    std::lock_guard lock(s.fileMutex);
    s.traceFile.close();
    fs::remove(tracePath);
    ASSERT_TRUE(s.traceFile.openHost(tracePath, platform::OpenMode::ReadWrite));
    s.traceOn = 1;
  }
  // The simulation file holding the records, played from its first one.
  void playSimulation(const std::string& records) {
    std::ofstream(simulationPath, std::ios::binary | std::ios::trunc) << records;
    std::lock_guard lock(s.fileMutex);
    s.simulationFile.close();
    ASSERT_TRUE(s.simulationFile.openHost(simulationPath, platform::OpenMode::ReadOnly));
    s.simulationOn = 1;
  }
  void stopTraceAndSimulation() {
    std::lock_guard lock(s.fileMutex);
    s.simulationOn = 0;
    s.simulationFile.close();
    s.traceOn = 0;
    s.traceFile.close();
  }
  std::uintmax_t traceRecords() const { return fs::file_size(tracePath) / gps::TRACE_RECORD_SIZE; }

  const std::unique_ptr<gps_test::GpsParts> parts = std::make_unique<gps_test::GpsParts>();
  gps_test::GpsParts& s = *parts;
  gps::PositionThreadState thread{s};
  int drawingsStarted = 0;
  MapView startedView;  // the view of the last drawing started
  const fs::path folder = testsupport::makeTempDir("quendrel-position-");
  const fs::path tracePath = folder / "tracfile.txt";
  const fs::path simulationPath = folder / "simmfile.txt";
};

// Two records of a simulation file.
const std::string TWO_RECORDS = " 40.00000-77.00000  5.00000  0.00000\r\n 40.10000-77.10000  6.00000  1.00000\r\n";

TEST_F(PositionCycleTest, BeforeTheFirstHandOverEveryCyclePausesAndNothingHappens) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(gps::positionCycle(thread), gps::CycleEnd::Pause);
    EXPECT_EQ(gps::lastFix(s), Fix{});
  }
  EXPECT_EQ(thread.display.ring.writeIndex, 0);
  EXPECT_EQ(drawingsStarted, 0);
  EXPECT_EQ(s.mapDrawState.load(), MapDrawRequested);
}

TEST_F(PositionCycleTest, SimulationWaitsForTheFirstHandOverToo) {
  playSimulation(TWO_RECORDS);
  EXPECT_EQ(gps::positionCycle(thread), gps::CycleEnd::Pause);
  EXPECT_EQ(gps::positionCycle(thread), gps::CycleEnd::Pause);
  handOver(DRIVE_TEXT);
  gps::positionCycle(thread);
  // The first record is played first: no record was used up while nothing was handed over.
  const Fix fix = gps::lastFix(s);
  EXPECT_DOUBLE_EQ(fix.latitude, 40.0);
  EXPECT_DOUBLE_EQ(fix.longitude, -77.0);
  EXPECT_DOUBLE_EQ(fix.speed, 5.0);
}

// A receiver that falls silent or is pulled out: its last block is not a current position. It
// is neither traced nor followed again; the read-out keeps it, with its time, until it grows old.
TEST_F(PositionCycleTest, ABlockGivesItsFixInOneCycleOnlyAndTheReadOutKeepsIt) {
  startTrace();
  EXPECT_TRUE(gps::lastFix(s).isOld(monotonicMs())) << "no position before the first block";
  handOver(DRIVE_TEXT, 17, 25);
  const std::int64_t before = monotonicMs();
  EXPECT_EQ(gps::positionCycle(thread), gps::CycleEnd::Pause);
  const Fix first = gps::lastFix(s);
  EXPECT_DOUBLE_EQ(first.latitude, DRIVE_LATITUDE);
  EXPECT_DOUBLE_EQ(first.longitude, DRIVE_LONGITUDE);
  EXPECT_DOUBLE_EQ(first.latitudeMinutes, 56.263);
  EXPECT_DOUBLE_EQ(first.longitudeMinutes, -6.259);
  EXPECT_DOUBLE_EQ(first.speed, 12.5);
  EXPECT_GE(first.receivedMs, before);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(gps::positionCycle(thread), gps::CycleEnd::Pause);
    EXPECT_EQ(gps::lastFix(s), first) << "the last position stays for the read-out, with the time it came";
  }
  EXPECT_FALSE(first.isOld(first.receivedMs + FIX_STALE_MS - 1));
  EXPECT_TRUE(first.isOld(first.receivedMs + FIX_STALE_MS));
  EXPECT_EQ(thread.display.ring.writeIndex, 1);
  EXPECT_EQ(traceRecords(), 1u);

  // The next block is a fix again, with the time of the hand-over copied in the cycle before.
  handOver(DRIVE_TEXT, 18, 50);
  EXPECT_EQ(gps::positionCycle(thread), gps::CycleEnd::Pause);
  EXPECT_DOUBLE_EQ(gps::lastFix(s).latitude, DRIVE_LATITUDE);
  EXPECT_DOUBLE_EQ(thread.fixTime, 17.25);
  EXPECT_EQ(thread.display.ring.writeIndex, 2);
  EXPECT_EQ(traceRecords(), 2u);
}

// A block without GSA or GSV (a receiver sends GSV every few seconds, a block's end cuts a GSA)
// leaves the fix's mode and satellites as the receiver last told them; a block that tells them
// anew replaces them.
TEST_F(PositionCycleTest, TheFixsQualityStaysAsLastToldUntilToldAnew) {
  const std::string gsa = "$GPGSA,A,3,03,19,27,13,,,,,,,,,2.5,1.3,2.1*38\r\n";
  const std::string gsv = "$GPGSV,3,1,11,01,40,083,46,02,17,308,41*7D\r\n";
  const auto tellsQuality = [](const std::string& sentence) {
    return gps::parseNmea(sentence, gps::NMEA_ANY_RECEIVER, 0.0).fix.fixMode != FixMode::Unknown ||
           gps::parseNmea(sentence, gps::NMEA_ANY_RECEIVER, 0.0).fix.satellitesInView != SATELLITES_UNKNOWN;
  };
  ASSERT_TRUE(tellsQuality(gsa)) << "the fixture's checksums hold";
  ASSERT_TRUE(tellsQuality(gsv)) << "the fixture's checksums hold";
  handOver(DRIVE_TEXT + gsa + gsv);
  gps::positionCycle(thread);
  EXPECT_EQ(gps::lastFix(s).fixMode, FixMode::ThreeD);
  EXPECT_EQ(gps::lastFix(s).satellitesUsed, 4);
  EXPECT_EQ(gps::lastFix(s).satellitesInView, 11);

  handOver(DRIVE_TEXT, 1);
  gps::positionCycle(thread);
  EXPECT_EQ(gps::lastFix(s).fixMode, FixMode::ThreeD);
  EXPECT_EQ(gps::lastFix(s).satellitesUsed, 4);
  EXPECT_EQ(gps::lastFix(s).satellitesInView, 11);

  handOver(DRIVE_TEXT + "$GPGSA,A,2,03,19,,,,,,,,,,,2.5,1.3,2.1*3E\r\n", 2);
  gps::positionCycle(thread);
  EXPECT_EQ(gps::lastFix(s).fixMode, FixMode::TwoD);
  EXPECT_EQ(gps::lastFix(s).satellitesUsed, 2);
  EXPECT_EQ(gps::lastFix(s).satellitesInView, 11);
}

// A simulation record replaces the receiver's position and speed; it has no minutes, so those of
// the last fix read from the receiver stay.
TEST_F(PositionCycleTest, ASimulationRecordKeepsTheMinutesOfTheLastFixRead) {
  handOver(DRIVE_TEXT);
  gps::positionCycle(thread);
  playSimulation(TWO_RECORDS);
  handOver(DRIVE_TEXT);
  gps::positionCycle(thread);
  const Fix played = gps::lastFix(s);
  EXPECT_DOUBLE_EQ(played.latitude, 40.0);
  EXPECT_DOUBLE_EQ(played.longitude, -77.0);
  EXPECT_DOUBLE_EQ(played.speed, 5.0);
  EXPECT_DOUBLE_EQ(played.latitudeMinutes, 56.263);
  EXPECT_DOUBLE_EQ(played.longitudeMinutes, -6.259);
}

// The read-out and the profile take the last fix while the position thread records the next:
// each reader gets one whole fix, never the position of one with the speed or time of another.
TEST(JourneyFix, AReaderTakesOneWholeFixWhileTheNextIsRecorded) {
  gps::Journey journey;
  const Fix a{.latitude = 39.5, .longitude = -77.5, .latitudeMinutes = 30.0, .longitudeMinutes = -30.0,
              .speed = 5.0, .receivedMs = 1000};
  const Fix b{.latitude = 42.25, .longitude = -71.25, .latitudeMinutes = 15.0, .longitudeMinutes = -15.0,
              .speed = 60.0, .receivedMs = 2000};
  gps::recordFix(journey, a);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 200000; ++i) gps::recordFix(journey, i % 2 == 0 ? b : a);
    done = true;
  });
  int mixed = 0;
  int reads = 0;
  while (!done || reads == 0) {
    const Fix fix = gps::lastFix(journey);
    if (fix != a && fix != b) ++mixed;
    ++reads;
  }
  writer.join();
  EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
}

// A receiver without a position (indoors) sends its position sentences with empty fields; they
// keep simulation playing, one record a cycle, traced as they are played.
TEST_F(PositionCycleTest, SimulationPlaysOnPositionSentencesWithoutAPosition) {
  struct Case {
    const char* name;
    int version;
    std::string text;
    bool plays;
  };
  const Case cases[] = {
      {"an empty GLL", gps::NMEA_VERSION_2_0, "$GPGLL,,,,,,V,N*64\r\n", true},
      {"an empty GLL, format 1.5", gps::NMEA_VERSION_1_5, "$GPGLL,,,,,,V,N*64\r\n", true},
      {"a GGA of quality 0", gps::NMEA_ANY_RECEIVER, "$GPGGA,,,,,,0,,,,M,,M,,*66\r\n", true},
      {"an RMC with status V", gps::NMEA_ANY_RECEIVER, "$GNRMC,,V,,,,,,,,,,N*4D\r\n", true},
      {"a GLL whose checksum fails", gps::NMEA_ANY_RECEIVER, "$GPGLL,,,,,,V,N*65\r\n", false},
      {"no position sentence", gps::NMEA_VERSION_2_0, "$GPGSA,A,1,,,,,,,,,,,,,,,*1E\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.nmeaVersion = c.version;
    playSimulation(TWO_RECORDS);
    startTrace();
    thread.simulationWasOn = false;
    gps::recordFix(s, Fix{});
    handOver(c.text);
    gps::positionCycle(thread);
    EXPECT_DOUBLE_EQ(gps::lastFix(s).latitude, c.plays ? 40.0 : 0.0);
    // The same block clocks the next cycle too: playback keeps the cycle's pace.
    gps::positionCycle(thread);
    EXPECT_DOUBLE_EQ(gps::lastFix(s).latitude, c.plays ? 40.1 : 0.0);
    EXPECT_DOUBLE_EQ(gps::lastFix(s).speed, c.plays ? 6.0 : 0.0);
    EXPECT_EQ(traceRecords(), c.plays ? 2u : 0u);
    stopTraceAndSimulation();
  }
  // Without simulation an empty GLL is no fix, but it is traced as read: a record of 0.0.
  startTrace();
  s.nmeaVersion = gps::NMEA_VERSION_2_0;
  gps::recordFix(s, Fix{});
  const int ringBefore = thread.display.ring.writeIndex;
  handOver("$GPGLL,,,,,,V,N*64\r\n");
  EXPECT_EQ(gps::positionCycle(thread), gps::CycleEnd::Pause);
  EXPECT_EQ(gps::lastFix(s).latitude, 0.0);
  EXPECT_EQ(thread.display.ring.writeIndex, ringBefore);
  stopTraceAndSimulation();
  ASSERT_EQ(traceRecords(), 1u);
  std::ifstream in(tracePath, std::ios::binary);
  std::string record(gps::TRACE_RECORD_SIZE, '\0');
  in.read(record.data(), static_cast<std::streamsize>(record.size()));
  double latitude = -1.0, longitude = -1.0;
  ASSERT_EQ(std::sscanf(record.c_str(), "%lf%lf", &latitude, &longitude), 2) << record;
  EXPECT_EQ(latitude, 0.0);
  EXPECT_EQ(longitude, 0.0);
}

TEST_F(PositionCycleTest, AZeroFixIsDroppedWithoutAPauseButStillTraced) {
  startTrace();
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"latitude 0", nmeaText("0000.0000,N", "07706.2592,W")},
      {"longitude 0", nmeaText("3956.2632,N", "00000.0000,E")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    handOver(c.text);
    EXPECT_EQ(gps::positionCycle(thread), gps::CycleEnd::NoPause);
  }
  // Empty fields are no position at all: the cycle pauses as for a block without one, and the
  // record is traced as read.
  handOver("$GPGLL,,,,,,V*00\r\n");
  EXPECT_EQ(gps::positionCycle(thread), gps::CycleEnd::Pause);
  EXPECT_EQ(thread.display.ring.writeIndex, 0);
  EXPECT_EQ(gps::lastFix(s), Fix{}) << "no fix is recorded";
  EXPECT_EQ(traceRecords(), 3u);
}

// A drive that fills up while tracing: the user is told once, not at every cycle, the trace
// keeps whole records, and recording goes on when the drive takes records again.
TEST_F(PositionCycleTest, ATraceThatCannotBeWrittenIsToldOnceAStretch) {
  using platform::FileCall;
  startTrace();
  platform::clearMessageLog();
  test_support::FileFaults faults;
  auto cycle = [&] {
    handOver(DRIVE_TEXT);
    gps::positionCycle(thread);
  };
  cycle();
  for (int i = 0; i < 3; ++i) {
    faults.failAt(FileCall::Write, 1, ENOSPC);
    cycle();
  }
  auto log = platform::messageLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, gps::TRACE_NOT_WRITTEN_TEXT);
  EXPECT_EQ(log[0].title, "Trace");
  EXPECT_EQ(fs::file_size(tracePath), gps::TRACE_RECORD_SIZE);

  cycle();  // the drive has room again
  EXPECT_EQ(fs::file_size(tracePath), 2 * gps::TRACE_RECORD_SIZE);
  faults.failAt(FileCall::Write, 1, EIO);
  cycle();
  EXPECT_EQ(platform::messageLog().size(), 2u) << "a new stretch of failures is told again";
  EXPECT_EQ(fs::file_size(tracePath), 2 * gps::TRACE_RECORD_SIZE);
  EXPECT_EQ(thread.display.ring.writeIndex, 6) << "the fixes are shown all the same";
}

TEST_F(PositionCycleTest, AnUnreadableSimulationRecordEndsTheCycleWithoutAPause) {
  playSimulation("not a record\r\n 40.00000-77.00000  5.00000  0.00000\r\n");
  handOver(DRIVE_TEXT);
  EXPECT_EQ(gps::positionCycle(thread), gps::CycleEnd::NoPause);
  EXPECT_EQ(thread.display.ring.writeIndex, 0);
  EXPECT_EQ(gps::positionCycle(thread), gps::CycleEnd::Pause);
  EXPECT_DOUBLE_EQ(gps::lastFix(s).latitude, 40.0);
  EXPECT_EQ(thread.display.ring.writeIndex, 1);
}

TEST_F(PositionCycleTest, AtASiteTheRingStopsAndWhenLeavingItGrowsWithoutMapUpdates) {
  // A finished drawing would be published by the Travel step; the site states keep it waiting.
  s.mapDrawState = MapDrawFinished;
  thread.display.shownMap = 1;
  moveShownMarker(s, -7, shownMapSnapshot(s).markerY);
  struct Case {
    TourState tourState;
    int ringGrowth;
  };
  for (const Case c : {Case{TourAtSite, 0}, Case{TourLeaving, 2}}) {
    SCOPED_TRACE(c.tourState);
    s.tourState = c.tourState;
    const int before = thread.display.ring.writeIndex;
    for (int i = 0; i < 2; ++i) {
      handOver(DRIVE_TEXT);
      gps::positionCycle(thread);
    }
    EXPECT_EQ(thread.display.ring.writeIndex - before, c.ringGrowth);
    EXPECT_EQ(s.mapDrawState.load(), MapDrawFinished);
    EXPECT_EQ(shownMapSnapshot(s).markerX, -7);
  }
}

// The Travel step over a shown level 6 map, its view as publication left it.
class TravelStepTest : public PositionCycleTest {
 protected:
  void SetUp() override {
    PositionCycleTest::SetUp();
    const geodesy::UtmResult centre = geodesy::utmFromGeographic(DRIVE_LATITUDE, DRIVE_LONGITUDE);
    s.viewWidthPels = 1024;
    s.viewHeightPels = 768;
    s.shownResolutionIndex = 5;
    shown.resolutionIndex = 5;
    shown.extentY = 250000.0;
    shown.extentX = 1024.0 / 768.0 * 250000.0;
    shown.scaleX = shown.scaleY = 768.0 / 250000.0;
    shown.originY = centre.entry[0].northing * 100.0 - shown.extentY / 2;
    // The fix stands a tenth of the view from the west edge.
    shown.originX = centre.entry[0].easting * 100.0 - shown.extentX * 0.1;
    shown.zone = shown.utmZone = centre.entry[0].zone;
    s.selectedResolution = 6;
    thread.display.shownMap = 1;
    shown.surface = std::make_shared<platform::Surface>(1024, 768);
    // The last drawing was of the shown view.
    request(shown);
    show();
  }

  // Makes the view that of the drawing requested last.
  void request(const MapView& view) {
    std::lock_guard lock(s.drawingViewMutex);
    s.requestedView = std::make_shared<const MapView>(view);
  }

  // Publishes the fixture's view as the shown one.
  void show() {
    std::lock_guard lock(s.surfaceMutex);
    s.shownMap.surface = shown.surface;
    s.shownMap.view = std::make_shared<const MapView>(shown);
  }

  MapView shown;
};

TEST_F(TravelStepTest, NoRequestWhileADrawingIsRequestedOrRunning) {
  for (const MapDrawState state : {MapDrawRequested, MapDrawDrawing}) {
    SCOPED_TRACE(state);
    s.mapDrawState = state;
    s.mapDrawStopRequest = 0;
    gps::travelDisplayStep(thread, fixAt(DRIVE_LATITUDE, DRIVE_LONGITUDE));
    EXPECT_EQ(drawingsStarted, 0);
    EXPECT_EQ(s.mapDrawState.load(), state);
    EXPECT_EQ(s.mapDrawStopRequest.load(), 0);
  }
}

// A level chosen where it has no maps (level 3 on a drive without the overview): the map shown
// is followed on, redrawn ahead at its edge, and the keys step from its level.
TEST_F(TravelStepTest, AfterAFailedChangeOfLevelTheShownMapIsFollowedOn) {
  shown.originX -= shown.extentX * 0.4;
  show();  // the fix half-way across the level 6 map
  s.selectedResolution = 3;
  const MapView failed = mapdraw::mapSeries(2).viewAround(2, DRIVE_LATITUDE * 1e6, DRIVE_LONGITUDE * 1e6, 1024, 768);
  request(failed);
  s.mapDrawState = MapDrawFailed;

  gps::travelDisplayStep(thread, fixAt(DRIVE_LATITUDE, DRIVE_LONGITUDE));
  EXPECT_EQ(drawingsStarted, 0) << "the failed level is not drawn again where it has failed";
  EXPECT_EQ(s.mapDrawState.load(), MapDrawIdle) << "clicks and commands work again";
  EXPECT_EQ(s.selectedResolution.load(), 3) << "the level chosen stays chosen, for where it has maps";
  EXPECT_NEAR(shownMapSnapshot(s).markerX, 512, 1) << "the marker moves on the shown map";
  {
    std::lock_guard lock(s.surfaceMutex);
    EXPECT_EQ(s.shownMap.surface->queryPel({s.shownMap.markerX + 10, s.shownMap.markerY}), platform::CLR_RED);
  }

  // Nearing the west edge of the shown map asks for the level 6 map ahead.
  shown.originX += shown.extentX * 0.4;
  show();
  gps::travelDisplayStep(thread, fixAt(DRIVE_LATITUDE, DRIVE_LONGITUDE));
  EXPECT_EQ(drawingsStarted, 1);
  EXPECT_EQ(startedView.resolutionIndex, 5);
}

// A level without maps around the traveller (no overview of the area) has said so once with its
// failed drawing: he is then drawn at the nearest level that has maps, and goes back to the level
// chosen when he reaches ground it covers.
TEST_F(TravelStepTest, AfterALevelWithoutMapsTheNearestLevelWithMapsIsDrawnAroundTheTraveller) {
  // A detailed water sheet, a tenth of a degree around the fix.
  const auto corner = [](double latitude, double longitude) { return mapdata::GeoCorner{latitude, longitude}; };
  const auto utm = [](const mapdata::GeoCorner& g) {
    const geodesy::UtmPosition u = geodesy::utmFromGeographic(g.latitude, g.longitude).entry[0];
    return mapdata::UtmCorner{u.northing * 100, u.easting * 100};
  };
  const mapdata::GeoCorner sw = corner(DRIVE_LATITUDE - 0.1, DRIVE_LONGITUDE - 0.1),
                           nw = corner(DRIVE_LATITUDE + 0.1, DRIVE_LONGITUDE - 0.1),
                           ne = corner(DRIVE_LATITUDE + 0.1, DRIVE_LONGITUDE + 0.1),
                           se = corner(DRIVE_LATITUDE - 0.1, DRIVE_LONGITUDE + 0.1);
  s.catalogue.waterCatalogue[0] = dexgen::waterCatalogueRecord(
      dexgen::catalogueRecord("c:\\100K\\PA\\HYTEST01.DEX", shown.utmZone, sw, nw, ne, se), utm(sw), utm(nw),
      utm(ne), utm(se));
  s.catalogue.catalogueCount[mapdata::CatalogueHy] = 1;

  // Level 2 chosen and failed around the traveller, nothing shown yet.
  thread.display.shownMap = 0;
  s.selectedResolution = 2;
  request(mapdraw::mapSeries(1).viewAround(1, DRIVE_LATITUDE * 1e6, DRIVE_LONGITUDE * 1e6, 1024, 768));
  s.mapDrawState = MapDrawFailed;
  gps::travelDisplayStep(thread, fixAt(DRIVE_LATITUDE, DRIVE_LONGITUDE));
  ASSERT_EQ(drawingsStarted, 1);
  EXPECT_EQ(startedView.resolutionIndex, 3) << "level 4, the nearest with maps";
  const geodesy::UtmPosition fix = geodesy::utmFromGeographic(DRIVE_LATITUDE, DRIVE_LONGITUDE).entry[0];
  EXPECT_NEAR(startedView.originY + startedView.extentY / 2, fix.northing * 100.0, 1.0) << "around the traveller";
  EXPECT_EQ(s.selectedResolution.load(), 2);

  // With a level 6 map shown and level 2 chosen, which has no maps here, the edge asks for the
  // view ahead at level 6...
  s.mapDrawState = MapDrawIdle;
  thread.display.shownMap = 1;
  s.selectedResolution = 2;
  drawingsStarted = 0;
  gps::travelDisplayStep(thread, fixAt(DRIVE_LATITUDE, DRIVE_LONGITUDE));
  ASSERT_EQ(drawingsStarted, 1);
  EXPECT_EQ(startedView.resolutionIndex, 5);
  // ...but with level 4 chosen, which has the sheet here, for level 4 around the traveller.
  s.mapDrawState = MapDrawIdle;
  s.selectedResolution = 4;
  gps::travelDisplayStep(thread, fixAt(DRIVE_LATITUDE, DRIVE_LONGITUDE));
  ASSERT_EQ(drawingsStarted, 2);
  EXPECT_EQ(startedView.resolutionIndex, 3);
}

// Driving off the maps at the shown level: the drawing ahead fails once; while the traveller is
// inside that failed view nothing more is asked for, and once he is out of it (back on covered
// ground, or further on) a drawing around him is asked for without any command.
TEST_F(TravelStepTest, AwayFromTheMapsTheFailedViewIsNotRedrawnUntilTheTravellerLeavesIt) {
  const geodesy::UtmResult centre = geodesy::utmFromGeographic(DRIVE_LATITUDE, DRIVE_LONGITUDE);
  // The failed view ahead: a level 6 view with the fix a little inside its east part.
  MapView ahead = shown;
  ahead.surface.reset();
  ahead.originX = centre.entry[0].easting * 100.0 - shown.extentX * 0.6;
  request(ahead);
  s.mapDrawState = MapDrawFailed;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    gps::travelDisplayStep(thread, fixAt(DRIVE_LATITUDE, DRIVE_LONGITUDE));
    EXPECT_EQ(drawingsStarted, 0);
    EXPECT_EQ(s.mapDrawState.load(), MapDrawIdle);
  }
  // 5 km east: out of the failed view.
  const double eastLongitude = DRIVE_LONGITUDE + 5.0 / (111.32 * std::cos(DRIVE_LATITUDE * M_PI / 180.0));
  gps::travelDisplayStep(thread, fixAt(DRIVE_LATITUDE, eastLongitude));
  ASSERT_EQ(drawingsStarted, 1);
  EXPECT_EQ(s.mapDrawState.load(), MapDrawRequested);
  EXPECT_EQ(startedView.resolutionIndex, 5);
  const double east = geodesy::utmFromGeographic(DRIVE_LATITUDE, eastLongitude).entry[0].easting * 100.0;
  EXPECT_NEAR(startedView.originX + startedView.extentX / 2, east, 1.0) << "centred on the traveller";
}

TEST_F(TravelStepTest, AFinishedDrawingIsPublishedInsteadOfARequest) {
  auto drawn = std::make_shared<platform::Surface>(1024, 768);
  {
    std::lock_guard lock(s.drawingViewMutex);
    s.drawPs = drawn;
  }
  MapView finished = shown;
  finished.surface = drawn;
  mapdraw::keepDrawnView(s, finished);
  s.mapDrawState = MapDrawFinished;
  gps::travelDisplayStep(thread, fixAt(DRIVE_LATITUDE, DRIVE_LONGITUDE));
  EXPECT_EQ(drawingsStarted, 0);
  EXPECT_EQ(s.mapDrawState.load(), MapDrawIdle);
  std::scoped_lock lock(s.drawingViewMutex, s.surfaceMutex);
  EXPECT_EQ(s.shownMap.surface, drawn);
  EXPECT_EQ(s.drawPs, nullptr);
}

TEST_F(TravelStepTest, AFixInTheWestFifthRequestsTheViewAheadThenMarksNothingUntilPublished) {
  s.mapDrawState = MapDrawIdle;
  s.mainViewMode = MainViewWholePicture;
  s.viewScrollX = 100;
  const SharedSurface shownSurface = shown.surface;
  const double e = geodesy::utmFromGeographic(DRIVE_LATITUDE, DRIVE_LONGITUDE).entry[0].easting * 100.0;
  // What the drawing thread finds when it starts.
  thread.startDrawing = [&](platform::WindowHandle, MapView view) {
    ++drawingsStarted;
    EXPECT_EQ(s.mapDrawState.load(), MapDrawRequested);
    EXPECT_EQ(s.mapDrawStopRequest.load(), 1);
    // The view a quarter of a view west of the fix, at the shown level and scale.
    EXPECT_EQ(view.resolutionIndex, 5);
    EXPECT_EQ(view.scaleX, shown.scaleX);
    EXPECT_NEAR(view.originX + shown.extentX / 2, e - shown.extentX / 4, 1e-6);
    EXPECT_EQ(view.zone, shown.zone);
    EXPECT_DOUBLE_EQ(s.centreLatitudeMicro, DRIVE_LATITUDE * 1000000.0);
    EXPECT_EQ(s.mainViewMode.load(), MainViewFollow);
    EXPECT_EQ(s.viewScrollX.load(), 0);
    std::lock_guard lock(s.drawingViewMutex);
    ASSERT_NE(view.surface, nullptr);
    EXPECT_EQ(s.drawPs, view.surface);
    EXPECT_EQ(s.requestedView->originX, view.originX);
    EXPECT_NE(view.surface, shownSurface);
    EXPECT_EQ(view.surface->queryPel({0, 0}), platform::CLR_PALEGRAY);
    EXPECT_EQ(view.surface->queryPel({1023, 767}), platform::CLR_PALEGRAY);
  };
  gps::travelDisplayStep(thread, fixAt(DRIVE_LATITUDE, DRIVE_LONGITUDE));
  EXPECT_EQ(drawingsStarted, 1);
  EXPECT_EQ(s.mapDrawState.load(), MapDrawRequested);
  // The request ends the step: no marker on the shown map.
  EXPECT_EQ(shownSurface->queryPel({102, 384}), platform::CLR_BLACK);
}

TEST_F(TravelStepTest, AFailedDrawingAwayFromTheTravellerIsMadeAgainAroundHimAtItsOwnLevel) {
  struct Case {
    const char* what;
    int failedIndex, shownIndex;
  };
  const Case cases[] = {
      {"a 100K level chosen while an overview is shown", 4, 1},
      {"a 100K drawing at the shown level", 5, 5},
      {"an overview chosen while a 100K map is shown", 1, 5},
  };
  const geodesy::UtmResult fix = geodesy::utmFromGeographic(DRIVE_LATITUDE, DRIVE_LONGITUDE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drawingsStarted = 0;
    s.shownResolutionIndex = c.shownIndex;
    // The failed drawing's view, set up far from the traveller (at Gettysburg).
    const double extentY = resolutionExtent[static_cast<std::size_t>(c.failedIndex)];
    MapView failed;
    failed.resolutionIndex = c.failedIndex;
    failed.extentY = extentY;
    failed.extentX = 1024.0 / 768.0 * extentY;
    if (c.failedIndex > 2) {
      const geodesy::UtmResult far = geodesy::utmFromGeographic(39.83, -77.23);
      failed.zone = failed.utmZone = far.entry[0].zone;
      failed.originX = far.entry[0].easting * 100.0;
      failed.originY = far.entry[0].northing * 100.0;
    } else {
      failed.originX = -77.23 * 1000000.0;
      failed.originY = 39.83 * 1000000.0;
    }
    request(failed);
    s.mapDrawState = MapDrawFailed;
    gps::travelDisplayStep(thread, fixAt(DRIVE_LATITUDE, DRIVE_LONGITUDE));
    EXPECT_EQ(drawingsStarted, 1);
    EXPECT_EQ(s.mapDrawState.load(), MapDrawRequested);
    const MapView& again = startedView;
    EXPECT_EQ(again.resolutionIndex, c.failedIndex) << "the level the traveller chose";
    EXPECT_EQ(again.extentY, extentY);
    if (c.failedIndex > 2) {
      EXPECT_EQ(again.zone, fix.entry[0].zone);
      EXPECT_NEAR(again.originY + extentY / 2, fix.entry[0].northing * 100.0, 1.0);
      EXPECT_NEAR(again.originX + again.extentX / 2, fix.entry[0].easting * 100.0, 1.0);
    } else {
      EXPECT_NEAR(again.originY + extentY / 2, DRIVE_LATITUDE * 1000000.0, 1.0);
      EXPECT_NEAR(again.originX - again.extentX / 2, DRIVE_LONGITUDE * 1000000.0, 1.0);
    }
    // The traveller stands inside the view made again: it is not made a third time.
    s.mapDrawState = MapDrawFailed;
    gps::travelDisplayStep(thread, fixAt(DRIVE_LATITUDE, DRIVE_LONGITUDE));
    EXPECT_EQ(s.mapDrawState.load(), c.failedIndex == c.shownIndex ? MapDrawIdle : MapDrawRequested);
    if (drawingsStarted == 2) {
      EXPECT_EQ(startedView.resolutionIndex, 5) << "only the shown map's own drawing ahead";
    }
    s.mapDrawState = MapDrawIdle;
  }
}

TEST_F(TravelStepTest, AFixInTheMiddleIsMarkedWithoutARequest) {
  s.mapDrawState = MapDrawIdle;
  shown.originX -= shown.extentX * 0.4;
  show();  // the fix now half-way across
  gps::travelDisplayStep(thread, fixAt(DRIVE_LATITUDE, DRIVE_LONGITUDE));
  EXPECT_EQ(drawingsStarted, 0);
  EXPECT_EQ(s.mapDrawState.load(), MapDrawIdle);
  EXPECT_NEAR(shownMapSnapshot(s).markerX, 512, 1);
  EXPECT_NEAR(shownMapSnapshot(s).markerY, 384, 1);
  std::lock_guard lock(s.surfaceMutex);
  EXPECT_EQ(s.shownMap.surface->queryPel({s.shownMap.markerX + 10, s.shownMap.markerY}), platform::CLR_RED);
}

TEST_F(TravelStepTest, EachConvertedFixIsTheTravellersLatestPosition) {
  mapdraw::recordLatestPosition(s, {});
  s.mapDrawState = MapDrawIdle;
  shown.originX -= shown.extentX * 0.4;
  show();
  gps::travelDisplayStep(thread, fixAt(DRIVE_LATITUDE, DRIVE_LONGITUDE));
  const geodesy::UtmPosition expected = geodesy::utmFromGeographic(DRIVE_LATITUDE, DRIVE_LONGITUDE).entry[0];
  const geodesy::UtmPosition latest = mapdraw::latestPosition(s);
  EXPECT_EQ(latest.zone, expected.zone);
  EXPECT_EQ(latest.northing, expected.northing);
  EXPECT_EQ(latest.easting, expected.easting);
}

TEST_F(TravelStepTest, NothingIsDrawnBeforeTheFirstPublication) {
  s.mapDrawState = MapDrawIdle;
  thread.display.shownMap = 0;
  moveShownMarker(s, -3, shownMapSnapshot(s).markerY);
  gps::travelDisplayStep(thread, fixAt(DRIVE_LATITUDE, DRIVE_LONGITUDE));
  EXPECT_EQ(drawingsStarted, 0);
  EXPECT_EQ(shownMapSnapshot(s).markerX, -3);
}

// The window thread's side of painting: the shown surface taken under surfaceMutex, then copied
// under its own lock, as the main window's paint does.
void paintOnce(const ShownMapState& s, platform::Surface& window) {
  const ShownMap map = shownMapSnapshot(s);
  const SharedSurface& shown = map.surface;
  if (!shown) return;
  std::lock_guard lock(shown->mutex());
  const int x = std::clamp(map.markerX - 320, 0, 1024 - 640);
  const std::array<platform::Point, 3> points{{{0, 0}, {640, 480}, {x, 0}}};
  window.bitBlt(*shown, points);
}

// A level 2 view with the fix in its middle, finished and waiting to be published.
SharedSurface finishLevelTwoDrawing(mapdraw::DrawingService& s, double originShift) {
  auto drawn = std::make_shared<platform::Surface>(1024, 768);
  MapView v;
  v.resolutionIndex = 1;
  v.extentY = 450000.0;
  v.extentX = 780000.0;
  v.scaleX = 1024.0 * 1000000.0 / 780000.0;
  v.scaleY = 768.0 * 1000000.0 / 450000.0;
  v.originX = DRIVE_LONGITUDE * 1000000.0 + 390000.0 + originShift;
  v.originY = DRIVE_LATITUDE * 1000000.0 - 225000.0;
  v.surface = drawn;
  {
    std::lock_guard lock(s.drawingViewMutex);
    s.drawPs = drawn;
  }
  mapdraw::keepDrawnView(s, v);
  s.mapDrawState = MapDrawFinished;
  return drawn;
}

// A receiver gone quiet (a log that ended, a receiver indoors) must not keep a finished drawing
// from the screen: it is shown as soon as it is finished, with the last position's marker.
TEST_F(PositionCycleTest, AFinishedDrawingIsShownAtOnceWhenTheReceiverHasGoneQuiet) {
  s.mapDrawState = MapDrawIdle;
  handOver(DRIVE_TEXT);
  gps::positionCycle(thread);
  for (int i = 0; i < 2; ++i) gps::positionCycle(thread);  // nothing new
  const SharedSurface drawn = finishLevelTwoDrawing(s, 0);
  gps::answerEndedDrawing(thread);
  EXPECT_EQ(s.mapDrawState.load(), MapDrawIdle);
  EXPECT_EQ(shownMapSnapshot(s).publications, 1u);
  EXPECT_EQ(s.shownResolutionIndex.load(), 1);
  {
    std::lock_guard lock(s.surfaceMutex);
    EXPECT_EQ(s.shownMap.surface, drawn);
  }
  EXPECT_NEAR(shownMapSnapshot(s).markerX, 512, 2);
  EXPECT_NEAR(shownMapSnapshot(s).markerY, 384, 2);
  EXPECT_EQ(drawn->queryPel({shownMapSnapshot(s).markerX + 10, shownMapSnapshot(s).markerY}), platform::CLR_RED);
}

TEST_F(PositionCycleTest, AFinishedDrawingBeforeAnyPositionIsShownWithoutAMarker) {
  const double centre = s.centreLatitudeMicro;
  moveShownMarker(s, -5, shownMapSnapshot(s).markerY);
  const SharedSurface drawn = finishLevelTwoDrawing(s, 0);
  // The drawing left its pen in a corner, and the marker of a map shown before saved white pels.
  drawn->setCurrentPosition({1000, 700});
  gps::SaveUnder& saved = thread.display.saveUnder;
  saved.surface = std::make_unique<platform::Surface>(gps::SAVE_UNDER_SIZE, gps::SAVE_UNDER_SIZE);
  const std::vector<std::uint32_t> whiteRow(gps::SAVE_UNDER_SIZE, 0xffffffu);
  for (int y = 0; y < gps::SAVE_UNDER_SIZE; ++y) saved.surface->setRow(y, whiteRow);
  saved.corner = {100, 100};
  saved.width = saved.height = gps::SAVE_UNDER_SIZE;
  gps::answerEndedDrawing(thread);
  EXPECT_EQ(s.mapDrawState.load(), MapDrawIdle);
  {
    std::lock_guard lock(s.surfaceMutex);
    EXPECT_EQ(s.shownMap.surface, drawn);
  }
  EXPECT_EQ(shownMapSnapshot(s).markerX, 512) << "the window shows the middle of the map";
  EXPECT_EQ(shownMapSnapshot(s).markerY, 384);
  EXPECT_EQ(drawn->queryPel({512 + 10, 384}), platform::CLR_BLACK) << "no marker";
  EXPECT_EQ(s.centreLatitudeMicro.load(), centre) << "no position to centre on";
  EXPECT_EQ(thread.display.shownMap, 1);
  EXPECT_EQ(shownMapSnapshot(s).publications, 0u) << "a map with the traveller on it is awaited";
  s.mapDrawState = MapDrawIdle;
  gps::travelDisplayStep(thread, fixAt(DRIVE_LATITUDE, DRIVE_LONGITUDE));
  EXPECT_EQ(shownMapSnapshot(s).publications, 1u) << "counted at the first marker";
  const ShownMap first = shownMapSnapshot(s);
  EXPECT_EQ(drawn->queryPel({first.markerX + 10, first.markerY}), platform::CLR_RED);
  // The track starts at the first marker, not at the drawing's pen; nothing of the old map is put back.
  int track = 0;
  for (int y = 0; y < 768; ++y) {
    for (int x = 0; x < 1024; ++x) {
      if (std::abs(x - first.markerX) > 20 || std::abs(y - first.markerY) > 20) {
        track += drawn->queryPel({x, y}) == platform::CLR_DARKCYAN;
      }
    }
  }
  EXPECT_EQ(track, 0) << "a track segment from where the drawing left the pen";
  EXPECT_EQ(drawn->queryPel({110, 110}), platform::CLR_BLACK) << "the old map's pels put back";
}

// A drawing that failed with no fix coming (a quiet receiver) frees the drawing state at once, so
// that clicks and the resolution commands are not held up until the next fix.
TEST_F(PositionCycleTest, AFailedDrawingIsTakenInWithoutWaitingForAFix) {
  const MapView failed = mapdraw::mapSeries(2).viewAround(2, DRIVE_LATITUDE * 1e6, DRIVE_LONGITUDE * 1e6, 1024, 768);
  {
    std::lock_guard lock(s.drawingViewMutex);
    s.requestedView = std::make_shared<const MapView>(failed);
  }
  s.mapDrawState = MapDrawFailed;
  gps::answerEndedDrawing(thread);
  EXPECT_EQ(s.mapDrawState.load(), MapDrawIdle);
  ASSERT_TRUE(thread.failedView);
  EXPECT_EQ(thread.failedView->resolutionIndex, 2);
  EXPECT_EQ(drawingsStarted, 0);
}

// The position routines work on the parts the thread was given: a drawing finished in one record
// is published there and leaves another record alone.
TEST(PositionOwnState, AFinishedDrawingIsPublishedInTheThreadsOwnParts) {
  const auto other = std::make_unique<gps_test::GpsParts>();
  const auto own = std::make_unique<gps_test::GpsParts>();
  own->tourState = TourTracking;
  own->viewWidthPels = 1024;
  own->viewHeightPels = 768;
  MapView v = mapdraw::mapSeries(1).viewAround(1, DRIVE_LATITUDE * 1e6, DRIVE_LONGITUDE * 1e6, 1024, 768);
  v.surface = std::make_shared<platform::Surface>(1024, 768);
  {
    std::lock_guard lock(own->drawingViewMutex);
    own->drawPs = v.surface;
  }
  mapdraw::keepDrawnView(*own, v);
  own->mapDrawState = MapDrawFinished;

  gps::PositionThreadState thread(*own);
  int started = 0;
  thread.startDrawing = [&](platform::WindowHandle, MapView) { ++started; };
  gps::travelDisplayStep(thread, fixAt(DRIVE_LATITUDE, DRIVE_LONGITUDE));
  EXPECT_EQ(started, 0);
  EXPECT_EQ(own->mapDrawState.load(), MapDrawIdle);
  EXPECT_EQ(shownViewSnapshot(*own)->surface, v.surface);
  EXPECT_NEAR(shownMapSnapshot(*own).markerX, 512, 1);
  EXPECT_NEAR(shownMapSnapshot(*own).markerY, 384, 1);

  EXPECT_EQ(other->mapDrawState.load(), MapDrawRequested);
  EXPECT_EQ(shownMapSnapshot(*other).markerX, 0);
  std::lock_guard lock(other->surfaceMutex);
  EXPECT_EQ(other->shownMap.surface, nullptr);
}

// The real position thread over parts of the test's own; the thread is stopped with them, even
// when an assertion ends the test early.
class PositionThread : public ::testing::Test {
 protected:
  const std::unique_ptr<gps_test::GpsParts> parts = std::make_unique<gps_test::GpsParts>();
  gps_test::GpsParts& s = *parts;
};

TEST_F(PositionThread, PublishesFinishedDrawingsWhileTheWindowPaints) {
  s.tourState = TourTracking;
  s.cyclePause = 2;
  s.selectedResolution = 2;
  s.mapDrawState = MapDrawIdle;
  ASSERT_TRUE(gps::handOverBlock(s, s, DRIVE_TEXT, {0, 0, 0, 0}));
  gps::startPositionThread(s, nullptr);

  // Level 2 views with the fix in their middle, so that no drawing is asked for.
  platform::Surface window(640, 480);
  SharedSurface last;
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    last = finishLevelTwoDrawing(s, i);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (s.mapDrawState == MapDrawFinished && std::chrono::steady_clock::now() < deadline) {
      gps::handOverBlock(s, s, DRIVE_TEXT, {0, 0, 0, 0});  // the receiver keeps sending
      paintOnce(s, window);
    }
    ASSERT_EQ(s.mapDrawState.load(), MapDrawIdle);
  }
  gps::stopPositionThread(s);
  {
    std::lock_guard lock(s.surfaceMutex);
    EXPECT_EQ(s.shownMap.surface, last);
  }
  EXPECT_NEAR(shownMapSnapshot(s).markerX, 512, 2);
  EXPECT_NEAR(shownMapSnapshot(s).markerY, 384, 2);
  EXPECT_EQ(last->queryPel({shownMapSnapshot(s).markerX + 10, shownMapSnapshot(s).markerY}), platform::CLR_RED);
}

// The pause is a minute long; what the test waits for comes within it only when the pause gives
// way to the drawing thread or the serial reader.
TEST_F(PositionThread, FinishedDrawingsAndNewBlocksEndThePauseEarly) {
  s.tourState = TourTracking;
  s.cyclePause = 60000;
  s.selectedResolution = 2;
  s.mapDrawState = MapDrawIdle;
  ASSERT_TRUE(gps::handOverBlock(s, s, DRIVE_TEXT, {0, 0, 0, 0}));
  gps::startPositionThread(s, nullptr);
  ASSERT_TRUE(platform::waitUntil([&] { return gps::lastFix(s).hasPosition(); }, std::chrono::seconds(30)));

  // As the drawing thread does when its drawing is finished.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const SharedSurface drawn = finishLevelTwoDrawing(s, i);
    s.positionThread.wake(POSITION_WAKE_DRAWING_ENDED);
    ASSERT_TRUE(platform::waitUntil([&] { return s.mapDrawState == MapDrawIdle; }, std::chrono::seconds(30)));
    {
      std::lock_guard lock(s.surfaceMutex);
      EXPECT_EQ(s.shownMap.surface, drawn);
    }
    EXPECT_NEAR(shownMapSnapshot(s).markerX, 512, 2);
    EXPECT_NEAR(shownMapSnapshot(s).markerY, 384, 2);
    EXPECT_EQ(drawn->queryPel({shownMapSnapshot(s).markerX + 10, shownMapSnapshot(s).markerY}), platform::CLR_RED) << "the marker";
  }

  // The serial reader's hand-over starts the next cycle, which reads the new fix.
  ASSERT_TRUE(gps::handOverBlock(s, s, nmeaText("3956.3632,N", "07706.2592,W"), {0, 0, 0, 1}));
  EXPECT_TRUE(platform::waitUntil([&] { return std::fabs(gps::lastFix(s).latitude - (39 + 56.363 / 60)) < 1e-9; },
                                  std::chrono::seconds(30)));
  gps::stopPositionThread(s);
}

// While a simulation plays, one record a cycle at the pace of the pause: a block does not hurry
// it, though a finished drawing is still published at once.
TEST_F(PositionThread, BlocksDoNotEndThePauseOfASimulation) {
  s.tourState = TourTracking;
  s.simulationOn = 1;
  gps::recordFix(s, fixAt(39.5, DRIVE_LONGITUDE));
  std::atomic<unsigned> returned{0};
  gps::PositionThreadState thread{s};
  s.positionThread.start([&] {
    gps::pauseCycle(thread, 60000);
    returned = platform::stopRequested() ? 1 : 2;
  });
  s.positionThread.wake(POSITION_WAKE_BLOCK_HANDED_OVER);
  s.positionThread.wake(POSITION_WAKE_BLOCK_HANDED_OVER);
  s.positionThread.requestStop();
  s.positionThread.join();
  EXPECT_EQ(returned.load(), 1u) << "ended by the stop, not by the blocks";

  s.simulationOn = 0;
  s.positionThread.start([&] {
    gps::pauseCycle(thread, 60000);
    returned = platform::stopRequested() ? 1 : 2;
  });
  s.positionThread.wake(POSITION_WAKE_BLOCK_HANDED_OVER);
  s.positionThread.join();
  EXPECT_EQ(returned.load(), 2u) << "without a simulation the block ends the pause";
}

TEST_F(PositionThread, EndsWithinAPauseWhenAskedToStop) {
  s.tourState = TourTracking;
  s.cyclePause = 60000;
  ASSERT_TRUE(gps::handOverBlock(s, s, DRIVE_TEXT, {0, 0, 0, 0}));
  gps::startPositionThread(s, nullptr);
  // Its first cycle has read the block: the thread goes on into its pause.
  ASSERT_TRUE(platform::waitUntil([&] { return gps::lastFix(s).hasPosition(); }, std::chrono::seconds(30)));
  const auto start = std::chrono::steady_clock::now();
  gps::stopPositionThread(s);
  // Well within the minute-long pause it was in: the pause gives way to the stop.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(PositionThread, EndsAtTheEndOfTheCycleThatFindsTourIdle) {
  s.tourState = TourTracking;
  s.cyclePause = 20;
  gps::startPositionThread(s, nullptr);
  s.tourState = TourIdle;
  EXPECT_TRUE(platform::waitUntil([&] { return !s.positionThread.running(); }, std::chrono::seconds(5)));
  gps::stopPositionThread(s);
}

}  // namespace
