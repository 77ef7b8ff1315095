#include "mapdraw/two_million_layers.h"

#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "tests/mapdraw/two_million_fixture.h"

namespace {

using namespace test_support;
using mapdraw::DrawingEnd;
using platform::CLR_BLACK;
using platform::CLR_BLUE;
using platform::CLR_DARKBLUE;
using platform::CLR_DARKRED;
using platform::CLR_PALEGRAY;
using platform::CLR_RED;
using platform::CLR_WHITE;

constexpr int INTERSTATE = 95;
constexpr int US_ROUTE = 29;

class TwoMillionLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureGui();
    platform::clearMessageLog();
    data.routes("VA").route(INTERSTATE, "I-95");
    data.routes("VA").route(US_ROUTE, "US29");
  }

  // Draws the layers at the index into a fresh map bitmap.
  DrawingEnd draw(int index, bool fastDraw = false, bool overview = false) {
    data.writeTo(drives);
    mapdraw::MapDrawContext context = pelView(rig.service, *surface, index);
    context.options.fastDraw = fastDraw;
    context.mapWindowOverview = overview;
    return mapdraw::runDrawingStep([&] { mapdraw::drawTwoMillionLayers(context); });
  }

  int at(int x, int y) const { return surface->queryPel({x, y}); }
  mapdraw::DrawingWorkspace& workspace() { return test_support::workspace(rig.service); }

  DrawingRig rig;
  TempDrives drives{'C'};
  TwoMillionData data;
  std::shared_ptr<platform::Surface> surface = mapSurface();
};

TEST_F(TwoMillionLayers, IndexZeroDrawsStateBoundariesAndInterstatesOnly) {
  data.lines("VA", BD).line(1600000, 0, 0, 3, 1, hline(100, 900, 100));
  data.lines("VA", BD).line(1600000, 0, 0, 1, 4, hline(100, 900, 150));
  data.lines("VA", BD).line(1600000, 0, 0, 2, 3, hline(100, 900, 200));
  data.lines("VA", TR).line(1700201, INTERSTATE, 0, 0, 0, hline(100, 900, 300));
  data.lines("VA", TR).line(1700201, US_ROUTE, 0, 0, 0, hline(100, 900, 350));
  data.lines("VA", TR).line(1700209, 0, INTERSTATE, 0, 0, hline(100, 900, 400));
  // No hydrography file at all: index 0 must not open one.
  for (const char* area : {"VA", "NC", "MD", "WV", "PA"}) data.missing.insert(std::string(area) + HY);

  ASSERT_EQ(draw(0), DrawingEnd::Returned);
  EXPECT_EQ(at(500, 100), CLR_WHITE) << "side code 3";
  EXPECT_EQ(at(500, 150), CLR_PALEGRAY) << "side codes 1 and 4";
  EXPECT_EQ(at(500, 200), CLR_PALEGRAY) << "side code 2";
  EXPECT_EQ(at(500, 300), CLR_RED) << "interstate by its first route";
  EXPECT_EQ(at(500, 350), CLR_PALEGRAY) << "other roads";
  EXPECT_EQ(at(500, 400), CLR_RED) << "interstate by its second route";
  EXPECT_TRUE(platform::messageLog().empty());
}

TEST_F(TwoMillionLayers, HigherIndexesDrawEveryBoundaryButSideCodeTwo) {
  data.lines("VA", BD).line(1600000, 0, 0, 1, 4, hline(100, 900, 150));
  data.lines("VA", BD).line(1600000, 0, 0, 2, 3, hline(100, 900, 200));
  data.lines("VA", BD).line(1600000, 0, 0, 1, 2, hline(100, 900, 250));
  ASSERT_EQ(draw(1), DrawingEnd::Returned);
  EXPECT_EQ(at(500, 150), CLR_WHITE);
  EXPECT_EQ(at(500, 200), CLR_PALEGRAY);
  EXPECT_EQ(at(500, 250), CLR_PALEGRAY);
}

TEST_F(TwoMillionLayers, TheFrameLiesOnePelInsideTheMapRectangle) {
  // A boundary in view that is never drawn (side code 2).
  data.lines("VA", BD).line(1600000, 0, 0, 2, 2, hline(100, 900, 300));
  ASSERT_EQ(draw(1), DrawingEnd::Returned);
  for (auto [x, y] : std::initializer_list<std::pair<int, int>>{{1, 7}, {1022, 7}, {500, 761}, {7, 1}, {7, 766}, {1017, 400}}) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    EXPECT_EQ(at(x, y), CLR_BLUE);
  }
  EXPECT_EQ(at(0, 7), CLR_PALEGRAY);
  // No boundary piece was drawn, so the frame keeps the boundaries' thick width: two pels.
  EXPECT_EQ(at(500, 8), CLR_BLUE);
  EXPECT_EQ(at(500, 9), CLR_PALEGRAY);
}

// A file that the drawing would open and that is not on the drive (a drive converted without an
// overview, or with only some of it) ends the drawing, saying plainly that there is no overview
// map there, once, and naming no DOS file; one the drawing would not open is not looked for.
TEST_F(TwoMillionLayers, AMissingFileIsNoOverviewMapOfTheArea) {
  struct Case {
    const char* name;
    const char* missing;
    int index;
    bool ends;
  };
  const Case cases[] = {
      {"boundaries of an area in view", "VABDLE01.DEX", 1, true},
      {"boundaries of an area out of view", "NCBDLE01.DEX", 1, true},
      {"route names of an area out of view", "PATRARDM.DEX", 1, true},
      {"hydrography above index 0", "VAHYLE01.DEX", 1, true},
      {"hydrography at index 0", "VAHYLE01.DEX", 0, false},
      {"miscellaneous features in view", "VAMSLE01.DEX", 2, true},
      {"towns in view", "VAMSBMSP.DEX", 2, true},
      {"transportation of an area out of view", "NCTRLE01.DEX", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDrives fresh{'C'};
    TwoMillionData files;
    makeVisible(files, "VA");
    files.missing.insert(c.missing);
    files.writeTo(fresh);
    platform::clearMessageLog();
    // Each case tells its failure, as a new GPS start would.
    mapdraw::forgetDrawingFailures(rig.service);
    rig.service.mapDrawState = MapDrawDrawing;
    surface = mapSurface();
    const mapdraw::MapDrawContext context = pelView(rig.service, *surface, c.index);
    const DrawingEnd end = mapdraw::runDrawingStep([&] { mapdraw::drawTwoMillionLayers(context); });
    if (!c.ends) {
      EXPECT_EQ(end, DrawingEnd::Returned);
      EXPECT_TRUE(platform::messageLog().empty());
      continue;
    }
    EXPECT_EQ(end, DrawingEnd::Ended);
    ASSERT_EQ(platform::messageLog().size(), 1u);
    EXPECT_EQ(platform::messageLog()[0].text, "No overview map of this area on the drives.");
    EXPECT_EQ(platform::messageLog()[0].title, "Overview map (levels 1 to 3)");
    EXPECT_EQ(rig.service.mapDrawState, MapDrawFailed);
    EXPECT_EQ(at(7, 400), CLR_PALEGRAY) << "nothing drawn, not even the frame";
  }
}

// Files that are all there, with no state's boundaries near the view: the traveller is beyond
// the overview, and the drawing says so instead of leaving an empty map.
TEST_F(TwoMillionLayers, AViewBeyondEveryAreaIsNoOverviewMapOfTheArea) {
  // Virginia's boundary lies a whole view west of the view.
  data.lines("VA", BD).line(1600000, 0, 0, 3, 3, pels({{-1500, 100}, {-1100, 700}}));
  ASSERT_EQ(draw(1), DrawingEnd::Ended);
  ASSERT_EQ(platform::messageLog().size(), 1u);
  EXPECT_EQ(platform::messageLog()[0].text, "No overview map of this area on the drives.");
  EXPECT_EQ(rig.service.mapDrawState, MapDrawFailed);
}

// The map window's overview goes over a detailed map: without the overview's files it is left
// empty and the drawing goes on to the map, with the colour the groups leave for its star.
TEST_F(TwoMillionLayers, MapWindowOverviewWithoutFilesDrawsNothingAndGoesOn) {
  data.missing.insert("VABDLE01.DEX");
  ASSERT_EQ(draw(0, false, true), DrawingEnd::Returned);
  EXPECT_TRUE(platform::messageLog().empty());
  EXPECT_EQ(at(7, 400), CLR_PALEGRAY);
  EXPECT_EQ(surface->state().color, CLR_DARKRED);
}

TEST_F(TwoMillionLayers, RailroadsAreDashedAndLeaveNoDashedTypeBehind) {
  makeVisible(data, "VA");
  data.lines("VA", TR).line(1800000, 0, 0, 0, 0, hline(100, 900, 300));
  data.lines("VA", TR).line(1700209, 0, 0, 0, 0, hline(100, 900, 400));
  ASSERT_EQ(draw(1), DrawingEnd::Returned);

  int black = 0, gaps = 0, solid = 0;
  for (int x = 100; x <= 900; ++x) {
    if (at(x, 300) == CLR_BLACK) ++black;
    if (at(x, 300) == CLR_PALEGRAY) ++gaps;
    if (at(x, 400) == CLR_DARKBLUE) ++solid;
  }
  EXPECT_GT(black, 100);
  EXPECT_GT(gaps, 100) << "a railroad is dashed";
  EXPECT_EQ(solid, 801) << "the road after it is solid";
}

TEST_F(TwoMillionLayers, TransportationStylesAboveIndexZero) {
  makeVisible(data, "VA");
  // The first piece of the group still has the thick width that the boundary attributes of
  // the last area left; the principal road comes first so that the others show their own.
  data.lines("VA", TR).line(1700205, 0, 0, 0, 0, hline(100, 900, 250));
  data.lines("VA", TR).line(1900201, 0, 0, 0, 0, hline(100, 900, 200));
  data.lines("VA", TR).line(1700300, 0, 0, 0, 0, hline(100, 900, 300));
  ASSERT_EQ(draw(2), DrawingEnd::Returned);
  EXPECT_EQ(at(500, 200), CLR_RED);
  EXPECT_EQ(at(500, 250), CLR_RED);
  EXPECT_EQ(at(500, 251), CLR_RED) << "principal roads are thick";
  EXPECT_EQ(at(500, 201), CLR_PALEGRAY) << "other transport is thin";
  EXPECT_EQ(at(500, 300), CLR_PALEGRAY) << "a code of no style is not drawn";
}

TEST_F(TwoMillionLayers, InterstateBandIsDarkBlueWithARedCentreLine) {
  makeVisible(data, "VA");
  data.lines("VA", TR).line(1700201, INTERSTATE, 0, 0, 0, hline(100, 900, 300));
  ASSERT_EQ(draw(1), DrawingEnd::Returned);
  int red = 0, darkBlue = 0, other = 0;
  for (int y = 290; y <= 310; ++y) {
    const int colour = at(500, y);
    if (colour == CLR_RED) ++red;
    else if (colour == CLR_DARKBLUE) ++darkBlue;
    else if (colour != CLR_PALEGRAY) ++other;
  }
  EXPECT_EQ(at(500, 300), CLR_RED);
  EXPECT_EQ(red, 2) << "a thick red centre line";
  EXPECT_EQ(red + darkBlue, 4) << "over a band 4 pels wide";
  EXPECT_EQ(other, 0);
}

TEST_F(TwoMillionLayers, RouteAnchorsPerPieceAndNoneBelowFivePoints) {
  makeVisible(data, "VA");
  // Leaves through the top and comes back: two pieces of six points each.
  data.lines("VA", TR).line(1700201, INTERSTATE, 0, 0, 0,
                            pels({{100, 300}, {200, 300}, {300, 300}, {400, 300}, {500, 300}, {500, 900}, {600, 900},
                                  {600, 300}, {700, 300}, {800, 300}, {900, 300}, {1000, 300}}));
  data.lines("VA", TR).line(1700201, INTERSTATE, 0, 0, 0, hline(100, 400, 500, 4));
  data.lines("VA", TR).line(1700205, US_ROUTE, 0, 0, 0, hline(100, 500, 600, 5));
  data.lines("VA", TR).line(1700209, US_ROUTE, 0, 0, 0, hline(100, 500, 650, 5));
  ASSERT_EQ(draw(1), DrawingEnd::Returned);

  const auto anchors = workspace().twoMillion.routeAnchors.view();
  ASSERT_EQ(anchors.size(), 3u);
  EXPECT_EQ(anchors[0].x, 408);
  EXPECT_EQ(anchors[0].y, 308);
  EXPECT_EQ(anchors[0].number, INTERSTATE);
  EXPECT_EQ(anchors[1].x, 808);
  EXPECT_EQ(anchors[1].y, 308);
  EXPECT_EQ(anchors[2].x, 307);
  EXPECT_EQ(anchors[2].y, 607);
  EXPECT_EQ(anchors[2].number, US_ROUTE);
  // Nothing joins the exit point (500, 762) and the re-entry point (600, 762).
  EXPECT_EQ(at(550, 762), CLR_PALEGRAY);
  EXPECT_EQ(at(550, 740), CLR_PALEGRAY);
}

TEST_F(TwoMillionLayers, WaterSeedsFillClosedLakesOnly) {
  makeVisible(data, "VA");
  auto& hy = data.lines("VA", HY);
  hy.line(4210000, 0, 0, 0, 0, square(200, 200, 300, 300));
  hy.point(pel(250, 250).x, 250, 0, 1);  // inside the lake: filled
  hy.line(4210000, 0, 0, 0, 0, square(400, 400, 500, 500));
  hy.point(pel(401, 450).x, 450, 0, 1);  // touches the shore: not filled
  hy.line(4210000, 0, 0, 0, 0, square(600, 400, 700, 500));
  hy.point(pel(650, 450).x, 450, 0, 0);  // no water code: not filled
  hy.point(pel(650, 3).x, 3, 0, 1);      // the strip below the frame: too near the edge
  hy.point(pel(650, 764).x, 764, 0, 1);  // above the frame
  hy.point(pel(1020, 400).x, 400, 0, 1); // right of the frame

  ASSERT_EQ(draw(1), DrawingEnd::Returned);
  EXPECT_EQ(at(250, 250), CLR_BLUE);
  EXPECT_EQ(at(210, 290), CLR_BLUE);
  EXPECT_EQ(at(350, 250), CLR_PALEGRAY) << "the fill stops at the shore";
  EXPECT_EQ(at(450, 450), CLR_PALEGRAY);
  EXPECT_EQ(at(650, 450), CLR_PALEGRAY);
  EXPECT_EQ(at(650, 3), CLR_PALEGRAY);
  EXPECT_EQ(at(650, 764), CLR_PALEGRAY);
  EXPECT_EQ(at(1020, 400), CLR_PALEGRAY);
}

TEST_F(TwoMillionLayers, LaterAreasBoundariesDoNotOpenTheFrameToTheFills) {
  // Virginia, drawn first, makes the frame one pel wide. Maryland's boundaries, drawn in white
  // after the frame, cross it below a lake that the frame closes and below the land beside it.
  makeVisible(data, "VA");
  data.lines("MD", BD).line(1600000, 0, 0, 1, 4, pels({{300, 0}, {300, 400}}));
  data.lines("MD", BD).line(1600000, 0, 0, 1, 4, pels({{600, 0}, {600, 400}}));
  data.lines("MD", HY).line(4210000, 0, 0, 0, 0, pels({{200, 0}, {200, 300}, {400, 300}, {400, 0}}));
  data.lines("MD", HY).point(pel(250, 150).x, 150, 0, 1);

  struct Pel {
    const char* what;
    int x, y, color;
  };
  const Pel pels[] = {
      {"the lake", 250, 150, CLR_BLUE},
      {"the boundary across the lake", 300, 200, CLR_BLUE},
      {"the frame where the boundary crosses it", 300, 7, CLR_BLUE},
      {"below the frame", 250, 3, CLR_PALEGRAY},
      {"the land beyond the other crossing", 700, 500, CLR_PALEGRAY},
      {"the boundary on land", 600, 200, CLR_WHITE},
      {"the frame keeps the width it was drawn with", 500, 8, CLR_PALEGRAY},
  };
  for (int index : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "index " << index);
    surface = mapSurface();
    ASSERT_EQ(draw(index), DrawingEnd::Returned);
    for (const Pel& p : pels) EXPECT_EQ(at(p.x, p.y), p.color) << p.what;
  }
}

TEST_F(TwoMillionLayers, FastDrawLeavesOutTheFillsButNotTheShores) {
  makeVisible(data, "VA");
  data.lines("VA", HY).line(4210000, 0, 0, 0, 0, square(200, 200, 300, 300));
  data.lines("VA", HY).point(pel(250, 250).x, 250, 0, 1);
  ASSERT_EQ(draw(1, true), DrawingEnd::Returned);
  EXPECT_EQ(at(250, 250), CLR_PALEGRAY);
  EXPECT_EQ(at(200, 250), CLR_BLUE);
}

TEST_F(TwoMillionLayers, TownAnchorsFromTownPointsInsideTheRectangle) {
  makeVisible(data, "VA");
  auto& ms = data.lines("VA", MS);
  ms.point(pel(300, 300).x, 300, 0, mapdraw::CODE_TOWN_POINT, 17);
  ms.point(pel(6, 300).x, 300, 0, mapdraw::CODE_TOWN_POINT, 18);  // on the rectangle's edge: left out
  ms.point(pel(400, 300).x, 300, 0, 2000400, 19);                 // another feature
  ms.line(2000000, 0, 0, 0, 0, hline(100, 900, 600));
  ASSERT_EQ(draw(1), DrawingEnd::Returned);
  const auto anchors = workspace().twoMillion.townAnchors.view();
  ASSERT_EQ(anchors.size(), 1u);
  EXPECT_EQ(anchors[0].area, 0);
  EXPECT_EQ(anchors[0].x, 300);
  EXPECT_EQ(anchors[0].y, 300);
  EXPECT_EQ(anchors[0].number, 17);
  EXPECT_EQ(at(500, 600), CLR_DARKRED);
}

TEST_F(TwoMillionLayers, AreaWithoutBoundaryInViewDrawsNothingElse) {
  data.lines("VA", BD).line(1600000, 0, 0, 3, 3, hline(2000, 3000, 300));  // wholly outside
  data.lines("VA", TR).line(1700201, INTERSTATE, 0, 0, 0, hline(100, 900, 300));
  data.lines("VA", MS).point(pel(300, 400).x, 400, 0, mapdraw::CODE_TOWN_POINT, 1);
  makeVisible(data, "NC");
  data.lines("NC", TR).line(1700209, 0, 0, 0, 0, hline(100, 900, 500));
  // Files of an area out of view are never opened.
  data.missing.insert("VAHYLE01.DEX");
  data.missing.insert("VAMSLE01.DEX");
  data.missing.insert("VATRLE01.DEX");

  ASSERT_EQ(draw(1), DrawingEnd::Returned);
  const auto& pass = workspace().twoMillion;
  EXPECT_FALSE(pass.visible[0]);
  EXPECT_TRUE(pass.visible[1]);
  EXPECT_EQ(pass.townAnchors.count, 0);
  EXPECT_EQ(at(500, 500), CLR_DARKBLUE);
}

TEST_F(TwoMillionLayers, AttributesAreSetForEveryAreaSoDarkRedIsLeftCurrent) {
  // No boundary drawn (side code 2): every area is skipped, yet the colour is that of the last
  // group.
  data.lines("VA", BD).line(1600000, 0, 0, 2, 2, hline(100, 900, 300));
  ASSERT_EQ(draw(1), DrawingEnd::Returned);
  EXPECT_EQ(surface->state().color, CLR_DARKRED);
  EXPECT_EQ(surface->state().marker, platform::MARKER_SOLIDDIAMOND);
}

TEST_F(TwoMillionLayers, MapWindowOverviewDrawsRoadsRedAndThinWithoutWaterOrTowns) {
  makeVisible(data, "VA");
  data.lines("VA", TR).line(1700201, INTERSTATE, 0, 0, 0, hline(100, 900, 200));
  data.lines("VA", TR).line(1700205, 0, 0, 0, 0, hline(100, 900, 300));
  data.lines("VA", TR).line(1700209, 0, 0, 0, 0, hline(100, 900, 400));
  data.lines("VA", TR).line(1900300, 0, 0, 0, 0, hline(100, 900, 500));
  data.lines("VA", MS).point(pel(300, 600).x, 600, 0, mapdraw::CODE_TOWN_POINT, 1);
  for (const char* area : {"VA", "NC", "MD", "WV", "PA"}) {
    data.missing.insert(std::string(area) + HY);
    data.missing.insert(std::string(area) + MS);
  }
  ASSERT_EQ(draw(0, false, true), DrawingEnd::Returned);
  for (int y : {200, 300, 400}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(at(500, y), CLR_RED);
    EXPECT_EQ(at(500, y + 1), CLR_PALEGRAY);
    EXPECT_EQ(at(500, y - 1), CLR_PALEGRAY);
  }
  EXPECT_EQ(at(500, 500), CLR_PALEGRAY);
  EXPECT_EQ(workspace().twoMillion.routeAnchors.count, 0);
  EXPECT_EQ(workspace().twoMillion.townAnchors.count, 0);
}

// Files that are there but damaged keep their messages, naming the file, told once; what was
// read of them stays, and the drawing goes on with the other files and areas.
TEST_F(TwoMillionLayers, DamagedFilesAreToldAndTheOtherFilesDrawn) {
  struct Case {
    const char* name;
    const char* file;
    std::string content;
    const char* title;
    const char* text;
  };
  // Virginia's boundary whole, then what the case adds.
  dexgen::LineFileWriter whole;
  whole.line(1600000, 0, 0, 3, 1, hline(20, 60, 740));
  dexgen::LineFileWriter cut = whole;
  cut.record({1600000, 0, 0, 3, 3, 10}, pels({{10, 10}, {20, 20}, {30, 30}}));
  dexgen::RouteNameFileWriter tooHigh;
  tooHigh.route(7001, "I-1");
  const std::string wholeBytes(asText(whole.bytes));
  const Case cases[] = {
      {"points cut short", "VABDLE01.DEX", std::string(asText(cut.bytes)), "Digital Line Graphs 6",
       "Bytes Read not equal to stored bytes; processing terminated."},
      {"header cut short", "VABDLE01.DEX", wholeBytes + std::string(10, '\1'), "Digital Line Graphs 4",
       "Error or EOF on *.DEX file read; processing terminated."},
      {"route number too high", "NCTRARDM.DEX", std::string(asText(tooHigh.bytes)), "Digital Line Graphs 13",
       "Number of Highways > HIGHWAY_MAX; processing terminated."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDrives drives{'C'};
    TwoMillionData files;
    makeVisible(files, "VA");
    makeVisible(files, "NC");
    files.lines("VA", TR).line(1700209, 0, 0, 0, 0, hline(100, 900, 400));
    files.lines("NC", TR).line(1700209, 0, 0, 0, 0, hline(100, 900, 500));
    files.raw[c.file] = c.content;
    files.writeTo(drives);
    platform::clearMessageLog();
    mapdraw::forgetDrawingFailures(rig.service);
    for (int drawing = 0; drawing < 2; ++drawing) {
      rig.service.mapDrawState = MapDrawDrawing;
      surface = mapSurface();
      const mapdraw::MapDrawContext context = pelView(rig.service, *surface, 1);
      EXPECT_EQ(mapdraw::runDrawingStep([&] { mapdraw::drawTwoMillionLayers(context); }), DrawingEnd::Returned);
      EXPECT_EQ(rig.service.mapDrawState, MapDrawDrawing);
      EXPECT_EQ(at(40, 740), CLR_WHITE) << "Virginia's boundary, read before any damage";
      EXPECT_EQ(at(500, 400), CLR_DARKBLUE) << "Virginia's roads";
      EXPECT_EQ(at(500, 500), CLR_DARKBLUE) << "North Carolina's roads";
    }
    ASSERT_EQ(platform::messageLog().size(), 1u) << "told once";
    EXPECT_EQ(platform::messageLog()[0].title, c.title);
    EXPECT_EQ(platform::messageLog()[0].text, std::string(c.text) + "\nc:\\2000K\\" + c.file);
    EXPECT_EQ(platform::messageLog()[0].style, platform::MB_ERROR_STYLE);
  }
}

TEST_F(TwoMillionLayers, FileNamesFollowTheTemplate) {
  EXPECT_EQ(mapdraw::twoMillionFileName(mapdata::makePathBuffer("e:\\2000K\\xxxxxxxx.xxx"), "VA", "BDLE01.DEX"),
            "e:\\2000K\\VABDLE01.DEX");
  EXPECT_EQ(mapdraw::twoMillionFileName(mapdata::makePathBuffer("c:\\2000K\\xxxxxxxx.xxx"), "PA", "MSBMSP.DEX"),
            "c:\\2000K\\PAMSBMSP.DEX");
}

}  // namespace
