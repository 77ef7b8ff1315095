#include "mapdraw/draw_thread.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "geodesy/utm.h"
#include "platform/message_box.h"
#include "platform/threads.h"
#include "tests/mapdraw/drawing_rig.h"
#include "tests/mapdraw/two_million_fixture.h"
#include "tests/support/waiting.h"

namespace {

using namespace test_support;
using platform::CLR_BLUE;
using platform::CLR_DARKRED;
using platform::CLR_GREEN;
using platform::CLR_PALEGRAY;
using platform::CLR_WHITE;

using test_support::eventually;

// The kernel's word that the thread of this process is asleep, waiting on something, or has
// ended: what a thread blocked until an event looks like from outside.
bool threadAsleepOrEnded(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // "tid (name) S ...": the state follows the name, which may itself hold parentheses.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return true;
  const char state = line[close + 2];
  return state == 'S' || state == 'Z' || state == 'X';
}

// A box shower that keeps the box open until the test dismisses it; it notes the drawing's
// state and the thread that showed each box.
struct HeldBoxes {
  std::mutex mutex;
  std::vector<std::string> titles;
  std::vector<int> stateAtBox;
  std::vector<pid_t> shownBy;
  std::vector<platform::MessageBoxDone> open;

  explicit HeldBoxes(const mapdraw::DrawingService& service) {
    platform::setMessageBoxShower([this, &service](const std::string&, const std::string& title, unsigned,
                                                   platform::MessageBoxDone done) {
      std::lock_guard lock(mutex);
      titles.push_back(title);
      stateAtBox.push_back(service.mapDrawState);
      shownBy.push_back(gettid());
      open.push_back(std::move(done));
    });
  }
  ~HeldBoxes() {
    platform::setMessageBoxShower({});
    dismissAll();
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return titles.size();
  }
  void dismissAll() {
    std::vector<platform::MessageBoxDone> boxes;
    {
      std::lock_guard lock(mutex);
      boxes.swap(open);
    }
    for (auto& done : boxes) done(platform::MBID_OK);
  }
};

class DrawThread : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureGui();
    platform::clearMessageLog();
    // New parts: no drawing thread, a drawing asked for, no map window, full drawing.
    mapdraw::DrawingService& s = rig.service;
    s.catalogue.twoMillionPathTemplate = mapdata::makePathBuffer("c:\\2000K\\xxxxxxxx.xxx");
    s.viewWidthPels = 1024;
    s.viewHeightPels = 768;
    surface = mapSurface();
    view = pelMapView(1, surface);
    std::lock_guard lock(s.drawingViewMutex);
    s.drawPs = surface;
  }
  // The thread ends before the files it reads go, however the test ended.
  void TearDown() override { rig.stopDrawing(); }

  void start() {
    data.writeTo(drives);
    mapdraw::startMapDrawThread(rig.parts(), nullptr, platform::PriorityClass::Regular, view);
  }
  void runToEnd() {
    start();
    rig.service.mapDrawThread.join();
  }
  int at(int x, int y) const { return surface->queryPel({x, y}); }
  mapdraw::DrawingWorkspace& workspace() { return test_support::workspace(rig.service); }

  DrawingRig rig;
  TempDrives drives{'C'};
  TwoMillionData data;
  std::shared_ptr<platform::Surface> surface;
  MapView view;  // what the requester hands the thread
};

TEST_F(DrawThread, DrawsTheOverviewAndFinishes) {
  data.lines("VA", BD).line(1600000, 0, 0, 3, 3, hline(100, 900, 100));
  runToEnd();
  EXPECT_EQ(rig.service.mapDrawState, MapDrawFinished);
  EXPECT_EQ(at(500, 100), CLR_WHITE);
  EXPECT_TRUE(platform::messageLog().empty());
}

// Whoever publishes drawings is told once a drawing has finished or failed, with its end already
// set; a drawing that does not start is not told of.
TEST_F(DrawThread, AFinishedOrFailedDrawingIsAnnouncedOnceItHasEnded) {
  struct Case {
    const char* what;
    MapDrawState stateBefore;
    bool fileMissing;
    std::vector<int> announced;  // mapDrawState at each announcement
  };
  const Case cases[] = {
      {"finished", MapDrawRequested, false, {MapDrawFinished}},
      {"failed", MapDrawRequested, true, {MapDrawFailed}},
      {"not started", MapDrawIdle, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    data = {};
    data.lines("VA", BD).line(1600000, 0, 0, 3, 3, hline(100, 900, 100));
    if (c.fileMissing) data.missing.insert("VABDLE01.DEX");
    std::vector<int> announced;  // by the drawing thread, read after it is joined
    rig.service.onDrawingEnded = [&] { announced.push_back(rig.service.mapDrawState); };
    rig.service.mapDrawState = c.stateBefore;
    runToEnd();
    EXPECT_EQ(announced, c.announced);
  }
}

TEST_F(DrawThread, StartedInAnyOtherStateEndsAtOnce) {
  data.lines("VA", BD).line(1600000, 0, 0, 3, 3, hline(100, 900, 100));
  for (MapDrawState state : {MapDrawIdle, MapDrawDrawing, MapDrawFinished, MapDrawFailed}) {
    SCOPED_TRACE(state);
    rig.service.mapDrawState = state;
    rig.service.mapDrawStopRequest = 1;
    runToEnd();
    EXPECT_EQ(rig.service.mapDrawState, state);
    EXPECT_EQ(rig.service.mapDrawStopRequest, 0) << "the request is cleared at the start";
    EXPECT_EQ(at(500, 100), CLR_PALEGRAY);
  }
}

TEST_F(DrawThread, StopRequestIsSeenAfterTheRecordInHand) {
  data.lines("VA", BD).line(1600000, 0, 0, 3, 3, hline(100, 900, 100));
  data.lines("VA", BD).line(1600000, 0, 0, 3, 3, hline(100, 900, 200));
  {
    // Holding the surface keeps the thread from drawing until the request is made.
    std::lock_guard hold(surface->mutex());
    start();
    ASSERT_TRUE(eventually([&] { return rig.service.mapDrawState == MapDrawDrawing; }));
    rig.service.mapDrawStopRequest = 1;
  }
  rig.service.mapDrawThread.join();
  EXPECT_EQ(rig.service.mapDrawState, MapDrawIdle);
  EXPECT_EQ(at(900, 100), CLR_WHITE) << "the record in hand is drawn whole";
  EXPECT_EQ(at(500, 200), CLR_PALEGRAY) << "the next one is not";
  EXPECT_EQ(at(500, 7), CLR_PALEGRAY) << "nor the frame after the file";
}

// The one request door: whatever state the ended run leaves, the new run finds a requested
// drawing, its view set up only after the old run ended, and a fresh pale grey surface.
TEST_F(DrawThread, RequestEndsThePreviousRunThenSetsUpTheViewAndStartsOnAFreshSurface) {
  for (int i = 0; i < 40; ++i) data.lines("VA", BD).line(1600000, 0, 0, 3, 3, hline(100, 900, 100 + i));
  mapdraw::DrawingService& s = rig.service;
  for (mapdraw::PreviousRun previous :
       {mapdraw::PreviousRun::Join, mapdraw::PreviousRun::Stop, mapdraw::PreviousRun::StopForced}) {
    SCOPED_TRACE(static_cast<int>(previous));
    s.mapDrawState = MapDrawRequested;
    start();
    ASSERT_TRUE(eventually([&] { return s.mapDrawState != MapDrawRequested; }));
    const SharedSurface old = surface;

    bool viewSetUpAfterTheOldRun = false;
    int startedRuns = 0;
    mapdraw::DrawingRequest request;
    request.ownerWindow = nullptr;
    request.priority = platform::PriorityClass::IdleTime;
    request.previous = previous;
    request.setUpView = [&] {
      viewSetUpAfterTheOldRun = !s.mapDrawThread.running();
      MapView next = view;
      next.originY = 42.0;
      return next;
    };
    request.start = [&](platform::WindowHandle, platform::PriorityClass priority, MapView started) {
      ++startedRuns;
      EXPECT_EQ(priority, platform::PriorityClass::IdleTime);
      EXPECT_EQ(s.mapDrawState.load(), MapDrawRequested) << "not the state the ended run left";
      EXPECT_EQ(s.mapDrawStopRequest.load(), 1);
      EXPECT_EQ(started.originY, 42.0);
      std::lock_guard lock(s.drawingViewMutex);
      ASSERT_NE(started.surface, nullptr);
      EXPECT_EQ(s.drawPs, started.surface);
      EXPECT_EQ(s.requestedView->originY, 42.0);
      EXPECT_EQ(s.requestedView->surface, started.surface);
      EXPECT_NE(started.surface, old);
      EXPECT_EQ(started.surface->queryPel({500, 100}), CLR_PALEGRAY);
      EXPECT_EQ(s.drawnView, nullptr);
    };
    EXPECT_TRUE(mapdraw::requestDrawing(rig.parts(), request));
    EXPECT_EQ(startedRuns, 1);
    EXPECT_TRUE(viewSetUpAfterTheOldRun);
    s.mapDrawThread.join();
    std::lock_guard lock(s.drawingViewMutex);
    surface = s.drawPs;
  }
}

TEST_F(DrawThread, ARequestOnlyWhenIdleIsDroppedWhileAnotherIsRequestedOrRunning) {
  mapdraw::DrawingService& s = rig.service;
  for (MapDrawState state : {MapDrawRequested, MapDrawDrawing, MapDrawFinished, MapDrawFailed, MapDrawIdle}) {
    SCOPED_TRACE(state);
    s.mapDrawState = state;
    s.mapDrawStopRequest = 0;
    SharedSurface before;
    {
      std::lock_guard lock(s.drawingViewMutex);
      before = s.drawPs;
    }
    int calls = 0;
    mapdraw::DrawingRequest request;
    request.onlyWhenIdle = true;
    request.setUpView = [&] {
      ++calls;
      return view;
    };
    request.start = [&](platform::WindowHandle, platform::PriorityClass, MapView) { ++calls; };
    const bool made = mapdraw::requestDrawing(rig.parts(), request);
    const bool idle = state == MapDrawIdle;
    EXPECT_EQ(made, idle);
    EXPECT_EQ(calls, idle ? 2 : 0);
    EXPECT_EQ(s.mapDrawState.load(), idle ? MapDrawRequested : state);
    EXPECT_EQ(s.mapDrawStopRequest.load(), idle ? 1 : 0);
    std::lock_guard lock(s.drawingViewMutex);
    EXPECT_EQ(s.drawPs == before, !idle) << "a dropped request leaves the surface alone";
  }
}

TEST_F(DrawThread, ForcedStopEndsInsideALongRecord) {
  // One record of 6000 points: rows of 200 points, each row followed by a point outside the
  // map, so that the pieces are drawn one by one while the record is read.
  std::vector<mapdata::DexPoint> points;
  for (int i = 0; i < mapdata::MAX_DEX_POINTS; ++i) {
    const int row = i / 201, column = i % 201;
    points.push_back(column == 200 ? pel(400, 900) : pel(100 + column, 100 + 20 * row));
  }
  data.lines("VA", BD).line(1600000, 0, 0, 3, 3, points);
  {
    std::lock_guard hold(surface->mutex());
    start();
    ASSERT_TRUE(eventually([&] { return rig.service.mapDrawState == MapDrawDrawing; }));
    rig.service.mapDrawThread.requestStop();
  }
  rig.service.mapDrawThread.join();
  EXPECT_EQ(at(150, 100), CLR_WHITE) << "the first points are drawn";
  EXPECT_EQ(at(150, 500), CLR_PALEGRAY) << "the thread did not finish the record";
  EXPECT_NE(rig.service.mapDrawState, MapDrawFinished);
}

TEST_F(DrawThread, FatalErrorSetsFailedOnlyAfterTheBoxIsClosed) {
  data.missing.insert("VABDLE01.DEX");
  HeldBoxes boxes(rig.service);
  start();
  ASSERT_TRUE(eventually([&] { return boxes.count() == 1; }));
  EXPECT_EQ(boxes.titles[0], "Overview map (levels 1 to 3)");
  EXPECT_EQ(boxes.stateAtBox[0], MapDrawDrawing);
  // The thread waits for the user: once it has come to rest, it is still drawing.
  ASSERT_TRUE(eventually([&] { return threadAsleepOrEnded(boxes.shownBy[0]); }));
  EXPECT_TRUE(rig.service.mapDrawThread.running());
  EXPECT_EQ(rig.service.mapDrawState, MapDrawDrawing);
  boxes.dismissAll();
  rig.service.mapDrawThread.join();
  EXPECT_EQ(rig.service.mapDrawState, MapDrawFailed);
}

// A traveller away from the maps has the drawing ahead fail again and again: the box is shown
// once for its level and message, again only after that level has drawn (or GPS mode starts
// again), and another level's failure is its own.
TEST_F(DrawThread, AFailureIsToldOnceForItsLevelUntilThatLevelDrawsAgain) {
  mapdraw::DrawingService& s = rig.service;
  auto drawAt = [&](int resolutionIndex) {
    view.resolutionIndex = resolutionIndex;
    {
      std::lock_guard lock(s.drawingViewMutex);
      s.requestedView = std::make_shared<const MapView>(view);
    }
    s.mapDrawState = MapDrawRequested;
    runToEnd();
    return s.mapDrawState.load();
  };
  data.missing.insert("VABDLE01.DEX");
  EXPECT_EQ(drawAt(1), MapDrawFailed);
  EXPECT_EQ(drawAt(1), MapDrawFailed);
  EXPECT_EQ(platform::messageLog().size(), 1u) << "the same failure again shows no box";
  EXPECT_EQ(drawAt(2), MapDrawFailed);
  EXPECT_EQ(platform::messageLog().size(), 2u) << "another level's failure is told";

  data.missing.clear();
  data.lines("VA", BD).line(1600000, 0, 0, 3, 3, hline(100, 900, 100));
  EXPECT_EQ(drawAt(1), MapDrawFinished);
  data.missing.insert("VABDLE01.DEX");
  EXPECT_EQ(drawAt(1), MapDrawFailed);
  EXPECT_EQ(platform::messageLog().size(), 3u) << "told again once the level has drawn";
  EXPECT_EQ(drawAt(2), MapDrawFailed);
  EXPECT_EQ(platform::messageLog().size(), 3u) << "level 3 has not drawn since";
  mapdraw::forgetDrawingFailures(s);
  EXPECT_EQ(drawAt(2), MapDrawFailed);
  EXPECT_EQ(platform::messageLog().size(), 4u) << "GPS start tells every failure again";
}

// A damaged overview file does not blank the map: it is told, naming the file, what was read of
// it stays, the other files are drawn and the drawing finishes. It is told once while the level
// keeps drawing over it, and again once the level has drawn without it.
TEST_F(DrawThread, ADamagedOverviewFileIsToldOnceAndTheDrawingFinishes) {
  mapdraw::DrawingService& s = rig.service;
  auto draw = [&] {
    {
      std::lock_guard lock(s.drawingViewMutex);
      s.requestedView = std::make_shared<const MapView>(view);
    }
    s.mapDrawState = MapDrawRequested;
    runToEnd();
    return s.mapDrawState.load();
  };
  auto damage = [&] {
    data.lines("VA", BD).record({1600000, 0, 0, 3, 3, 10}, hline(100, 900, 200, 3));  // cut short
  };
  data.lines("VA", BD).line(1600000, 0, 0, 3, 3, hline(100, 900, 100));
  data.lines("VA", TR).line(1700209, 0, 0, 0, 0, hline(100, 900, 400));
  data.lines("NC", BD).line(1600000, 0, 0, 3, 3, hline(100, 900, 600));
  damage();
  const std::string told =
      "Bytes Read not equal to stored bytes; processing terminated.\nc:\\2000K\\VABDLE01.DEX";

  EXPECT_EQ(draw(), MapDrawFinished);
  ASSERT_EQ(platform::messageLog().size(), 1u);
  EXPECT_EQ(platform::messageLog()[0].text, told);
  EXPECT_EQ(platform::messageLog()[0].title, "Digital Line Graphs 6");
  EXPECT_EQ(at(500, 100), CLR_WHITE) << "the boundary read before the damage";
  EXPECT_EQ(at(500, 200), CLR_PALEGRAY) << "the record cut short";
  EXPECT_EQ(at(500, 400), platform::CLR_DARKBLUE) << "the area's roads after it";
  EXPECT_EQ(at(500, 600), CLR_WHITE) << "the next area";
  {
    std::lock_guard lock(s.drawingViewMutex);
    ASSERT_TRUE(s.drawnView);
    EXPECT_EQ(s.drawnView->surface, surface);
  }

  EXPECT_EQ(draw(), MapDrawFinished);
  EXPECT_EQ(platform::messageLog().size(), 1u) << "the same damage at the next drawing shows no box";

  data.lines("VA", BD) = {};
  data.lines("VA", BD).line(1600000, 0, 0, 3, 3, hline(100, 900, 100));
  EXPECT_EQ(draw(), MapDrawFinished);
  EXPECT_EQ(platform::messageLog().size(), 1u);
  damage();
  EXPECT_EQ(draw(), MapDrawFinished);
  ASSERT_EQ(platform::messageLog().size(), 2u) << "told again once the level has drawn without it";
  EXPECT_EQ(platform::messageLog()[1].text, told);
}

// The drawing routines work on the parts they are given: a drawing asked of other parts draws
// into their surface and view and leaves these alone.
TEST_F(DrawThread, ADrawingOfOtherPartsLeavesTheseAlone) {
  data.lines("VA", BD).line(1600000, 0, 0, 3, 3, hline(100, 900, 100));
  data.writeTo(drives);
  const auto otherParts = std::make_unique<DrawingRig>();
  mapdraw::DrawingService* const other = &otherParts->service;
  other->catalogue.twoMillionPathTemplate = mapdata::makePathBuffer("c:\\2000K\\xxxxxxxx.xxx");
  other->mapDrawState = MapDrawIdle;
  mapdraw::DrawingRequest request;
  request.setUpView = [&] {
    MapView v = view;
    v.surface.reset();
    return v;
  };
  ASSERT_TRUE(mapdraw::requestDrawing(otherParts->parts(), request));
  other->mapDrawThread.join();
  EXPECT_EQ(other->mapDrawState, MapDrawFinished);
  SharedMapView drawn;
  {
    std::lock_guard lock(other->drawingViewMutex);
    drawn = other->drawnView;
    EXPECT_EQ(other->requestedView->surface, drawn->surface);
  }
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->surface->queryPel({500, 100}), CLR_WHITE);

  const mapdraw::DrawingService& s = rig.service;
  EXPECT_FALSE(s.mapDrawThread.joinable());
  EXPECT_EQ(s.mapDrawState, MapDrawRequested);
  EXPECT_EQ(at(500, 100), CLR_PALEGRAY);
  std::lock_guard lock(s.drawingViewMutex);
  EXPECT_EQ(s.drawPs, surface);
  EXPECT_EQ(s.requestedView, nullptr);
  EXPECT_EQ(s.drawnView, nullptr);
}

class MapWindowOverview : public DrawThread {
 protected:
  void SetUp() override {
    DrawThread::SetUp();
    rig.mapWindow.mapWindowOpen = 1;
    // The view that a 100K requester set up, which the overview must leave as it was.
    view.resolutionIndex = 4;
    view.originX = 27000000.0;
    view.originY = 431000000.0;
    view.extentX = 733333.0;
    view.extentY = 550000.0;
    view.scaleX = 0.0014;
    view.scaleY = 0.0015;
    const geodesy::UtmResult centre = geodesy::utmFromGeographic(38.5, -78.5);
    mapdraw::recordLatestPosition(rig.service, centre.entry[0]);
  }

  // The overview draws into its own surface with its own view: the drawing's are left alone.
  void expectDrawFieldsKept() {
    const mapdraw::DrawingService& s = rig.service;
    std::lock_guard lock(s.drawingViewMutex);
    EXPECT_EQ(s.drawPs, surface);
    if (const SharedMapView drawn = s.drawnView) {
      EXPECT_EQ(drawn->surface, surface);
      EXPECT_EQ(drawn->resolutionIndex, 4);
      EXPECT_EQ(drawn->originX, 27000000.0);
      EXPECT_EQ(drawn->originY, 431000000.0);
      EXPECT_EQ(drawn->extentX, 733333.0);
      EXPECT_EQ(drawn->scaleX, 0.0014);
      EXPECT_EQ(drawn->scaleY, 0.0015);
    }
  }

  std::shared_ptr<platform::Surface> mapWindowSurface() {
    std::lock_guard lock(rig.mapWindow.mapWindowMutex);
    return rig.mapWindow.mapWindowPs;
  }
};

// The map window goes with the 100K maps only: an overview asked for while the flag is still set
// (the window opened over a 100K map just as the overview was asked for) is drawn as an overview,
// and no map window picture is made.
TEST_F(MapWindowOverview, AnOverviewDrawingLeavesTheMapWindowAlone) {
  data.lines("VA", BD).line(1600000, 0, 0, 3, 3, hline(100, 900, 100));
  view = pelMapView(1, surface);
  runToEnd();
  EXPECT_EQ(rig.service.mapDrawState, MapDrawFinished);
  EXPECT_TRUE(platform::messageLog().empty());
  EXPECT_EQ(at(500, 100), CLR_WHITE) << "the overview was drawn";
  EXPECT_FALSE(mapWindowSurface());
}

TEST_F(MapWindowOverview, GreenBitmapWithAStarAtTheCentreAndTheDrawFieldsKept) {
  runToEnd();
  expectDrawFieldsKept();
  const auto overview = mapWindowSurface();
  ASSERT_TRUE(overview);
  ASSERT_NE(overview, surface);
  EXPECT_EQ(overview->width(), 1024);
  EXPECT_EQ(overview->height(), 768);

  const int cx = shownMapSnapshot(rig.shown).markerX, cy = shownMapSnapshot(rig.shown).markerY;
  EXPECT_NEAR(cx, 512, 1);
  EXPECT_NEAR(cy, 384, 1);
  int star = 0;
  for (int y = cy - 6; y <= cy + 6; ++y) {
    for (int x = cx - 6; x <= cx + 6; ++x) star += overview->queryPel({x, y}) == CLR_DARKRED;
  }
  EXPECT_GT(star, 8) << "a six-point star in dark red";
  for (auto [x, y] : std::initializer_list<std::pair<int, int>>{{0, 0}, {100, 100}, {1023, 767}, {cx + 8, cy}}) {
    EXPECT_EQ(overview->queryPel({x, y}), CLR_GREEN) << x << "," << y;
  }
  EXPECT_EQ(overview->queryPel({500, 7}), CLR_BLUE) << "the frame";
  EXPECT_EQ(at(500, 7), CLR_PALEGRAY) << "nothing went to the drawing surface";
}

TEST_F(MapWindowOverview, DrawsTheOverviewLayersAroundTheViewCentre) {
  // A boundary through the centre (38.5 N, 78.5 W) with a side code 3, and a road beside it.
  data.lines("VA", BD).line(1600000, 0, 0, 3, 3, points({{-79500000, 38500000}, {-77500000, 38500000}}));
  data.lines("VA", TR).line(1700209, 0, 0, 0, 0, points({{-79500000, 38300000}, {-77500000, 38300000}}));
  runToEnd();
  const auto overview = mapWindowSurface();
  ASSERT_TRUE(overview);
  EXPECT_EQ(overview->queryPel({300, 384}), CLR_WHITE);
  const int roadY = static_cast<int>((38300000.0 - 37500000.0) * 768 / 2000000.0);
  EXPECT_EQ(overview->queryPel({300, roadY}), platform::CLR_RED) << "roads are red in the overview";
}

TEST_F(MapWindowOverview, DrawFieldsComeBackWhenTheDrawingFailsInside) {
  data.missing.insert("VABDLE01.DEX");
  runToEnd();
  EXPECT_EQ(rig.service.mapDrawState, MapDrawFailed);
  ASSERT_EQ(platform::messageLog().size(), 1u);
  expectDrawFieldsKept();
}

TEST_F(MapWindowOverview, DrawFieldsComeBackWhenTheThreadIsStoppedInside) {
  data.missing.insert("VABDLE01.DEX");
  HeldBoxes boxes(rig.service);
  start();
  ASSERT_TRUE(eventually([&] { return boxes.count() == 1; }));
  // Stopped while its box is open: the thread ends without waiting for the user.
  rig.service.mapDrawThread.requestStop();
  rig.service.mapDrawThread.join();
  EXPECT_EQ(rig.service.mapDrawState, MapDrawDrawing) << "a stopped thread reports nothing";
  expectDrawFieldsKept();
}

TEST_F(MapWindowOverview, TheWindowThreadMayCloseTheMapWindowWhileTheOverviewIsDrawn) {
  start();
  // What closing the map window writes, again and again while the drawing thread runs and, at
  // the end of the overview, looks for the window to repaint.
  while (rig.service.mapDrawThread.running()) {
    rig.mapWindow.mapClientWindow = nullptr;
    rig.mapWindow.mapFrameWindow = nullptr;
    std::this_thread::yield();
  }
  rig.service.mapDrawThread.join();
  const auto overview = mapWindowSurface();
  ASSERT_TRUE(overview);
  EXPECT_EQ(overview->queryPel({500, 7}), CLR_BLUE) << "the overview was drawn to its end";
}

// The drawn view carries the boxes of the labels drawn on its surface, for the track and marker
// drawn later; those of an earlier drawing are not carried on.
TEST_F(DrawThread, TheDrawnViewKeepsTheBoxesOfItsLabels) {
  makeVisible(data, "VA");
  data.lines("VA", MS).point(pel(300, 300).x, 300, 0, mapdraw::CODE_TOWN_POINT, 7);
  data.towns("VA").town(7, "Richmond", 200000);
  mapdraw::DrawingService& s = rig.service;
  runToEnd();
  ASSERT_EQ(s.mapDrawState, MapDrawFinished);
  ASSERT_TRUE(s.drawnView);
  ASSERT_TRUE(s.drawnView->labels);
  ASSERT_EQ(s.drawnView->labels->size(), 1u);
  const LabelBox box = s.drawnView->labels->front();
  int text = 0;
  for (int y = 280; y <= 320; ++y) {
    for (int x = 305; x <= 400; ++x) {
      if (at(x, y) != platform::CLR_BLACK) continue;
      ++text;
      EXPECT_TRUE(box.left < x && x < box.right && box.bottom < y && y < box.top) << x << "," << y;
    }
  }
  EXPECT_GT(text, 10) << "the town's name";

  data = {};
  makeVisible(data, "VA");
  surface = mapSurface();
  view = pelMapView(1, surface);
  s.mapDrawState = MapDrawRequested;
  runToEnd();
  ASSERT_TRUE(s.drawnView && s.drawnView->labels);
  EXPECT_TRUE(s.drawnView->labels->empty());
}

TEST_F(DrawThread, NewPartsHaveAFreshWorkspaceAndTheTablesLiveAcrossDrawings) {
  makeVisible(data, "VA");
  data.routes("VA").route(95, "I-95");
  data.towns("VA").town(7, "Richmond", 200000);
  mapdraw::DrawingService& s = rig.service;
  mapdraw::DrawingWorkspace* const before = s.drawingWorkspace.get();
  runToEnd();
  ASSERT_EQ(s.mapDrawState, MapDrawFinished);
  // The route names were read by this drawing and stay for the next.
  EXPECT_EQ(s.drawingWorkspace.get(), before);
  EXPECT_STREQ(workspace().routeNames[95][0].data(), "I-95");
  workspace().towns[7].population = 200000;
  workspace().twoMillion.townAnchors.add({0, 10, 10, 7});
  workspace().placeLabels[3][4] = 1;

  const DrawingRig next;
  ASSERT_NE(next.service.drawingWorkspace.get(), before);
  const mapdraw::DrawingWorkspace& fresh = *next.service.drawingWorkspace;
  EXPECT_EQ(fresh.routeNames[95][0][0], '\0');
  EXPECT_EQ(fresh.towns[7].population, 0);
  EXPECT_EQ(fresh.twoMillion.townAnchors.count, 0);
  EXPECT_EQ(fresh.placeLabels[3][4], 0);
  EXPECT_FALSE(fresh.twoMillionReader.has_value());
  EXPECT_FALSE(fresh.hundredKReader.has_value());
}

TEST(TwoMillionPel, MapsFromTheEastEdgeAndTruncates) {
  mapdraw::DrawingService service;
  mapdraw::MapDrawContext context(service, workspace(service));
  context.view.originX = -77000000.0;
  context.view.originY = 38000000.0;
  context.view.scaleX = 294.0;
  context.view.scaleY = 384.0;
  struct Case {
    double x, y;
    mapdraw::Pel pel;
  };
  const Case cases[] = {
      {-77000000.0, 38000000.0, {1024, 0}},
      {-78000000.0, 39000000.0, {730, 384}},
      {-77500000.0, 38500000.0, {877, 192}},
      {-76999999.0, 37999999.0, {1024, 0}},  // truncated toward zero on both sides
      {-80483000.0, 38000000.0, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(mapdraw::toTwoMillionPel(context, c.x, c.y), c.pel);
  }
}

}  // namespace
