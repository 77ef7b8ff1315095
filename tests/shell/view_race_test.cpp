// The window thread and the position thread at work on the views at once: what each thread
// computes stays its own. Run under the thread sanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "geodesy/utm.h"
#include "gps/position_display.h"
#include "gps/position_thread.h"
#include "mapdraw/draw_thread.h"
#include "mapdraw/map_series.h"
#include "platform/surface.h"
#include "shell/map_view.h"
#include "shell/program_state.h"

namespace {

constexpr int ROUNDS = 2000;

// Both races run over the program's own state: each starts fresh and leaves it fresh, passed
// or not.
class FreshProgramState : public ::testing::Test {
 protected:
  void SetUp() override { resetProgramState(programState()); }
  void TearDown() override { resetProgramState(programState()); }
};
using ConversionRace = FreshProgramState;
using ShownViewRace = FreshProgramState;

// The window thread sets up 100K views around Concord (zone 19) while the position thread
// converts fixes in the Shenandoah Valley (zone 17): each gets its own result back, and the
// traveller's latest position is always the fix, never a view centre.
TEST_F(ConversionRace, WindowAndPositionThreadsEachGetTheirOwnResult) {
  ProgramState& s = programState();
  s.viewWidthPels = 1024;
  s.viewHeightPels = 768;
  s.centreLatitudeMicro = 42437500.0;
  s.centreLongitudeMicro = -71312500.0;
  const geodesy::UtmPosition centre = geodesy::utmFromGeographic(42.4375, -71.3125).entry[0];
  const double fixLatitude = 38.5, fixLongitude = -78.5;
  const geodesy::UtmPosition fix = geodesy::utmFromGeographic(fixLatitude, fixLongitude).entry[0];
  ASSERT_NE(centre.zone, fix.zone);

  std::atomic<int> windowMismatches{0}, positionMismatches{0}, latestMismatches{0};
  std::thread window([&] {
    for (int i = 0; i < ROUNDS; ++i) {
      const MapView v =
          mapdraw::mapSeries(4).viewAround(4, s.centreLatitudeMicro, s.centreLongitudeMicro, 1024, 768);
      if (v.utmZone != centre.zone || v.centreEastingCm != centre.easting * 100.0 ||
          v.centreNorthingCm != centre.northing * 100.0) {
        ++windowMismatches;
      }
    }
  });
  std::thread position([&] {
    for (int i = 0; i < ROUNDS; ++i) {
      const geodesy::UtmPosition got =
          gps::convertFixToUtm(s, {.latitude = fixLatitude, .longitude = fixLongitude}).entry[0];
      if (got.zone != fix.zone || got.easting != fix.easting || got.northing != fix.northing) ++positionMismatches;
      const geodesy::UtmPosition latest = mapdraw::latestPosition(s);
      if (latest.zone != fix.zone || latest.easting != fix.easting || latest.northing != fix.northing) {
        ++latestMismatches;
      }
    }
  });
  window.join();
  position.join();
  EXPECT_EQ(windowMismatches.load(), 0);
  EXPECT_EQ(positionMismatches.load(), 0);
  EXPECT_EQ(latestMismatches.load(), 0) << "a view centre taken for the traveller's position";
}

// Every field of the view published in round k derives from k, and so does its surface's width.
MapView viewOfRound(int k) {
  MapView v;
  v.resolutionIndex = 1;
  v.originX = -77000000.0 + k;
  v.originY = 39000000.0 + k;
  v.extentX = 1000.0 + k;
  v.extentY = 2000.0 + k;
  v.scaleX = 3000.0 + k;
  v.scaleY = 4000.0 + k;
  v.aspect = k;
  v.zone = k % 60 + 1;
  v.utmZone = k % 60 + 1;
  v.neighbour.zone = k % 59 + 1;
  v.zoneOriginX = 5000.0 + k;
  v.neighbour.originX = 6000.0 + k;
  v.neighbour.pivotX = 7000.0 + k;
  v.neighbour.pivotY = 8000.0 + k;
  v.neighbour.rotationCos = 9000.0 + k;
  v.neighbour.rotationSin = 10000.0 + k;
  v.surface = std::make_shared<platform::Surface>(8 + k % 8, 8);
  return v;
}

// The round a snapshot was published in, or -1 when its fields come from more than one round.
int roundOf(const MapView& v) {
  const int k = static_cast<int>(v.aspect);
  const bool whole = v.resolutionIndex == 1 && v.originX == -77000000.0 + k && v.originY == 39000000.0 + k &&
                     v.extentX == 1000.0 + k && v.extentY == 2000.0 + k && v.scaleX == 3000.0 + k &&
                     v.scaleY == 4000.0 + k && v.zone == k % 60 + 1 && v.utmZone == k % 60 + 1 &&
                     v.neighbour.zone == k % 59 + 1 && v.zoneOriginX == 5000.0 + k && v.neighbour.originX == 6000.0 + k &&
                     v.neighbour.pivotX == 7000.0 + k && v.neighbour.pivotY == 8000.0 + k && v.neighbour.rotationCos == 9000.0 + k &&
                     v.neighbour.rotationSin == 10000.0 + k && v.surface && v.surface->width() == 8 + k % 8;
  return whole ? k : -1;
}

// The position thread publishes one drawing after another while the window thread takes
// snapshots of the shown view, as a click does: every snapshot is one whole view, with the
// surface it was drawn on, and the rounds seen never go back.
TEST_F(ShownViewRace, ASnapshotNeverMixesTwoViews) {
  ProgramState& s = programState();
  s.tourState = TourTracking;
  {
    std::lock_guard lock(s.surfaceMutex);
    s.shownMap.view = std::make_shared<const MapView>();  // no round yet
  }
  std::atomic<bool> publishing{true};
  std::atomic<int> mixed{0}, backwards{0}, seen{0}, snapshots{0};
  std::thread window([&] {
    int last = 0;
    while (publishing) {
      const SharedMapView v = shownViewSnapshot(s);
      ++snapshots;
      if (v->aspect < 1.0) continue;  // the first view, before any publication
      const int k = roundOf(*v);
      if (k < 0) {
        ++mixed;
      } else {
        if (k < last) ++backwards;
        last = k;
        ++seen;
      }
      if (!publishing) break;
    }
  });
  gps::PositionDisplay display{programState()};
  for (int k = 1; k <= ROUNDS; ++k) {
    const MapView v = viewOfRound(k);
    {
      std::lock_guard lock(s.drawingViewMutex);
      s.drawPs = v.surface;
    }
    mapdraw::keepDrawnView(programState(), v);
    s.mapDrawState = MapDrawFinished;
    // A fix far off the map: no marker, so nothing is posted to a window thread.
    gps::publishDrawing(display, {.latitude = 10.0, .longitude = 10.0});
    // Not ASSERT: the snapshot thread must be joined before the test ends.
    EXPECT_EQ(s.mapDrawState.load(), MapDrawIdle);
    if (s.mapDrawState != MapDrawIdle) break;
    // Now and then the publisher waits for a snapshot, so that the two threads surely overlap.
    if (k % 50 == 0) {
      const int before = snapshots;
      while (snapshots == before) std::this_thread::yield();
    }
  }
  publishing = false;
  window.join();
  EXPECT_EQ(mixed.load(), 0);
  EXPECT_EQ(backwards.load(), 0);
  EXPECT_GT(seen.load(), 0);
  EXPECT_EQ(roundOf(*shownViewSnapshot(s)), ROUNDS);
}

}  // namespace
