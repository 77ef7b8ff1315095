// Reset and collection changes in the middle of GPS mode: the port open on a pseudo-terminal, the
// reader and position threads running, and the drawing thread held in the middle of a long record
// by a holder of its surface.
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gps/comm_port.h"
#include "gps/position_thread.h"
#include "gps/serial_reader.h"
#include "mapdraw/draw_thread.h"
#include "platform/message_box.h"
#include "shell/gps_mode.h"
#include "shell/program_state.h"
#include "tests/mapdraw/two_million_fixture.h"
#include "tests/support/temp_profile.h"
#include "tests/support/tour_files.h"
#include "tests/support/waiting.h"

namespace {

using namespace test_support;

// A pseudo-terminal standing for the receiver's port COM3; nothing is ever sent on it.
class PortDevice {
 public:
  PortDevice() {
    char name[128] = {};
    if (openpty(&master_, &terminal_, name, nullptr, nullptr) != 0) ADD_FAILURE() << "openpty failed";
    setenv("QUENDREL_PORTS", (std::string("COM3=") + name).c_str(), 1);
  }
  ~PortDevice() {
    unsetenv("QUENDREL_PORTS");
    ::close(master_);
    ::close(terminal_);
  }
  PortDevice(const PortDevice&) = delete;
  PortDevice& operator=(const PortDevice&) = delete;

 private:
  int master_ = -1;
  int terminal_ = -1;
};

// Holds a surface's lock on a thread of its own until the drawing was asked to stop (or, so that a
// fault cannot hang the test, until the limit passes), then lets the drawing go on.
class SurfaceHolder {
 public:
  explicit SurfaceHolder(std::shared_ptr<platform::Surface> surface) : surface_(std::move(surface)) {
    thread_ = std::thread([this] {
      std::unique_lock hold(surface_->mutex());
      held_ = true;
      releasedByStop_ = eventually([] { return programState().mapDrawStopRequest != 0; }, std::chrono::seconds(30));
      // Long enough for the stopper to reach the drawing thread's own stop request, which ends
      // the drawing inside the record.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    eventually([this] { return held_.load(); });
  }
  ~SurfaceHolder() {
    if (thread_.joinable()) thread_.join();
  }
  SurfaceHolder(const SurfaceHolder&) = delete;
  SurfaceHolder& operator=(const SurfaceHolder&) = delete;
  bool releasedByStop() {
    if (thread_.joinable()) thread_.join();
    return releasedByStop_;
  }

 private:
  std::shared_ptr<platform::Surface> surface_;
  std::thread thread_;
  std::atomic<bool> held_{false};
  bool releasedByStop_ = false;
};

class StopAllActivityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureGui();
    resetProgramState(programState());
    platform::clearMessageLog();
    // One 2000K record of 6000 points: rows of 200 points, each followed by a point outside the
    // map, so that the record is drawn piece by piece while it is read.
    std::vector<mapdata::DexPoint> points;
    for (int i = 0; i < mapdata::MAX_DEX_POINTS; ++i) {
      const int row = i / 201, column = i % 201;
      points.push_back(column == 200 ? pel(400, 900) : pel(100 + column, 100 + 20 * row));
    }
    data.lines("VA", BD).line(1600000, 0, 0, 3, 3, points);
    // A boundary through the view that a GPS start draws, so that its drawing has a map.
    data.lines("VA", BD).line(1600000, 0, 0, 3, 3, std::vector<mapdata::DexPoint>{{-78000000, 39937720}, {-76000000, 39937720}});
    data.writeTo(drives);
    // Empty 100K catalogues: a GPS start in Travel finds and loads them.
    for (const char* name : {"MAPHYXXX.DEX", "MAPMTXXX.DEX", "MAPRDXXX.DEX", "MAPRRXXX.DEX"}) {
      ASSERT_TRUE(dexgen::CatalogueFileWriter{}.save(drives.root('C') / "100K" / name));
    }
    // The Gettysburg tour, a picture map without a picture: no fix is sent to show it.
    drives.write("c:\\100K\\zodizudo\\mapsfile.cfg", mapsFile({mapRecord(1, "g.bmp", "Gettysburg", 2, 1)}));
  }
  void TearDown() override { resetProgramState(programState()); }

  // GPS mode in Travel as GPS start leaves it, with the last map shown and its next drawing in
  // the pel view of the fixture, held in its first record.
  void startTrackingWithAHeldDrawing() {
    ProgramState& s = programState();
    s.tourState = TourTracking;
    s.collection = CollectionTravel;
    ASSERT_TRUE(gps::openCommPort(s));
    s.gpsEventSemOpen = true;
    platform::GpsSource* port = s.commPort.get();
    s.serialThread.start([&s, port] { gps::serialReaderThread(s, s, *port); });
    gps::startPositionThread(programState(), nullptr);

    shown = mapSurface();
    drawing = mapSurface();
    {
      std::scoped_lock lock(s.drawingViewMutex, s.surfaceMutex);
      s.shownMap.surface = shown;
      s.drawPs = drawing;
    }
    s.viewWidthPels = 1024;
    s.viewHeightPels = 768;
    const MapView view = pelMapView(1, drawing);
    s.mapDrawState = MapDrawRequested;
    s.mapDrawStopRequest = 0;
    holder = std::make_unique<SurfaceHolder>(drawing);
    mapdraw::startMapDrawThread(programState(), nullptr, platform::PriorityClass::Regular, view);
    ASSERT_TRUE(eventually([&s] { return s.mapDrawState == MapDrawDrawing; }));
  }

  SharedSurface shownNow() {
    ProgramState& s = programState();
    std::lock_guard lock(s.surfaceMutex);
    return s.shownMap.surface;
  }

  TempProfile profile{"[ZE_ZAV]\n"};
  PortDevice device;
  TempDrives drives{'C'};
  TwoMillionData data;
  SharedSurface shown, drawing;
  std::unique_ptr<SurfaceHolder> holder;
};

// Reset in the middle of a record ends every worker and closes the port; the half-drawn map is
// never shown, the last map stays, and the next GPS start draws a map of its own.
TEST_F(StopAllActivityTest, ResetInTheMiddleOfADrawingStopsEverythingAndShowsNothingHalfDrawn) {
  ASSERT_NO_FATAL_FAILURE(startTrackingWithAHeldDrawing());
  ProgramState& s = programState();
  const unsigned publications = shownMapSnapshot(s).publications;

  resetCommand(programState());
  EXPECT_TRUE(holder->releasedByStop()) << "Reset did not ask the drawing to stop";
  EXPECT_EQ(s.tourState, TourIdle);
  EXPECT_FALSE(s.serialThread.joinable());
  EXPECT_FALSE(s.positionThread.joinable());
  EXPECT_FALSE(s.mapDrawThread.joinable());
  EXPECT_EQ(s.commPort, nullptr);
  EXPECT_FALSE(s.gpsEventSemOpen);
  EXPECT_EQ(s.mapDrawState, MapDrawRequested);
  EXPECT_EQ(shownMapSnapshot(s).publications, publications);
  EXPECT_EQ(shownNow(), shown) << "the last map stays shown";
  EXPECT_EQ(drawing->queryPel({150, 100}), platform::CLR_WHITE) << "the drawing had begun the record";
  EXPECT_EQ(drawing->queryPel({150, 500}), platform::CLR_PALEGRAY) << "and was stopped inside it";
  EXPECT_TRUE(platform::messageLog().empty());

  // GPS again on the same port: a new drawing of the overview, shown as soon as it is finished,
  // though no fix has come.
  gpsStart(programState());
  EXPECT_EQ(s.tourState, TourTracking);
  ASSERT_NE(s.commPort, nullptr);
  EXPECT_TRUE(s.serialThread.running());
  EXPECT_TRUE(eventually([&] { return s.mapDrawState == MapDrawIdle && shownNow() != shown; })) << s.mapDrawState;
  EXPECT_TRUE(platform::messageLog().empty());
}

// A collection chosen while GPS runs stops every worker and starts the GPS mode again in it, on
// the port opened anew: a tour reads the receiver without drawing maps, Travel draws again.
TEST_F(StopAllActivityTest, ACollectionChosenInTheMiddleOfADrawingRestartsTheGpsMode) {
  struct Case {
    const char* name;
    Collection collection;
    bool draws;
  };
  const Case cases[] = {{"Gettysburg", CollectionGettysburg, false}, {"Travel again", CollectionTravel, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(startTrackingWithAHeldDrawing());
    ProgramState& s = programState();

    collectionCommand(programState(), c.collection);
    EXPECT_TRUE(holder->releasedByStop()) << "the change did not ask the drawing to stop";
    EXPECT_EQ(s.collection, c.collection);
    EXPECT_EQ(s.tourState, TourTracking);
    ASSERT_NE(s.commPort, nullptr) << "the port is opened again";
    EXPECT_TRUE(s.serialThread.running());
    EXPECT_TRUE(s.positionThread.running());
    EXPECT_EQ(drawing->queryPel({150, 500}), platform::CLR_PALEGRAY) << "the held drawing was stopped";
    if (c.draws) {
      const int level = s.shownResolutionIndex;
      EXPECT_TRUE(eventually([&] { return s.mapDrawState == MapDrawIdle && shownNow() != shown; })) << s.mapDrawState;
      const SharedMapView requested = mapdraw::requestedViewSnapshot(s);
      ASSERT_NE(requested, nullptr);
      EXPECT_EQ(requested->resolutionIndex, level) << "GPS start draws the shown level";
    } else {
      EXPECT_FALSE(s.mapDrawThread.joinable());
      EXPECT_EQ(s.mapDrawState, MapDrawRequested);
      EXPECT_EQ(shownNow(), shown);
    }
    for (const auto& m : platform::messageLog()) ADD_FAILURE() << m.title << ": " << m.text;

    resetCommand(programState());
    EXPECT_FALSE(s.serialThread.joinable());
    EXPECT_FALSE(s.positionThread.joinable());
    EXPECT_FALSE(s.mapDrawThread.joinable());
    holder.reset();
    resetProgramState(s);
    platform::clearMessageLog();
  }
}

// A tour collection whose picture maps are on no drive is not taken: the user is told where they
// were looked for, and the collection in use stays. A tour on another drive makes that drive
// current, so that its pictures and sounds are read from there.
TEST_F(StopAllActivityTest, ACollectionIsTakenOnlyWhenItsTourIsOnADrive) {
  ProgramState& s = programState();
  collectionCommand(s, CollectionAntietam);
  EXPECT_EQ(s.collection, CollectionTravel);
  auto log = platform::messageLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].title, "Map Collection");
  EXPECT_EQ(log[0].style, 0x4030u);
  const std::string mapsPath = (drives.root('C') / "100K" / "zodizudo" / "mapsfile.cfg").string();
  EXPECT_EQ(log[0].text, "The Antietam tour is not on the drives.\n"
                         "Its picture maps were looked for in:\n"
                         "C: " + mapsPath + ": no Antietam maps in it\n"
                         "The collection stays Travel; Map / Collection / Travel shows the moving map.");

  // Gettysburg is on C:; Parks only on E:, which becomes current.
  const std::filesystem::path e = drives.root('C').parent_path() / "e";
  std::filesystem::create_directories(e / "100k" / "zodizudo");
  std::ofstream(e / "100k" / "zodizudo" / "mapsfile.cfg") << mapsFile({mapRecord(1, "p.bmp", "Parks", 5, 1)});
  const auto before = platform::driveMap();
  auto withE = before;
  withE['E'] = e;
  platform::setDriveMap(withE);
  platform::clearMessageLog();
  collectionCommand(s, CollectionGettysburg);
  EXPECT_EQ(s.collection, CollectionGettysburg);
  EXPECT_EQ(platform::currentDrive(), 3);
  collectionCommand(s, CollectionParks);
  EXPECT_EQ(s.collection, CollectionParks);
  EXPECT_EQ(platform::currentDrive(), 5);
  // Virginia is nowhere: Parks stays.
  collectionCommand(s, CollectionVirginia);
  EXPECT_EQ(s.collection, CollectionParks);
  log = platform::messageLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].text.find("The collection stays Parks;"), std::string::npos) << log[0].text;
  EXPECT_NE(log[0].text.find("E: "), std::string::npos) << log[0].text;
  // Idle throughout: nothing was started.
  EXPECT_EQ(s.tourState, TourIdle);
  EXPECT_FALSE(s.serialThread.joinable());
  EXPECT_EQ(s.commPort, nullptr);
  platform::setDriveMap(before);
  std::filesystem::remove_all(e);
}

}  // namespace
