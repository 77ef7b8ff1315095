#include "shell/program_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/message_box.h"
#include "platform/surface.h"
#include "platform/threads.h"

namespace {

// One program after another in the same process: the reset leaves nothing of the first behind,
// whatever kind of field held it, and no worker of the first still runs.
TEST(ProgramStateReset, PutsEveryKindOfFieldBackAndStopsTheWorkers) {
  ProgramState& s = programState();
  const auto fresh = std::make_unique<ProgramState>();

  s.tourState = TourAtSite;
  s.collection = CollectionParks;
  s.cyclePause = 31;
  s.mapScaleOrder[0] = 1;
  s.placeCategoryOn[7] = 0;
  s.commPortName = "COM1";
  s.baudRate = 4800;
  s.mapDrawState = MapDrawFailed;
  s.shownMap.publications = 12;
  s.sentenceBuffer[0] = '$';
  s.sentenceNew = true;
  gps::recordFix(s, {.latitude = 42.46, .longitude = -71.35, .receivedMs = 5});
  s.centreLatitudeMicro = 42460000.0;
  {
    MapView shown;
    shown.originX = 1.0;
    std::lock_guard lock(s.surfaceMutex);
    s.shownMap.view = std::make_shared<const MapView>(shown);
  }
  mapdraw::recordLatestPosition(s, {4700000.0, 300000.0, 19});
  s.catalogue.catalogueCount[0] = 3;
  s.catalogue.twoMillionPathTemplate[0] = 'e';
  s.places.push_back({});
  s.places[0].latitude = 42.46;
  s.mediaItems[3] = 9;
  s.mapWindowBlt[1] = {1, 1};
  {
    std::scoped_lock lock(s.drawingViewMutex, s.surfaceMutex);
    s.drawPs = std::make_shared<platform::Surface>(8, 8);
    s.shownMap.surface = s.drawPs;
  }
  ASSERT_TRUE(s.gpsEventSem.claim(0));
  s.gpsEventSemOpen = true;
  s.positionThread.start([] { platform::pauseUntil(std::chrono::steady_clock::now() + std::chrono::minutes(5)); });
  s.mapDrawThread.start([] { platform::pauseUntil(std::chrono::steady_clock::now() + std::chrono::minutes(5)); });

  resetProgramState(s);

  EXPECT_FALSE(s.positionThread.joinable());
  EXPECT_FALSE(s.mapDrawThread.joinable());
  EXPECT_TRUE(s.gpsEventSem.claim(0)) << "a claim left by the first run would hold the next hand-over";
  s.gpsEventSem.release();
  EXPECT_EQ(s.tourState, TourIdle);
  EXPECT_EQ(s.collection, CollectionTravel);
  EXPECT_EQ(s.cyclePause, 1000);
  EXPECT_EQ(s.mapScaleOrder[0], 3);
  EXPECT_EQ(s.placeCategoryOn[7], 1);
  EXPECT_EQ(s.commPortName, "COM3");
  EXPECT_EQ(s.baudRate, 9600u);
  EXPECT_EQ(s.mapDrawState, MapDrawRequested);
  EXPECT_EQ(shownMapSnapshot(s).publications, 0u);
  EXPECT_EQ(s.sentenceBuffer, fresh->sentenceBuffer);
  EXPECT_FALSE(s.sentenceNew);
  EXPECT_EQ(gps::lastFix(s), Fix{});
  EXPECT_EQ(s.centreLatitudeMicro, 39937720.0);
  EXPECT_EQ(shownViewSnapshot(s)->originX, -78250000.0);
  EXPECT_EQ(mapdraw::latestPosition(s).zone, 0);
  EXPECT_EQ(s.catalogue.catalogueCount[0], 0);
  EXPECT_EQ(s.catalogue.twoMillionPathTemplate, fresh->catalogue.twoMillionPathTemplate);
  EXPECT_TRUE(s.places.empty());
  EXPECT_EQ(s.mediaItems[3], 0);
  EXPECT_EQ(s.mapWindowBlt, fresh->mapWindowBlt);
  EXPECT_FALSE(s.gpsEventSemOpen);
  std::scoped_lock lock(s.drawingViewMutex, s.surfaceMutex);
  EXPECT_EQ(s.drawPs, nullptr);
  EXPECT_EQ(s.shownMap.surface, nullptr);
}

// The position thread starts drawings, also while it is being stopped: a drawing started after
// the request to stop, which shows a box nobody answers, is ended as well and nothing is left
// running. Were the drawing thread joined without being asked again, this would never return.
TEST(ProgramStateReset, StopsADrawingStartedWhileTheWorkersStop) {
  ProgramState& s = programState();
  resetProgramState(s);
  // Boxes shown stay open: only the stop ends them.
  platform::setMessageBoxShower([](const std::string&, const std::string&, unsigned, platform::MessageBoxDone) {});
  std::atomic<bool> drawingStarted{false};
  s.positionThread.start([&] {
    platform::pauseUntil(std::chrono::steady_clock::now() + std::chrono::minutes(5));
    // Asked to stop, it still hands a drawing to a new drawing thread, which fails with a box.
    s.mapDrawThread.start([&] {
      drawingStarted = true;
      platform::messageBox("Position not on available 100K maps.", "Digital Line Graphs 328", platform::MB_ERROR_STYLE);
      platform::pauseUntil(std::chrono::steady_clock::now() + std::chrono::minutes(5));
    });
  });

  stopWorkers(s);

  platform::setMessageBoxShower({});
  EXPECT_TRUE(drawingStarted);
  EXPECT_FALSE(s.positionThread.joinable());
  EXPECT_FALSE(s.mapDrawThread.joinable());
  EXPECT_FALSE(s.mapDrawThread.running());
  resetProgramState(s);
}

}  // namespace

namespace {

// The drawing service tells the position thread that a drawing ended, so that it publishes the
// map at once rather than at its next fix; a record made anew by a reset is wired the same way.
TEST(ProgramStateParts, AnEndedDrawingWakesThePositionThread) {
  ProgramState& s = programState();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "as first made" : "after a reset");
    resetProgramState(s);
    std::atomic<unsigned> reasons{0};
    std::atomic<bool> pausing{false};
    s.positionThread.start([&] {
      pausing = true;
      reasons = platform::pauseUntil(std::chrono::steady_clock::now() + std::chrono::minutes(5));
    });
    while (!pausing) std::this_thread::yield();
    ASSERT_TRUE(s.onDrawingEnded);
    s.onDrawingEnded();
    s.positionThread.join();
    EXPECT_EQ(reasons, POSITION_WAKE_DRAWING_ENDED);
  }
  resetProgramState(s);
}

}  // namespace
