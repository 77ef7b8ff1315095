/*
 * Tests the drawing of 100K line map layers by reading back pel colours. Each fixture test builds
 * a line file in scene pels with dexgen::LineFileWriter and passes it to draw(). draw() writes the
 * file to the scene's drive, sets the route-name column and layer pen, and runs drawLiveMapFile
 * inside runDrawingStep. SetUp empties the route-label grid and the column-0 route names, so only
 * names a test sets with name() can class a road or label it. The RouteLabelRegistration and
 * HundredKPel tests call registerRouteLabel and toHundredKPel directly on tables or a frame,
 * without a scene.
 */
#include "mapdraw/features_100k.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/mapdraw/hundred_k_fixture.h"

namespace {

using namespace test_support;
using mapdraw::DrawingEnd;
using mapdraw::HundredKLayer;
using mapdraw::LayerHy;
using mapdraw::LayerMt;
using mapdraw::LayerRd;
using mapdraw::LayerRr;
using mapdraw::LayerWa;
using platform::CLR_BLACK;
using platform::CLR_BLUE;
using platform::CLR_DARKBLUE;
using platform::CLR_DARKGRAY;
using platform::CLR_DARKRED;
using platform::CLR_PALEGRAY;
using platform::CLR_RED;

// In RoadClassesByCodeAndRouteName this code with route 15 (US15) draws red, with 97 (SR97) dark
// blue, and with 30 (PA30) not at all.
constexpr int OTHER_ROAD = 1700300;  // no class of its own: drawn only by its route's name

class Features : public ::testing::Test {
 protected:
  void SetUp() override {
    // The label count, grid and names live in the service's workspace, which the drawing reads and
    // fills.
    workspace().hundredK.routeLabelCount = 0;
    mapdraw::clearRouteLabelGrid(workspace().hundredK);
    for (auto& row : workspace().routeNames) row[0].fill('\0');
  }

  void name(int route, std::string_view text) {
    mapdata::RouteName& cell = workspace().routeNames[static_cast<std::size_t>(route)][0];
    // Clearing first keeps a shorter name from ending in bytes of a longer one. The copy is
    // unchecked, so the text must fit the cell and the route must index routeNames.
    cell.fill('\0');
    std::copy(text.begin(), text.end(), cell.begin());
  }

  // Draws one live map file of the layer, with the layer's pen, at the resolution index; road
  // names come from column 0 in the road layer only.
  DrawingEnd draw(HundredKLayer layer, const dexgen::LineFileWriter& lines, int index = 5) {
    // Every draw writes the same path, so a later draw replaces the earlier file.
    scene.drives.write("c:\\100K\\PA\\CONXXA01.DEX", asText(lines.bytes));
    // Only the road layer reads route names. NO_ROUTE_COLUMN makes registerRouteLabel register
    // nothing, as the test near the end of RouteLabelRegistration shows.
    workspace().hundredK.routeColumn = layer == LayerRd ? 0 : mapdraw::NO_ROUTE_COLUMN;
    mapdraw::setLayerPen(*scene.surface, layer);
    // Warnings go through the service's report; the damaged-file test expects exactly one of them
    // in platform::messageLog.
    auto reader = std::make_unique<mapdata::DexLineReader>(mapdraw::drawingWarningReport(scene.rig.service));
    reader->open("c:\\100K\\PA\\CONXXA01.DEX");
    mapdraw::MapDrawContext context = scene.context();
    // Only this copy of the context changes. At index 5 the thin road classes are two pels wide,
    // and at 3 or 4 one.
    context.view.resolutionIndex = index;
    const mapdraw::HundredKFrame frame = mapdraw::viewPlacement(scene.view()).view;
    // The tests expect Returned for a completed file, and Ended when a stop request was set before
    // drawing.
    return mapdraw::runDrawingStep([&] { mapdraw::drawLiveMapFile(context, layer, frame, *reader); });
  }

  // The colours of column x from row y0 to y1, with how many rows each has.
  std::map<int, int> colours(int x, int y0, int y1) const {
    std::map<int, int> result;
    // y0 and y1 are both counted, so y - 6 to y + 6 gives 13 rows. The map makes the comparison
    // independent of order.
    for (int y = y0; y <= y1; ++y) ++result[scene.at(x, y)];
    return result;
  }

  // How many rows of column x around y have the colour.
  int width(int x, int y, int colour) const {
    int n = 0;
    // Counts matching pels in the 13 rows without requiring them to touch, so a band split by
    // another colour still counts in full.
    for (int dy = -6; dy <= 6; ++dy) n += scene.at(x, y + dy) == colour;
    return n;
  }

  // How many columns of row y around x have the colour.
  int widthAcross(int x, int y, int colour) const {
    int n = 0;
    for (int dx = -6; dx <= 6; ++dx) n += scene.at(x + dx, y) == colour;
    return n;
  }

  mapdraw::DrawingWorkspace& workspace() { return scene.workspace(); }

  // The first argument, like restart's, is the resolution index that draw() uses by default.
  HundredKScene scene{5, 39.83, -77.23};
  // Tests that restart the scene use a local writer per case instead, so each file holds only that
  // case's records.
  dexgen::LineFileWriter lines;
};

TEST_F(Features, AnInterstateIsADarkRedBandWithADarkBlueCentre) {
  name(81, "I-81");
  name(30, "PA30");
  lines.line(OTHER_ROAD, 81, 0, 0, 0, scene.pels({{100, 300}, {900, 300}}));
  lines.line(OTHER_ROAD, 30, 81, 0, 0, scene.pels({{100, 500}, {900, 500}}));  // by its second route
  ASSERT_EQ(draw(LayerRd, lines), DrawingEnd::Returned);
  for (int y : {300, 500}) {
    SCOPED_TRACE(y);
    // Of 13 rows: dark blue at y and y + 1, dark red at y - 2, y - 1 and y + 2, and background for
    // the other 8.
    EXPECT_EQ(colours(500, y - 6, y + 6), (std::map<int, int>{{CLR_PALEGRAY, 8}, {CLR_DARKRED, 3}, {CLR_DARKBLUE, 2}}));
    EXPECT_EQ(scene.at(500, y), CLR_DARKBLUE);
    EXPECT_EQ(scene.at(500, y + 1), CLR_DARKBLUE);
    EXPECT_EQ(scene.at(500, y - 2), CLR_DARKRED);
    EXPECT_EQ(scene.at(500, y + 2), CLR_DARKRED);
  }
  // Both register a label, which shows attribute1's route.
  const auto& grid = workspace().hundredK.routeLabelGrid;
  // A cell is indexed by start x / 100, then start y / 100: both lines start at x 100, at y 300
  // and 500, giving cells [1][3] and [1][5].
  EXPECT_EQ(grid[1][3].used, 1);
  EXPECT_EQ(grid[1][3].routeNumber, 81);
  EXPECT_EQ(grid[1][5].used, 1);
  EXPECT_EQ(grid[1][5].routeNumber, 30);
  EXPECT_EQ(workspace().hundredK.routeLabelCount, 2);
}

TEST_F(Features, RoadClassesByCodeAndRouteName) {
  name(15, "US15");
  name(97, "SR97");
  name(30, "PA30");
  struct Case {
    int code;
    int route;
    int colour;  // CLR_PALEGRAY: not drawn
    int width;
  };
  // The cases cover red 3 wide, dark blue 3, dark gray 3, dark blue 2, black 2 and not drawn. For
  // the same code the route can matter, as the three OTHER_ROAD rows show.
  const Case cases[] = {
      {OTHER_ROAD, 15, CLR_RED, 3},     {OTHER_ROAD, 97, CLR_DARKBLUE, 3}, {1700201, 0, CLR_DARKBLUE, 3},
      {1700402, 15, CLR_RED, 3},        {1700203, 30, CLR_DARKBLUE, 3},    {1700204, 0, CLR_DARKGRAY, 3},
      {1700401, 0, CLR_DARKGRAY, 3},    {1700005, 0, CLR_DARKGRAY, 3},     {1700205, 0, CLR_DARKGRAY, 3},
      {1700208, 30, CLR_DARKGRAY, 3},   {1700209, 0, CLR_DARKBLUE, 2},     {1700221, 0, CLR_DARKBLUE, 2},
      {1700006, 0, CLR_DARKBLUE, 2},    {1700210, 0, CLR_BLACK, 2},        {1700405, 30, CLR_BLACK, 2},
      {OTHER_ROAD, 30, CLR_PALEGRAY, 0}, {1700211, 0, CLR_PALEGRAY, 0},
  };
  int y = 20;
  for (const Case& c : cases) {
    lines.line(c.code, c.route, 0, 0, 0, scene.pels({{100, y}, {900, y}}));
    y += 40;
  }
  ASSERT_EQ(draw(LayerRd, lines), DrawingEnd::Returned);
  y = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " route " << c.route);
    if (c.width == 0) {
      EXPECT_EQ(colours(500, y - 6, y + 6), (std::map<int, int>{{CLR_PALEGRAY, 13}}));
    } else {
      EXPECT_EQ(scene.at(500, y), c.colour);
      EXPECT_EQ(width(500, y, c.colour), c.width);
    }
    y += 40;
  }
}

TEST_F(Features, ThinClassesAreTwoPelsWideAtTheHighestLevelOnly) {
  for (int index : {3, 4, 5}) {
    SCOPED_TRACE(index);
    // Each index is drawn on a restarted scene, so a wider line from an earlier index cannot
    // remain.
    scene.restart(index);
    dexgen::LineFileWriter l;
    l.line(1700217, 0, 0, 0, 0, scene.pels({{100, 300}, {900, 300}}));
    l.line(1700210, 0, 0, 0, 0, scene.pels({{100, 400}, {900, 400}}));
    ASSERT_EQ(draw(LayerRd, l, index), DrawingEnd::Returned);
    EXPECT_EQ(width(500, 300, CLR_DARKBLUE), index == 5 ? 2 : 1);
    EXPECT_EQ(width(500, 400, CLR_BLACK), index == 5 ? 2 : 1);
  }
}

TEST_F(Features, ARailroadIsDashedAndTheNextRecordSolid) {
  lines.line(1800000, 0, 0, 0, 0, scene.pels({{100, 300}, {900, 300}}));
  lines.line(1900201, 0, 0, 0, 0, scene.pels({{100, 400}, {900, 400}}));
  ASSERT_EQ(draw(LayerRr, lines), DrawingEnd::Returned);
  // Along 801 pels from x 100 to 900, the dashed line must have more than 300 black and more than
  // 300 gap pels. The next record must be solid red on every pel, so the dash pattern does not
  // carry over.
  int black = 0, gaps = 0, red = 0;
  for (int x = 100; x <= 900; ++x) {
    black += scene.at(x, 300) == CLR_BLACK;
    gaps += scene.at(x, 300) == CLR_PALEGRAY;
    red += scene.at(x, 400) == CLR_RED;
  }
  EXPECT_GT(black, 300);
  EXPECT_GT(gaps, 300);
  EXPECT_EQ(red, 801);
  EXPECT_EQ(width(500, 400, CLR_RED), 1);
}

TEST_F(Features, MiscellaneousCodesAboveTheRedLineAreNotDrawn) {
  for (HundredKLayer layer : {LayerRr, LayerMt}) {
    SCOPED_TRACE(layer);
    scene.restart(5);
    dexgen::LineFileWriter l;
    // In both layers 1900200 is dashed black and 1900201 solid red. 1900202 and 2000201 are left
    // out, so rows 390 to 510 (121 rows, covering y 400 and 500) stay background.
    l.line(1900200, 0, 0, 0, 0, scene.pels({{100, 200}, {900, 200}}));
    l.line(1900201, 0, 0, 0, 0, scene.pels({{100, 300}, {900, 300}}));
    l.line(1900202, 0, 0, 0, 0, scene.pels({{100, 400}, {900, 400}}));
    l.line(2000201, 0, 0, 0, 0, scene.pels({{100, 500}, {900, 500}}));
    ASSERT_EQ(draw(layer, l), DrawingEnd::Returned);
    EXPECT_EQ(scene.at(500, 200), CLR_BLACK) << "1900200 is still dashed";
    EXPECT_EQ(scene.at(500, 300), CLR_RED);
    EXPECT_EQ(colours(500, 390, 510), (std::map<int, int>{{CLR_PALEGRAY, 121}}));
  }
}

TEST_F(Features, WaterLinesWithSideCodeTwoAndNoAttributesAreLeftOut) {
  // A side code of 2 on either side with both attributes zero drops the line. A second attribute
  // of 7, or side codes 1 and 1, keep it.
  lines.line(500000, 0, 0, 2, 0, scene.pels({{100, 200}, {900, 200}}));
  lines.line(500000, 0, 0, 0, 2, scene.pels({{100, 300}, {900, 300}}));
  lines.line(500000, 0, 7, 2, 0, scene.pels({{100, 400}, {900, 400}}));
  lines.line(500000, 0, 0, 1, 1, scene.pels({{100, 500}, {900, 500}}));
  ASSERT_EQ(draw(LayerHy, lines), DrawingEnd::Returned);
  EXPECT_EQ(scene.at(500, 200), CLR_PALEGRAY);
  EXPECT_EQ(scene.at(500, 300), CLR_PALEGRAY);
  EXPECT_EQ(scene.at(500, 400), CLR_BLUE);
  EXPECT_EQ(scene.at(500, 500), CLR_BLUE);
  // The layer also draws a frame: blue at column 1017 and up to row 761, with row 762 left as
  // background.
  EXPECT_EQ(scene.at(1017, 100), CLR_BLUE) << "the frame of the water layer";
  EXPECT_EQ(scene.at(500, 761), CLR_BLUE);
  EXPECT_EQ(scene.at(500, 762), CLR_PALEGRAY);

  scene.restart(5);
  dexgen::LineFileWriter area;
  // The same dropped line, drawn in the water-area layer, is kept.
  area.line(500000, 0, 0, 2, 0, scene.pels({{100, 200}, {900, 200}}));
  ASSERT_EQ(draw(LayerWa, area), DrawingEnd::Returned);
  EXPECT_EQ(scene.at(500, 200), CLR_BLUE) << "water areas keep such lines";
}

TEST_F(Features, WaterSeedsFillTheirArea) {
  struct Case {
    const char* what;
    int x0, y0, x1, y1;  // the area's outline
    int seedX, seedY;
    int sideA;
    bool fastDraw;
    bool filled;
  };
  // A seed fills only when it is inside, Fast Draw is off and its side code is nonzero. It must
  // also be at least two pels from the outline: x 201 next to the outline at 200 fails, 202 fills.
  // It must be at least nine pels up from the left and bottom edges, and no further out than 1015
  // across and 759 up.
  const Case cases[] = {
      {"a seed inside", 200, 200, 400, 400, 300, 300, 1, false, true},
      {"Fast Draw", 200, 200, 400, 400, 300, 300, 1, true, false},
      {"side code 0", 200, 200, 400, 400, 300, 300, 0, false, false},
      {"next to blue", 200, 200, 400, 400, 201, 300, 1, false, false},
      {"two pels off blue", 200, 200, 400, 400, 202, 300, 1, false, true},
      {"left edge", 6, 200, 40, 400, 8, 300, 1, false, false},
      {"nine pels from the left edge", 6, 200, 40, 400, 9, 300, 1, false, true},
      {"bottom edge", 200, 6, 400, 40, 300, 8, 1, false, false},
      {"nine pels from the bottom edge", 200, 6, 400, 40, 300, 9, 1, false, true},
      {"right edge", 990, 200, 1018, 400, 1016, 300, 1, false, false},
      {"within the right edge", 990, 200, 1018, 400, 1015, 300, 1, false, true},
      {"top edge", 200, 740, 400, 762, 300, 760, 1, false, false},
      {"within the top edge", 200, 740, 400, 762, 300, 759, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene.restart(5);
    scene.rig.settings.fastDraw = c.fastDraw ? 1 : 0;
    dexgen::LineFileWriter l;
    l.line(500000, 0, 0, 0, 0,
           scene.pels({{c.x0, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x0, c.y1}, {c.x0, c.y0}}));
    const mapdata::DexPoint seed = scene.pel(c.seedX, c.seedY);
    l.point(seed.x, seed.y, 0, c.sideA, 0);
    ASSERT_EQ(draw(LayerWa, l), DrawingEnd::Returned);
    // A pel inside the outline, away from the seed.
    const int insideX = c.seedX < (c.x0 + c.x1) / 2 ? c.seedX + 3 : c.seedX - 3;
    const int insideY = c.seedY < (c.y0 + c.y1) / 2 ? c.seedY + 3 : c.seedY - 3;
    EXPECT_EQ(scene.at(insideX, insideY), c.filled ? CLR_BLUE : CLR_PALEGRAY);
    EXPECT_EQ(scene.at(c.x0, (c.y0 + c.y1) / 2), CLR_BLUE) << "the outline is drawn";
    if (c.what == std::string_view("side code 0")) {
      // Even without a fill, the surface's pen ends at the seed pel.
      EXPECT_EQ(scene.surface->currentPosition(), (platform::Point{c.seedX, c.seedY}));
    }
  }
}

TEST_F(Features, RouteLabelsAreRegisteredPerPieceInFreeCells) {
  name(15, "US15");
  // Leaves the map rectangle and comes back: two pieces, each stroked, each with its label.
  lines.line(OTHER_ROAD, 15, 0, 0, 0, scene.pels({{120, 300}, {120, 900}, {320, 900}, {320, 300}}));
  // Drawn, but without a route there is no label.
  lines.line(1700204, 0, 0, 0, 0, scene.pels({{520, 300}, {520, 400}}));
  // Starts in the cell the first piece took: keeps its stroke, loses the label.
  lines.line(1700205, 16, 0, 0, 0, scene.pels({{150, 350}, {190, 350}}));
  ASSERT_EQ(draw(LayerRd, lines), DrawingEnd::Returned);
  EXPECT_EQ(scene.at(120, 500), CLR_RED);
  EXPECT_EQ(scene.at(320, 500), CLR_RED);
  EXPECT_EQ(scene.at(170, 762), CLR_PALEGRAY) << "no chord across the outside";
  EXPECT_EQ(widthAcross(120, 500, CLR_RED), 3) << "both pieces stroked 3 wide";
  EXPECT_EQ(widthAcross(320, 500, CLR_RED), 3);
  EXPECT_EQ(scene.at(520, 350), CLR_DARKGRAY);
  EXPECT_EQ(scene.at(170, 350), CLR_DARKGRAY);

  const auto& t = workspace().hundredK;
  EXPECT_EQ(t.routeLabelCount, 2);
  // The label starts 8 right and 4 up from the piece's start (120, 300), giving (128, 304).
  EXPECT_EQ(t.routeLabelGrid[1][3].routeNumber, 15) << "the first piece keeps its cell";
  EXPECT_EQ(t.routeLabelGrid[1][3].x, 128);
  EXPECT_EQ(t.routeLabelGrid[1][3].y, 304);
  // The second piece enters at x 320 near the top edge, so its label lands in cell [3][7].
  EXPECT_EQ(t.routeLabelGrid[3][7].used, 1) << "the second piece starts at its entry into the rectangle";
  EXPECT_EQ(t.routeLabelGrid[3][7].routeNumber, 15);
  EXPECT_EQ(t.routeLabelGrid[5][3].used, 0);
}

TEST(RouteLabelRegistration, TheLabelGoesTowardsTheInsideOfTheCell) {
  struct Case {
    int fx, fy;
    int cx, cy, x, y;
  };
  // Within a cell, a start at most 50 past the cell's left and lower sides gets +8 and +4. Further
  // in, it gets -50 and -25: (150, 150) gives (158, 154), but (151, 151) gives (101, 126).
  const Case cases[] = {
      {110, 120, 1, 1, 118, 124}, {150, 150, 1, 1, 158, 154}, {151, 151, 1, 1, 101, 126},
      {199, 299, 1, 2, 149, 274}, {6, 6, 0, 0, 14, 10},
  };
  // registerRouteLabel needs only the tables, so a bare service without a rig is enough here.
  mapdraw::DrawingService service;
  mapdraw::HundredKTables& t = workspace(service).hundredK;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fx << "," << c.fy);
    mapdraw::clearRouteLabelGrid(t);
    t.routeColumn = 2;
    const mapdraw::Pel piece[] = {{c.fx, c.fy}};
    mapdraw::registerRouteLabel(t, piece, 40, 5);
    const mapdraw::RouteLabelCell& cell = t.routeLabelGrid[static_cast<std::size_t>(c.cx)][static_cast<std::size_t>(c.cy)];
    EXPECT_EQ(cell.used, 1);
    EXPECT_EQ(cell.x, c.x);
    EXPECT_EQ(cell.y, c.y);
    EXPECT_EQ(cell.routeColumn, 2);
  }
  // Outside the road layer there is no route-name column and so no label.
  mapdraw::clearRouteLabelGrid(t);
  t.routeColumn = mapdraw::NO_ROUTE_COLUMN;
  const int before = t.routeLabelCount;
  const mapdraw::Pel piece[] = {{500, 500}};
  mapdraw::registerRouteLabel(t, piece, 40, 5);
  EXPECT_EQ(t.routeLabelCount, before);
  EXPECT_EQ(t.routeLabelGrid[5][5].used, 0);
}

TEST(RouteLabelRegistration, TheLabelStaysOnTheSheetBeingDrawn) {
  // A sheet from x = 370 east, slightly askew as a sheet's meridian is on a UTM grid; another
  // from y = 440 north.
  mapdraw::SheetOutline east, north;
  east.corners = {{{370, 0}, {374, 767}, {1023, 767}, {1023, 0}}};
  north.corners = {{{0, 440}, {0, 767}, {1023, 767}, {1023, 440}}};
  east.known = north.known = true;
  struct Case {
    const char* what;
    const mapdraw::SheetOutline& sheet;
    int fx, fy;
    bool used;
    int x, y;
  };
  // (390, 390) is past the middle of cell [3][3] in both directions, so it would go to (340, 365).
  // 340 is west of the sheet's 370, so x takes +8 instead: (398, 365). (520, 460) would go to y
  // 435, below 440, so y takes +4: (528, 464).
  const Case cases[] = {
      {"towards the cell's inside, on the sheet", east, 500, 420, true, 508, 424},
      {"west of the start would leave the sheet: east of it", east, 390, 390, true, 398, 365},
      {"below the start would leave the sheet: above it", north, 520, 460, true, 528, 464},
      {"a start off the sheet registers none", east, 300, 300, false, 0, 0},
  };
  mapdraw::DrawingService service;
  mapdraw::HundredKTables& t = workspace(service).hundredK;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mapdraw::clearRouteLabelGrid(t);
    t.routeColumn = 0;
    t.sheet = c.sheet;
    const mapdraw::Pel piece[] = {{c.fx, c.fy}};
    mapdraw::registerRouteLabel(t, piece, 40, 5);
    const mapdraw::RouteLabelCell& cell = t.routeLabelGrid[static_cast<std::size_t>(c.fx / 100)][static_cast<std::size_t>(c.fy / 100)];
    EXPECT_EQ(cell.used, c.used ? 1 : 0);
    if (c.used) {
      EXPECT_EQ(cell.x, c.x);
      EXPECT_EQ(cell.y, c.y);
    }
  }
  // A sheet too small for any box: no label, and the cell stays free for a later piece.
  mapdraw::clearRouteLabelGrid(t);
  // A ten-pel square holds no label box, so the cell stays free for a later piece.
  t.sheet.corners = {{{495, 495}, {495, 505}, {505, 505}, {505, 495}}};
  const mapdraw::Pel piece[] = {{500, 500}};
  mapdraw::registerRouteLabel(t, piece, 40, 5);
  EXPECT_EQ(t.routeLabelGrid[5][5].used, 0);
  t.sheet = {};
  mapdraw::registerRouteLabel(t, piece, 40, 5);
  EXPECT_EQ(t.routeLabelGrid[5][5].used, 1) << "an unknown sheet holds everything";
}

TEST(HundredKPel, NeighbourZonePelsAreTurnedAboutThePivot) {
  mapdraw::HundredKFrame frame;
  frame.originX = 1000.0;
  frame.originY = 2000.0;
  frame.scaleX = frame.scaleY = 0.5;
  struct Case {
    bool turned;
    double cos, sin;
    double x, y;
    mapdraw::Pel pel;
  };
  // Unturned, a pel is (coordinate − origin) × scale with the fraction dropped towards zero: 1201
  // gives 100.5, which becomes 100, and 999 gives −0.5, which becomes 0. Turned, that pel is
  // rotated about the pivot. (400, 300) with cos 0.6 and sin 0.8 gives 300 + 100 × 0.6 = 360 and
  // 300 + 100 × 0.8 = 380. The last case gives 300.6 and 300.8, truncated to (300, 300).
  const Case cases[] = {
      {false, 1, 0, 1201.0, 2401.0, {100, 200}},   {false, 1, 0, 999.0, 1999.0, {0, 0}},
      {true, 0, 1, 1800.0, 2600.0, {300, 400}},    {true, 0, 1, 1600.0, 2600.0, {300, 300}},
      {true, 0.6, 0.8, 1800.0, 2600.0, {360, 380}}, {true, 0.6, -0.8, 1600.0, 2800.0, {380, 360}},
      {true, 0.6, 0.8, 1602.0, 2600.0, {300, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " turned " << c.turned << " by " << c.sin);
    frame.turned = c.turned;
    frame.turn.pivotX = 300.0;
    frame.turn.pivotY = 300.0;
    frame.turn.rotationCos = c.cos;
    frame.turn.rotationSin = c.sin;
    EXPECT_EQ(mapdraw::toHundredKPel(frame, c.x, c.y), c.pel);
  }
}

TEST_F(Features, ADamagedFileIsToldAndWhatWasReadBeforeTheDamageStays) {
  lines.line(500000, 0, 0, 0, 0, scene.pels({{100, 300}, {900, 300}}));
  // The second record, written with record(), is the damage.
  lines.record({500000, 0, 0, 0, 0, 10}, scene.pels({{100, 400}, {900, 400}}));
  ASSERT_EQ(draw(LayerHy, lines), DrawingEnd::Returned);
  // The file's drawing still returns normally, and the state stays MapDrawDrawing. The record read
  // before the damage stays drawn, and nothing of the damaged one is.
  EXPECT_EQ(scene.rig.service.mapDrawState, MapDrawDrawing);
  ASSERT_EQ(platform::messageLog().size(), 1u);
  EXPECT_EQ(platform::messageLog()[0].title, "Digital Line Graphs 6");
  EXPECT_EQ(scene.at(500, 300), CLR_BLUE);
  EXPECT_EQ(scene.at(500, 400), CLR_PALEGRAY);
}

TEST_F(Features, AStopRequestIsSeenAfterTheRecord) {
  lines.line(500000, 0, 0, 0, 0, scene.pels({{100, 300}, {900, 300}}));
  lines.line(500000, 0, 0, 0, 0, scene.pels({{100, 400}, {900, 400}}));
  // Set before drawing, the request still lets the first record finish. The drawing then ends and
  // leaves the state MapDrawIdle, with the second record not drawn.
  scene.rig.service.mapDrawStopRequest = 1;
  ASSERT_EQ(draw(LayerHy, lines), DrawingEnd::Ended);
  scene.rig.service.mapDrawStopRequest = 0;
  EXPECT_EQ(scene.rig.service.mapDrawState, MapDrawIdle);
  EXPECT_EQ(scene.at(500, 300), CLR_BLUE);
  EXPECT_EQ(scene.at(500, 400), CLR_PALEGRAY);
}

}  // namespace
