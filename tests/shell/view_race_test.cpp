// The window thread and the position thread at work on the views at once: what each thread
// computes stays its own. Run under the thread sanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "geodesy/utm.h"
#include "gps/position_thread.h"
#include "shell/map_view.h"
#include "shell/program_state.h"

namespace {

constexpr int ROUNDS = 2000;

// The window thread sets up 100K views around Concord (zone 19) while the position thread
// converts fixes in the Shenandoah Valley (zone 17): each gets its own result back, and the
// traveller's latest position is always the fix, never a view centre.
TEST(ConversionRace, WindowAndPositionThreadsEachGetTheirOwnResult) {
  ProgramState& s = programState();
  recordLatestPosition(s, {});
  s.viewWidthPels = 1024;
  s.viewHeightPels = 768;
  s.drawResolutionIndex = 4;
  s.drawExtentY = resolutionExtent[4];
  s.centreLatitudeMicro = 42437500.0;
  s.centreLongitudeMicro = -71312500.0;
  const geodesy::UtmPosition centre = geodesy::utmFromGeographic(42.4375, -71.3125).entry[0];
  const double fixLatitude = 38.5, fixLongitude = -78.5;
  const geodesy::UtmPosition fix = geodesy::utmFromGeographic(fixLatitude, fixLongitude).entry[0];
  ASSERT_NE(centre.zone, fix.zone);

  std::atomic<int> windowMismatches{0}, positionMismatches{0}, latestMismatches{0};
  std::thread window([&] {
    for (int i = 0; i < ROUNDS; ++i) {
      setUpHundredKView();
      if (s.utmZone != centre.zone || s.centreEastingCm != centre.easting * 100.0 ||
          s.centreNorthingCm != centre.northing * 100.0) {
        ++windowMismatches;
      }
    }
  });
  std::thread position([&] {
    for (int i = 0; i < ROUNDS; ++i) {
      const geodesy::UtmPosition got = gps::convertFixToUtm(s, fixLatitude, fixLongitude).entry[0];
      if (got.zone != fix.zone || got.easting != fix.easting || got.northing != fix.northing) ++positionMismatches;
      const geodesy::UtmPosition latest = latestPosition(s);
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

}  // namespace
