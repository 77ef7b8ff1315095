/*
 * Tests for building map views and requesting drawings. They check how the extents, origins and
 * scales of a view are derived, in micro-degrees for overview levels and UTM centimetres for 100K
 * levels. They also check how resolution commands, arrow keys and window resizes start drawings on
 * the draw thread, and which level is drawn when maps are missing. The fixture leaves programState
 * idle on a temporary C: drive holding empty 2000K files. tracking() then makes a drawing surface
 * and sets TourTracking so commands start drawings. Tests read the last requested view and join
 * the draw thread before checking what it produced.
 */
#include "shell/map_view.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "geodesy/utm.h"
#include "mapdraw/draw_thread.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "shell/program_state.h"
#include "tests/mapdraw/two_million_fixture.h"

namespace {

using namespace test_support;

// Arrow keys act only on this combination, a virtual key being released; a press alone changes
// nothing.
constexpr unsigned RELEASED = platform::KC_VIRTUALKEY | platform::KC_KEYUP;

// The overview's files, Virginia's boundary running east-west through the point (degrees).
TwoMillionData overviewThrough(double latitude, double longitude) {
  TwoMillionData data;
  // Degrees become whole micro-degrees, truncated toward zero by the cast.
  const auto y = static_cast<std::int32_t>(latitude * 1000000.0);
  const auto x = static_cast<std::int32_t>(longitude * 1000000.0);
  // The boundary runs 1,000,000 micro-degrees (one degree) west and east of the point at its
  // latitude, so any overview around it has a line to draw.
  data.lines("VA", BD).line(1600000, 0, 0, 3, 3, points({{x - 1000000, y}, {x + 1000000, y}}));
  return data;
}
// Through the starting centre.
TwoMillionData overviewAroundTheStart() { return overviewThrough(39.93772, -77.10432); }

// Levels are numbered 1 to 6 in selectedResolution and 0 to 5 in resolution indices, so level 4 is
// index 3.
class MapView : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureGui();
    platform::clearMessageLog();
    // Idle in Travel at the starting view (level 4 chosen, the overview shown), no drawing.
    ProgramState& s = programState();
    resetProgramState(s);
    s.mapDrawState = MapDrawIdle;
    // Marks the collection map as shown, so tests can see a level change clear it to 0.
    s.collectionMapShown = 1;
    // Empty 2000K files, so that overview drawings started here find their files.
    TwoMillionData().writeTo(drives);
  }
  void TearDown() override { resetProgramState(programState()); }

  // Tracking in the Travel collection with the view of the shown index set up, as after GPS start.
  void tracking(int shownIndex) {
    ProgramState& s = programState();
    // The shown index must be set before the view is built, because setUpMapView reads the index
    // passed to it and the state must agree with the surface created from that view.
    s.shownResolutionIndex = shownIndex;
    ::MapView view = setUpMapView(programState(), shownIndex);
    mapdraw::createDrawingSurface(programState(), view);
    // Tracking is set last, so building the surface happens in the idle state.
    s.tourState = TourTracking;
  }

  // The view of the drawing requested last.
  static ::MapView requested() {
    const SharedMapView view = mapdraw::requestedViewSnapshot(programState());
    // Before any request the snapshot is empty, and a default view is returned instead of
    // dereferencing it.
    return view ? *view : ::MapView{};
  }

  static std::shared_ptr<platform::Surface> drawPs() {
    // drawPs is read under drawingViewMutex, the same lock the request-view test takes when
    // replacing requestedView.
    std::lock_guard lock(programState().drawingViewMutex);
    return programState().drawPs;
  }

  // A member, so the drive outlives TearDown's reset and every drawing started during the test.
  TempDrives drives{'C'};
};

TEST_F(MapView, OverviewLevelOneAtLatitude39_9) {
  ProgramState& s = programState();
  s.shownResolutionIndex = 0;
  s.centreLatitudeMicro = 39900000.0;
  s.centreLongitudeMicro = -77100000.0;
  const ::MapView v = setUpMapViewAtGpsStart(programState());

  EXPECT_EQ(v.resolutionIndex, 0);
  EXPECT_EQ(s.selectedResolution, 1);
  EXPECT_EQ(s.viewWidthPels, 1024);
  EXPECT_EQ(s.viewHeightPels, 768);
  // A 2,000,000 micro-degree (2 degree) height centred on 39.9 puts the south edge at 38.9
  // degrees.
  EXPECT_EQ(v.extentY, 2000000.0);
  EXPECT_EQ(v.originY, 38900000.0);
  // Worked out by hand, with pi taken as 3.142857 in the latitude's cosine as the program does:
  // 39.9 x 3.142857 / 180 = 0.696666635 rad, cos = 0.7669853468, aspect = (1024 / 768) / cos
  // = 1.7384078313 (the full constant would give 1.7380004). The width is the aspect times the
  // 2,000,000 micro-degrees of height, centred on -77.1 (the east edge is the origin), and the
  // 1024 pels across it give the scale in pels per degree.
  EXPECT_NEAR(v.aspect, 1.7384078313, 1e-9);
  EXPECT_NEAR(v.extentX, 3476815.6625, 1e-3);
  EXPECT_NEAR(v.originX, -75361592.1687, 1e-3);
  // 768 pels over 2 degrees gives 384 pels per degree.
  EXPECT_DOUBLE_EQ(v.scaleY, 384.0);
  // 1024 pels over 3.4768156625 degrees gives 294.5224 pels per degree.
  EXPECT_NEAR(v.scaleX, 294.5223731707, 1e-9);
}

TEST_F(MapView, HundredKLevelSix) {
  ProgramState& s = programState();
  s.shownResolutionIndex = 5;
  const ::MapView v = setUpMapViewAtGpsStart(programState());

  const geodesy::UtmResult utm = geodesy::utmFromGeographic(39.93772, -77.10432);
  EXPECT_EQ(v.resolutionIndex, 5);
  EXPECT_EQ(v.extentY, 250000.0);
  // 250,000 cm high and, at 1024 by 768 pels, 250,000 x 1024 / 768 = 333,333.33 cm wide.
  EXPECT_NEAR(v.extentX, 333333.33, 0.01) << "2.5 km by 3.333 km";
  // scaleY is 768 / 250,000 pels per cm, so one pel is 325.52 cm, or 3.255 m.
  EXPECT_NEAR(1.0 / v.scaleY / 100.0, 3.255, 0.0005) << "metres per pel";
  EXPECT_EQ(v.scaleX, v.scaleY);
  EXPECT_EQ(v.zone, 18);
  EXPECT_EQ(v.utmZone, 18);
  // Building a view records no traveller position; a zone of 0 shows that none has been recorded.
  EXPECT_EQ(mapdraw::latestPosition(s).zone, 0) << "the view centre is not the traveller's position";
  EXPECT_DOUBLE_EQ(v.centreEastingCm, 100 * utm.entry[0].easting);
  EXPECT_DOUBLE_EQ(v.centreNorthingCm, 100 * utm.entry[0].northing);
  // The south edge is half the 250,000 cm extent below the centre northing.
  EXPECT_DOUBLE_EQ(v.originY, v.centreNorthingCm - 125000.0);
  EXPECT_DOUBLE_EQ(v.originX, v.centreEastingCm - v.extentX / 2);
  EXPECT_DOUBLE_EQ(v.zoneOriginX, v.originX);
}

TEST_F(MapView, HundredKToHundredKKeepsTheCentre) {
  ProgramState& s = programState();
  tracking(3);
  const double latitude = s.centreLatitudeMicro, longitude = s.centreLongitudeMicro;
  // The centre is taken from the level-4 view built by tracking(3), to compare with after the
  // change.
  const double northing = requested().centreNorthingCm, easting = requested().centreEastingCm;

  // Level 6 is index 5; the centre must survive the switch within 1 micro-degree and 1 cm.
  resolutionCommand(programState(), 6);
  // The drawing runs on its own thread and is joined before its view and results are checked.
  s.mapDrawThread.join();
  const ::MapView v = requested();
  EXPECT_EQ(v.resolutionIndex, 5);
  EXPECT_EQ(v.extentY, 250000.0);
  EXPECT_NEAR(s.centreLatitudeMicro, latitude, 1.0);
  EXPECT_NEAR(s.centreLongitudeMicro, longitude, 1.0);
  EXPECT_NEAR(v.centreNorthingCm, northing, 1.0);
  EXPECT_NEAR(v.centreEastingCm, easting, 1.0);
  EXPECT_DOUBLE_EQ(v.originY, v.centreNorthingCm - 125000.0);
  EXPECT_EQ(s.shownResolutionIndex, 3) << "the shown view changes only when the drawing is published";
}

TEST_F(MapView, HundredKToOverviewClosesTheMapWindowAndCentresOnTheLastFix) {
  ProgramState& s = programState();
  tracking(4);
  s.mapWindowOpen = 1;
  {
    std::lock_guard lock(s.mapWindowMutex);
    s.mapWindowPs = mapSurface();
  }
  const geodesy::UtmResult fix = geodesy::utmFromGeographic(38.5, -78.5);
  // A recorded traveller position far from the view centre, which the overview must move to.
  mapdraw::recordLatestPosition(s, fix.entry[0]);
  // Gives the overview files a boundary through the fix, so the overview drawing finds something
  // there.
  overviewThrough(38.5, -78.5).writeTo(drives);

  // Asks for level 2, index 1, an overview, while the 100K map window is open.
  requestRedraw(programState(), 2, StopKind::Forced);
  s.mapDrawThread.join();
  EXPECT_EQ(s.mapWindowOpen, 0);
  {
    std::lock_guard lock(s.mapWindowMutex);
    EXPECT_FALSE(s.mapWindowPs);
  }
  EXPECT_EQ(requested().resolutionIndex, 1);
  EXPECT_NEAR(s.centreLatitudeMicro, 38500000.0, 1.0);
  EXPECT_NEAR(s.centreLongitudeMicro, -78500000.0, 1.0);
  // The south edge lies 225,000 micro-degrees below the fix, so this overview level is 450,000
  // micro-degrees high.
  EXPECT_NEAR(requested().originY, 38500000.0 - 225000.0, 1.0);
  // Finished marks a drawing that is done and waits to be published.
  EXPECT_EQ(s.mapDrawState, MapDrawFinished);
}

TEST_F(MapView, HundredKToOverviewCentresOnTheTravellerNotOnTheLastViewSetUp) {
  ProgramState& s = programState();
  tracking(4);
  const geodesy::UtmResult fix = geodesy::utmFromGeographic(38.5, -78.5);
  mapdraw::recordLatestPosition(s, fix.entry[0]);
  overviewThrough(38.5, -78.5).writeTo(drives);
  // A 100K level change sets up (and converts) a view around the old centre, far from the fix.
  resolutionCommand(programState(), 6);
  s.mapDrawThread.join();
  resolutionCommand(programState(), 2);
  s.mapDrawThread.join();
  EXPECT_EQ(requested().resolutionIndex, 1);
  EXPECT_NEAR(s.centreLatitudeMicro, 38500000.0, 1.0);
  EXPECT_NEAR(s.centreLongitudeMicro, -78500000.0, 1.0);
}

// A drawing that fails with no 100K maps shows its box on the window, where nobody dismisses
// it; the arrow key's requester, waiting for the drawing thread, closes the box instead of
// waiting for ever, and the new drawing starts.
TEST_F(MapView, ARequesterWaitingForTheDrawingThreadClosesItsBox) {
  ProgramState& s = programState();
  std::atomic<int> boxes{0};
  // Boxes are counted instead of shown, so the failing drawing's box neither blocks nor needs
  // dismissing.
  platform::setMessageBoxShower(
      [&](const std::string&, const std::string&, unsigned, platform::MessageBoxDone) { ++boxes; });
  tracking(3);
  s.mapDrawState = MapDrawRequested;
  mapdraw::startMapDrawThread(programState(), nullptr, platform::PriorityClass::Regular, requested());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (boxes == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_EQ(boxes.load(), 1);

  resolutionKey(programState(), RELEASED, platform::VK_UP);
  // From level 4 shown, Up on release asks for level 5, index 4; getting here at all shows the
  // requester did not wait for ever.
  EXPECT_EQ(requested().resolutionIndex, 4) << "the level 5 drawing was started";
  s.mapDrawThread.stopAndJoin();
  // Restores the default shower so later tests show boxes normally.
  platform::setMessageBoxShower({});
}

TEST_F(MapView, RedrawStartsAFreshDrawingOnANewSurface) {
  ProgramState& s = programState();
  tracking(1);
  overviewAroundTheStart().writeTo(drives);
  const auto before = drawPs();
  // From level 2 to level 3, index 2, which draws the overview again on a new surface.
  resolutionCommand(programState(), 3);
  s.mapDrawThread.join();
  const auto after = drawPs();
  ASSERT_TRUE(after);
  EXPECT_NE(after, before);
  EXPECT_EQ(s.mapDrawState, MapDrawFinished);
  EXPECT_EQ(requested().resolutionIndex, 2);
  // 768 pels over a 260,000 micro-degree height, expressed per degree: 768,000,000 / 260,000,
  // about 2953.8.
  EXPECT_EQ(requested().scaleY, 768000000.0 / 260000.0);
  EXPECT_EQ(requested().surface, after);
  EXPECT_EQ(after->queryPel({500, 7}), platform::CLR_BLUE) << "the overview was drawn";
}

TEST_F(MapView, AResizedWindowGetsAMapOfItsSizeAtTheSameLevelAndScale) {
  ProgramState& s = programState();
  tracking(4);
  const ::MapView before = requested();
  ASSERT_EQ(before.widthPels, 1024);

  // Smaller than the least bitmap: nothing changes, the window scrolls over the map.
  mainWindowResized(programState(), 800, 600);
  EXPECT_EQ(s.viewWidthPels, 1024);
  EXPECT_EQ(s.viewHeightPels, 768);
  EXPECT_EQ(requested().surface, before.surface) << "no new drawing";

  // Maximised: a drawing of the window's size, the same level and scale.
  mainWindowResized(programState(), 1280, 990);
  s.mapDrawThread.join();
  const ::MapView after = requested();
  EXPECT_EQ(after.resolutionIndex, before.resolutionIndex);
  EXPECT_EQ(after.widthPels, 1280);
  EXPECT_EQ(after.heightPels, 990);
  EXPECT_DOUBLE_EQ(after.scaleY, before.scaleY);
  EXPECT_NE(after.surface, before.surface);
  ASSERT_TRUE(after.surface);
  EXPECT_EQ(after.surface->width(), 1280);
  EXPECT_EQ(after.surface->height(), 990);
  EXPECT_NEAR(after.centreNorthingCm, before.centreNorthingCm, 1.0) << "around the same centre";

  // Before GPS start only the size is kept, for the next set-up.
  s.mapDrawThread.join();
  s.tourState = TourIdle;
  // Idle, the new size is only stored in viewWidthPels for the next set-up; the requested view
  // keeps 1280.
  mainWindowResized(programState(), 1100, 800);
  EXPECT_EQ(s.viewWidthPels, 1100);
  EXPECT_EQ(requested().widthPels, 1280) << "no drawing while idle";
}

TEST_F(MapView, ArrowKeysActOnReleaseWithinOneToSix) {
  struct Case {
    const char* name;
    unsigned flags;
    unsigned key;
    int level;      // selectedResolution before
    MapDrawState drawState;  // mapDrawState before
    int after;      // selectedResolution after
    bool redraw;
  };
  // tracking(3) shows level 4. Up from 3 selects 4, the level shown: no drawing, yet
  // collectionMapShown still drops to 0. A finished or running drawing does not stop a new
  // request.
  const Case cases[] = {
      {"pressing does nothing", platform::KC_VIRTUALKEY, platform::VK_UP, 4, MapDrawIdle, 4, false},
      {"Up on release", RELEASED, platform::VK_UP, 4, MapDrawIdle, 5, true},
      {"Down on release, to an overview", RELEASED, platform::VK_DOWN, 4, MapDrawIdle, 3, true},
      {"Up at level 6", RELEASED, platform::VK_UP, 6, MapDrawIdle, 6, false},
      {"Down at level 1", RELEASED, platform::VK_DOWN, 1, MapDrawIdle, 1, false},
      {"other keys", RELEASED, platform::VK_LEFT, 4, MapDrawIdle, 4, false},
      {"the level already shown", RELEASED, platform::VK_UP, 3, MapDrawIdle, 4, false},
      {"a finished drawing waiting to be published is replaced", RELEASED, platform::VK_UP, 4, MapDrawFinished, 5,
       true},
      {"while a drawing runs", RELEASED, platform::VK_DOWN, 6, MapDrawDrawing, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs again for each case to reset state, messages and the 2000K files.
    SetUp();
    ProgramState& s = programState();
    tracking(3);
    s.selectedResolution = c.level;
    s.mapDrawState = c.drawState;
    s.collectionMapShown = 1;
    resolutionKey(programState(), c.flags, c.key);
    EXPECT_EQ(s.selectedResolution, c.after);
    // A joinable draw thread is the sign that the key started a drawing.
    EXPECT_EQ(s.mapDrawThread.joinable(), c.redraw);
    if (c.redraw) {
      EXPECT_EQ(requested().resolutionIndex, c.after - 1);
    }
    const bool changed = c.after != c.level;
    EXPECT_EQ(s.collectionMapShown, changed ? 0 : 1);
    // Joined, so the next case begins with no drawing running.
    s.mapDrawThread.join();
  }
}

TEST_F(MapView, WhileIdleTheKeysChangeOnlyTheLevel) {
  ProgramState& s = programState();
  s.selectedResolution = 2;
  resolutionKey(programState(), RELEASED, platform::VK_UP);
  EXPECT_EQ(s.selectedResolution, 3);
  EXPECT_EQ(s.shownResolutionIndex, 1);
  EXPECT_FALSE(s.mapDrawThread.joinable());
  // Idle keys leave the cycle pause at its normal 1000.
  EXPECT_EQ(s.cyclePause, 1000);
}

TEST_F(MapView, ResolutionCommandWhileIdleChoosesTheNextGpsStartLevel) {
  struct Case {
    int level;
    std::array<int, 3> scaleOrder;
    int simulationPause;
  };
  // Under simulation the pause halves per level below 6 in integer steps: 1000, 500, 250, 125, 62,
  // 31.
  const Case cases[] = {{1, {1, 2, 3}, 31},  {2, {3, 2, 1}, 62},  {3, {3, 2, 1}, 125},
                        {4, {2, 1, 3}, 250}, {5, {3, 2, 1}, 500}, {6, {3, 2, 1}, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    ProgramState& s = programState();
    for (int simulation : {0, 1}) {
      s.simulationOn = simulation;
      // 777 is a marker value: outside simulation the pause must stay exactly as it was.
      s.cyclePause = 777;
      resolutionCommand(programState(), c.level);
      EXPECT_EQ(s.selectedResolution, c.level);
      EXPECT_EQ(s.shownResolutionIndex, c.level - 1);
      EXPECT_EQ(s.collectionMapShown, 0);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(s.mapScaleOrder[i], c.scaleOrder[i]);
      EXPECT_EQ(s.cyclePause, simulation ? c.simulationPause : 777);
      EXPECT_FALSE(s.mapDrawThread.joinable());
    }
  }
}

TEST_F(MapView, ResolutionCommandRedrawsOnlyTravelTracking) {
  struct Case {
    const char* name;
    TourState tourState;
    Collection collection;
    int level;
    bool redraw;
    // drawIndex is written into the pending request, so a case can have a drawing of another level
    // waiting or running.
    MapDrawState drawState = MapDrawIdle;  // and the drawing's index, when one is pending
    int drawIndex = 1;
  };
  // The shown index is 1 (level 2).
  const Case cases[] = {
      {"tracking Travel", TourTracking, CollectionTravel, 3, true},
      {"the level shown", TourTracking, CollectionTravel, 2, false},
      {"another collection", TourTracking, CollectionGettysburg, 3, false},
      {"at a site", TourAtSite, CollectionTravel, 3, false},
      {"while a finished drawing waits to be published", TourTracking, CollectionTravel, 3, true, MapDrawFinished},
      {"while a drawing runs", TourTracking, CollectionTravel, 3, true, MapDrawDrawing},
      {"the level shown, while a drawing of another level waits", TourTracking, CollectionTravel, 2, true,
       MapDrawFinished, 2},
      {"the level shown, while a drawing of another level runs", TourTracking, CollectionTravel, 2, true,
       MapDrawDrawing, 0},
      {"the level of the drawing that waits", TourTracking, CollectionTravel, 3, false, MapDrawFinished, 2},
      {"the level of a drawing that failed", TourTracking, CollectionTravel, 3, true, MapDrawFailed, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ProgramState& s = programState();
    tracking(1);
    s.tourState = c.tourState;
    s.collection = c.collection;
    // Any drawing thread is joined before the draw state is set by hand.
    s.mapDrawThread.join();
    s.mapDrawState = c.drawState;
    ::MapView pending = requested();
    pending.resolutionIndex = c.drawIndex;
    {
      std::lock_guard lock(s.drawingViewMutex);
      // Replacing the request under drawingViewMutex makes it the view the command compares
      // against.
      s.requestedView = std::make_shared<const ::MapView>(pending);
    }
    resolutionCommand(programState(), c.level);
    EXPECT_EQ(s.mapDrawThread.joinable(), c.redraw);
    if (c.redraw) {
      EXPECT_EQ(requested().resolutionIndex, c.level - 1);
    }
    // The shown index stays 1 in every case, since nothing is published here.
    EXPECT_EQ(s.shownResolutionIndex, 1);
    s.mapDrawThread.join();
  }
}

// GPS start draws the chosen level where the drives have maps around the centre, else the nearest
// level that has; the chosen level stays the selected one (and the shown one until the drawing is
// published), for the position thread to go to around the traveller.
TEST_F(MapView, GpsStartDrawsTheNearestLevelWithMapsAroundTheCentre) {
  struct Case {
    const char* name;
    bool overview;  // the overview's files, with a boundary through the centre
    bool sheet;     // a detailed sheet around the centre in the catalogue
    int chosen;
    int drawn;
  };
  const Case cases[] = {
      {"a converted drive: the overview chosen, a detailed map drawn", false, true, 1, 3},
      {"a converted drive: the detailed level chosen", false, true, 5, 5},
      {"the overview only: a detailed level chosen", true, false, 4, 2},
      {"both: the chosen level", true, true, 1, 1},
      {"no maps near: the chosen level, whose drawing says so", false, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own C: drive, so overview files written for one case are not seen by the
    // next.
    TempDrives fresh{'C'};
    ProgramState& s = programState();
    resetProgramState(s);
    if (c.overview) overviewAroundTheStart().writeTo(fresh);
    if (c.sheet) {
      // One water sheet near 39, -78 in zone 18, counted in the catalogue so the search for
      // detailed maps finds it.
      s.catalogue.waterCatalogue[0] = squareWaterMap("c:\\100K\\PA\\GETHYA01.DEX", 18, 39.0, -78.0);
      s.catalogue.catalogueCount[mapdata::CatalogueHy] = 1;
    }
    s.shownResolutionIndex = c.chosen;
    const ::MapView v = setUpMapViewAtGpsStart(s);
    EXPECT_EQ(v.resolutionIndex, c.drawn);
    // The drawn view's height is the extent of the level actually drawn, not the level chosen.
    EXPECT_EQ(v.extentY, resolutionExtent[static_cast<std::size_t>(c.drawn)]);
    // selectedResolution is the chosen index plus one, whichever level was drawn.
    EXPECT_EQ(s.selectedResolution, c.chosen + 1);
    EXPECT_EQ(s.shownResolutionIndex, c.chosen);
  }
}

TEST_F(MapView, MapCatalogueSearch) {
  // The fixture's drive has no catalogue, so the search fails and says so once.
  EXPECT_FALSE(findAndLoadMapCatalogue(programState()));
  ASSERT_EQ(platform::messageLog().size(), 1u);
  EXPECT_EQ(platform::messageLog()[0].text, "Unable to find MAP MASTER file.");
  EXPECT_EQ(platform::messageLog()[0].title, "Digital Line Graphs 17");

  // Only E: holds the four catalogue files; C: is searched and passed over.
  TempDrives catalogueDrives{'C', 'E'};
  for (const char* name : {"MAPHYXXX.DEX", "MAPMTXXX.DEX", "MAPRDXXX.DEX", "MAPRRXXX.DEX"}) {
    catalogueDrives.write(std::string("e:\\100K\\") + name, "");
  }
  platform::clearMessageLog();
  EXPECT_TRUE(findAndLoadMapCatalogue(programState()));
  EXPECT_TRUE(platform::messageLog().empty());
  // The 2000K path template is built on the drive where the catalogue was found.
  EXPECT_EQ(std::string(programState().catalogue.twoMillionPathTemplate.data()), "e:\\2000K\\xxxxxxxx.xxx");
}

}  // namespace
