#include "platform/surface.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace platform;

namespace {

// Fonts and text need the application's font database.
void ensureGui() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "surface_test";
  static char* argv[] = {name, nullptr};
  // The font list of these tests is measured, never read from a user's cache.
  static const bool cacheSet = [] {
    const auto cache = std::filesystem::temp_directory_path() / "quendrel-surface-test";
    return setenv("XDG_CACHE_HOME", cache.c_str(), 1) == 0;
  }();
  (void)cacheSet;
  static QGuiApplication app(argc, argv);
}

char symbolOf(int colorIndex) {
  switch (colorIndex) {
    case CLR_WHITE: return 'W';
    case CLR_BLACK: return '.';
    case CLR_BLUE: return 'B';
    case CLR_RED: return 'R';
    case CLR_GREEN: return 'G';
    case CLR_YELLOW: return 'Y';
    case CLR_DARKGRAY: return 'd';
    case CLR_DARKBLUE: return 'b';
    case CLR_DARKRED: return 'r';
    case CLR_DARKGREEN: return 'g';
    case CLR_DARKCYAN: return 'c';
    case CLR_PALEGRAY: return 'p';
    default: return '?';
  }
}

// The pels of x0..x1 by y0..y1 (inclusive), top row first, one character per colour.
std::string picture(const Surface& s, int x0, int y0, int x1, int y1) {
  std::string out;
  for (int y = y1; y >= y0; --y) {
    for (int x = x0; x <= x1; ++x) out += symbolOf(s.queryPel({x, y}));
    out += '\n';
  }
  return out;
}

// Colour index of every pel, row by row from y = 0.
std::vector<int> pelGrid(const Surface& s) {
  std::vector<int> grid;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) grid.push_back(s.queryPel({x, y}));
  return grid;
}

void clearTo(Surface& s, int color) {
  s.setColor(color);
  s.move({0, 0});
  s.floodFill(FF_SURFACE, 0);
}

std::uint32_t rgbAt(const Surface& s, int x, int y) { return s.image().pixel(x, s.height() - 1 - y) & 0xFFFFFF; }

TEST(SurfaceTest, NewSurfaceIsAllBlackWithDefaultAttributes) {
  Surface s(16, 12);
  EXPECT_EQ(s.width(), 16);
  EXPECT_EQ(s.height(), 12);
  EXPECT_EQ(s.image().format(), QImage::Format_RGB32);
  const std::vector<int> grid = pelGrid(s);
  EXPECT_TRUE(std::all_of(grid.begin(), grid.end(), [](int c) { return c == CLR_BLACK; }));
  const SurfaceState st = s.state();
  EXPECT_EQ(st.mix, FM_OVERPAINT);
  EXPECT_EQ(st.backMix, BM_LEAVEALONE);
  EXPECT_EQ(st.lineWidth, LINEWIDTH_NORMAL);
  EXPECT_EQ(st.lineEnd, LINEEND_DEFAULT);
  EXPECT_EQ(st.lineJoin, LINEJOIN_DEFAULT);
  EXPECT_EQ(st.arcParams, (std::array<std::int32_t, 4>{1, 1, 0, 0}));
  EXPECT_EQ(st.currentPosition, (Point{0, 0}));
}

TEST(SurfaceTest, UnusableSizeGivesAnEmptySurfaceThatIgnoresDrawing) {
  Surface s(0, 5);
  EXPECT_EQ(s.width(), 0);
  s.setColor(CLR_RED);
  s.line({10, 10});
  EXPECT_FALSE(s.floodFill(FF_BOUNDARY, CLR_BLUE));
  EXPECT_EQ(s.queryPel({0, 0}), -1);
}

TEST(SurfaceTest, EveryTableColourIsDrawnExactlyAndQueriedBack) {
  struct Case {
    int color;
    std::uint32_t rgb;
    int queried;
  };
  const Case cases[] = {
      {CLR_WHITE, 0xFFFFFF, CLR_WHITE},         {CLR_BLACK, 0x000000, CLR_BLACK},
      {CLR_BACKGROUND, 0xFFFFFF, CLR_WHITE},    {CLR_BLUE, 0x0000FF, CLR_BLUE},
      {CLR_RED, 0xFF0000, CLR_RED},             {CLR_PINK, 0xFF00FF, CLR_PINK},
      {CLR_GREEN, 0x00FF00, CLR_GREEN},         {CLR_CYAN, 0x00FFFF, CLR_CYAN},
      {CLR_YELLOW, 0xFFFF00, CLR_YELLOW},       {CLR_NEUTRAL, 0x000000, CLR_BLACK},
      {CLR_DARKGRAY, 0x808080, CLR_DARKGRAY},   {CLR_DARKBLUE, 0x000080, CLR_DARKBLUE},
      {CLR_DARKRED, 0x800000, CLR_DARKRED},     {CLR_DARKPINK, 0x800080, CLR_DARKPINK},
      {CLR_DARKGREEN, 0x008000, CLR_DARKGREEN}, {CLR_DARKCYAN, 0x008080, CLR_DARKCYAN},
      {CLR_BROWN, 0x808000, CLR_BROWN},         {CLR_PALEGRAY, 0xCCCCCC, CLR_PALEGRAY},
  };
  Surface s(4, 4);
  s.setColor(CLR_WHITE);
  s.move({2, 2});
  s.line({2, 2});  // marks (2, 2) so that the next colour must overwrite it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color);
    ASSERT_TRUE(s.setColor(c.color));
    s.move({1, 1});
    s.line({1, 1});
    EXPECT_EQ(rgbAt(s, 1, 1), c.rgb);
    EXPECT_EQ(s.queryPel({1, 1}), c.queried);
  }
  EXPECT_EQ(s.queryPel({0, 0}), CLR_BLACK);
}

TEST(SurfaceTest, InvalidAttributesAreRefusedAndKeepTheirValue) {
  Surface s(4, 4);
  s.setColor(CLR_RED);
  EXPECT_FALSE(s.setColor(16));
  EXPECT_FALSE(s.setColor(-4));
  EXPECT_FALSE(s.setLineType(10));
  EXPECT_FALSE(s.setLineEnd(4));
  EXPECT_FALSE(s.setLineJoin(-1));
  EXPECT_FALSE(s.setMix(7));
  EXPECT_FALSE(s.setBackMix(3));
  EXPECT_FALSE(s.setMarker(11));
  EXPECT_FALSE(s.setLineWidthGeom(-2));
  EXPECT_EQ(s.state().color, CLR_RED);
  s.move({3, 3});
  s.line({3, 3});
  EXPECT_EQ(s.queryPel({3, 3}), CLR_RED);
}

TEST(SurfaceTest, PelOriginIsLowerLeftAndQueriesOutsideGiveMinusOne) {
  Surface s(10, 8);
  s.setColor(CLR_RED);
  s.move({0, 0});
  s.line({0, 0});
  s.setColor(CLR_BLUE);
  s.move({9, 7});
  s.line({9, 7});
  EXPECT_EQ(s.image().pixel(0, 7) & 0xFFFFFF, 0xFF0000u);  // bottom image row
  EXPECT_EQ(s.image().pixel(9, 0) & 0xFFFFFF, 0x0000FFu);  // top image row
  EXPECT_EQ(s.queryPel({0, 0}), CLR_RED);
  EXPECT_EQ(s.queryPel({9, 7}), CLR_BLUE);
  for (Point p : {Point{-1, 0}, Point{0, -1}, Point{10, 0}, Point{0, 8}, Point{-100000, 100000}}) {
    EXPECT_EQ(s.queryPel(p), -1) << p.x << "," << p.y;
  }
  s.setColor(CLR_WHITE);
  s.move({0, 0});
  s.line({0, 0});
  EXPECT_EQ(s.queryPel({0, 0}), CLR_WHITE);  // white answers -2, unlike the outside
}

TEST(SurfaceTest, NormalLineDrawsBothEndsAndMovesThePosition) {
  Surface s(12, 8);
  s.setColor(CLR_RED);
  s.move({2, 2});
  s.line({9, 5});
  EXPECT_EQ(picture(s, 0, 1, 11, 6),
            "............\n"
            "........RR..\n"
            "......RR....\n"
            "....RR......\n"
            "..RR........\n"
            "............\n");
  EXPECT_EQ(s.currentPosition(), (Point{9, 5}));
}

TEST(SurfaceTest, ThickLineIsTwoPelsAcrossItsDirection) {
  Surface s(12, 10);
  s.setColor(CLR_BLUE);
  s.setLineWidth(LINEWIDTH_THICK);
  s.move({1, 2});
  s.line({6, 2});  // flat: doubled upward
  s.move({9, 3});
  s.line({9, 7});  // steep: doubled rightward
  EXPECT_EQ(picture(s, 0, 1, 11, 8),
            "............\n"
            ".........BB.\n"
            ".........BB.\n"
            ".........BB.\n"
            ".........BB.\n"
            ".BBBBBB..BB.\n"
            ".BBBBBB.....\n"
            "............\n");
  s.setLineWidth(LINEWIDTH_NORMAL);
  s.setColor(CLR_RED);
  s.move({1, 8});
  s.line({6, 8});
  EXPECT_EQ(picture(s, 0, 8, 11, 9),
            "............\n"
            ".RRRRRR.....\n");
}

TEST(SurfaceTest, PolylineThroughPointsContinuesTheDashPattern) {
  Surface one(20, 3), several(20, 3);
  for (Surface* s : {&one, &several}) {
    s->setColor(CLR_BLACK);
    clearTo(*s, CLR_WHITE);
    s->setColor(CLR_BLACK);
    s->setLineType(LINETYPE_SHORTDASH);
    s->move({0, 1});
  }
  one.line({19, 1});
  const std::array<Point, 3> points = {Point{3, 1}, Point{10, 1}, Point{19, 1}};
  several.polyLine(points);
  EXPECT_EQ(picture(one, 0, 1, 19, 1), "....WWWW....WWWW....\n");
  EXPECT_EQ(picture(several, 0, 1, 19, 1), picture(one, 0, 1, 19, 1));
  EXPECT_EQ(several.currentPosition(), (Point{19, 1}));
  // A solid line after resetting the type is solid again.
  several.setLineType(LINETYPE_DEFAULT);
  several.move({0, 0});
  several.line({19, 0});
  EXPECT_EQ(picture(several, 0, 0, 19, 0), std::string(20, '.') + "\n");
}

TEST(SurfaceTest, LinesAreClippedAtTheBitmapEdgesAndFarEndsCostNothing) {
  Surface s(10, 10);
  s.setColor(CLR_GREEN);
  s.move({-2000000000, 5});
  s.line({4, 5});
  s.move({7, -3});
  s.line({7, 2000000000});
  s.move({-50, -50});
  s.line({-10, 90});  // wholly outside
  EXPECT_EQ(picture(s, 0, 0, 9, 9),
            ".......G..\n"
            ".......G..\n"
            ".......G..\n"
            ".......G..\n"
            "GGGGG..G..\n"
            ".......G..\n"
            ".......G..\n"
            ".......G..\n"
            ".......G..\n"
            ".......G..\n");
  // A diagonal entering the bitmap keeps the pels it would have had unclipped.
  Surface big(40, 40), small(10, 10);
  for (Surface* t : {&big, &small}) {
    t->setColor(CLR_RED);
    t->move({-13, -4});
    t->line({25, 9});
  }
  EXPECT_EQ(picture(small, 0, 0, 9, 9), picture(big, 0, 0, 9, 9));
  EXPECT_NE(picture(small, 0, 0, 9, 9).find('R'), std::string::npos);
}

TEST(SurfaceTest, StrokedPathOfWidthFiveWithRoundEnds) {
  Surface s(40, 30);
  s.setColor(CLR_DARKRED);
  s.setLineWidthGeom(5);
  s.setLineEnd(LINEEND_ROUND);
  s.setLineJoin(LINEJOIN_ROUND);
  s.beginPath();
  s.move({10, 12});
  const std::array<Point, 1> to = {Point{25, 12}};
  s.polyLine(to);
  s.endPath();
  EXPECT_EQ(s.queryPel({17, 12}), CLR_BLACK) << "a path is drawn only when stroked";
  s.strokePath();
  // Pels within 2.5 pels of the centre line, the ends rounded.
  // Pels within 2.5 pels of the centre line (no pel lies exactly 2.5 away), the ends rounded.
  std::string expected;
  for (int y = 16; y >= 8; --y) {
    for (int x = 5; x <= 30; ++x) {
      const int along = x < 10 ? 10 - x : x > 25 ? x - 25 : 0;
      expected += 4 * (along * along + (y - 12) * (y - 12)) < 25 ? 'r' : '.';
    }
    expected += '\n';
  }
  EXPECT_EQ(picture(s, 5, 8, 30, 16), expected);
  EXPECT_EQ(picture(s, 5, 10, 30, 14),
            "....rrrrrrrrrrrrrrrrrr....\n"
            "...rrrrrrrrrrrrrrrrrrrr...\n"
            "...rrrrrrrrrrrrrrrrrrrr...\n"
            "...rrrrrrrrrrrrrrrrrrrr...\n"
            "....rrrrrrrrrrrrrrrrrr....\n");
  EXPECT_EQ(s.currentPosition(), (Point{25, 12}));
  // The path is used up: stroking again draws nothing.
  s.setColor(CLR_BLUE);
  s.strokePath();
  EXPECT_EQ(s.queryPel({17, 12}), CLR_DARKRED);
}

TEST(SurfaceTest, StrokedCornerUsesTheJoin) {
  // A right angle: the round join fills the outer corner round, the default bevel cuts it.
  auto corner = [](int join) {
    Surface s(30, 30);
    s.setColor(CLR_RED);
    s.setLineWidthGeom(7);
    s.setLineJoin(join);
    s.beginPath();
    s.move({5, 20});
    s.line({20, 20});
    s.line({20, 5});
    s.endPath();
    s.strokePath();
    return s.queryPel({22, 22});
  };
  EXPECT_EQ(corner(LINEJOIN_ROUND), CLR_RED);
  EXPECT_EQ(corner(LINEJOIN_DEFAULT), CLR_BLACK);
  EXPECT_EQ(corner(LINEJOIN_MITRE), CLR_RED);
}

// The pels of a full arc: distance d from the centre with inner <= d < outer.
std::string ringPicture(int radiusIn2, int radiusOut2, int cx, int cy, char mark, int x0, int y0, int x1, int y1) {
  std::string out;
  for (int y = y1; y >= y0; --y) {
    for (int x = x0; x <= x1; ++x) {
      const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      out += 4 * d2 >= radiusIn2 && 4 * d2 < radiusOut2 ? mark : '.';
    }
    out += '\n';
  }
  return out;
}

TEST(SurfaceTest, FullArcOfRadiusSevenIsAClosedCircleAroundThePosition) {
  Surface s(40, 40);
  s.setColor(CLR_RED);
  s.setCurrentPosition({20, 18});
  s.fullArc(DRO_OUTLINE, 7 * 65536);
  EXPECT_EQ(s.currentPosition(), (Point{20, 18}));
  // Within half a pel of radius 7: 6.5 <= d < 7.5 (in quarters: 169 <= 4 d^2 < 225).
  EXPECT_EQ(picture(s, 10, 8, 30, 28), ringPicture(169, 225, 20, 18, 'R', 10, 8, 30, 28));
  EXPECT_EQ(s.queryPel({27, 18}), CLR_RED);
  EXPECT_EQ(s.queryPel({20, 25}), CLR_RED);
  EXPECT_EQ(s.queryPel({20, 18}), CLR_BLACK);
  // Closed for a 4-connected fill: filling inside in the circle's colour reaches no pel outside.
  s.floodFill(FF_BOUNDARY, CLR_RED);
  EXPECT_EQ(picture(s, 0, 0, 39, 39), ringPicture(-1, 225, 20, 18, 'R', 0, 0, 39, 39));
}

TEST(SurfaceTest, ThickFullArcGrowsInwardAndArcParamsScaleIt) {
  Surface s(40, 40);
  s.setColor(CLR_RED);
  s.setLineWidth(LINEWIDTH_THICK);
  s.setCurrentPosition({20, 20});
  s.fullArc(DRO_OUTLINE, 0x80000);
  EXPECT_EQ(picture(s, 0, 0, 39, 39), ringPicture(169, 289, 20, 20, 'R', 0, 0, 39, 39));

  Surface t(40, 40);
  t.setColor(CLR_GREEN);
  t.setArcParams(3, 3, 0, 0);  // three times the multiplier
  t.setCurrentPosition({20, 20});
  t.fullArc(DRO_OUTLINE, 2 * 65536);
  EXPECT_EQ(picture(t, 0, 0, 39, 39), ringPicture(121, 169, 20, 20, 'G', 0, 0, 39, 39));

  Surface u(20, 20);
  u.setColor(CLR_BLUE);
  u.setCurrentPosition({10, 10});
  u.fullArc(DRO_FILL, 3 * 65536);
  EXPECT_EQ(picture(u, 0, 0, 19, 19), ringPicture(-1, 49, 10, 10, 'B', 0, 0, 19, 19));
}

TEST(SurfaceTest, ArcParamsGiveAnEllipse) {
  // x = P cos t + R sin t, y = S cos t + Q sin t: P = 2, Q = 1 and a multiplier of 4 give half
  // axes of 8 pels across and 4 up.
  Surface s(40, 30), t(40, 30);
  for (Surface* e : {&s, &t}) {
    e->setColor(CLR_GREEN);
    e->setArcParams(2, 1, 0, 0);
    e->setCurrentPosition({20, 15});
  }
  s.fullArc(DRO_OUTLINE, 4 * 65536);
  t.fullArc(DRO_OUTLINEFILL, 4 * 65536);
  for (Point p : {Point{28, 15}, Point{12, 15}, Point{20, 19}, Point{20, 11}}) {
    EXPECT_EQ(s.queryPel(p), CLR_GREEN) << p.x << "," << p.y;
    EXPECT_EQ(t.queryPel(p), CLR_GREEN) << p.x << "," << p.y;
  }
  for (Point p : {Point{29, 15}, Point{11, 15}, Point{20, 20}, Point{20, 10}}) {
    EXPECT_EQ(s.queryPel(p), CLR_BLACK) << p.x << "," << p.y;
    EXPECT_EQ(t.queryPel(p), CLR_BLACK) << p.x << "," << p.y;
  }
  EXPECT_EQ(s.queryPel({20, 15}), CLR_BLACK);
  EXPECT_EQ(s.queryPel({25, 15}), CLR_BLACK);
  EXPECT_EQ(t.queryPel({20, 15}), CLR_GREEN);
  EXPECT_EQ(t.queryPel({25, 15}), CLR_GREEN);
  // The outline is closed: a fill inside it stays inside.
  s.floodFill(FF_BOUNDARY, CLR_GREEN);
  EXPECT_EQ(s.queryPel({25, 15}), CLR_GREEN);
  EXPECT_EQ(s.queryPel({0, 0}), CLR_BLACK);
  EXPECT_EQ(s.queryPel({28, 19}), CLR_BLACK);
}

TEST(SurfaceTest, MarkersAreCentredOnThePoint) {
  Surface s(30, 14);
  s.setColor(CLR_DARKRED);
  s.setMarker(MARKER_SOLIDDIAMOND);
  s.marker({5, 6});
  EXPECT_EQ(s.currentPosition(), (Point{5, 6}));
  s.setMarker(MARKER_SIXPOINTSTAR);
  s.marker({18, 6});
  EXPECT_EQ(picture(s, 1, 1, 23, 11),
            ".......................\n"
            ".................r.....\n"
            "....r...........r.r....\n"
            "...rrr.......rrrrrrrrr.\n"
            "..rrrrr.......rr...rr..\n"
            ".rrrrrrr......r.....r..\n"
            "..rrrrr.......rr...rr..\n"
            "...rrr.......rrrrrrrrr.\n"
            "....r...........r.r....\n"
            ".................r.....\n"
            ".......................\n");
  // Solid diamond: every pel with |dx| + |dy| <= 3, 7 across.
  for (int dy = -5; dy <= 5; ++dy) {
    for (int dx = -5; dx <= 5; ++dx) {
      EXPECT_EQ(s.queryPel({5 + dx, 6 + dy}), std::abs(dx) + std::abs(dy) <= 3 ? CLR_DARKRED : CLR_BLACK) << dx << "," << dy;
    }
  }
  // Six-point star: 9 pels across and high, symmetric about its centre column, hollow.
  int left = 99, right = -99, bottom = 99, top = -99;
  for (int y = 0; y < 14; ++y) {
    for (int x = 12; x < 30; ++x) {
      if (s.queryPel({x, y}) != CLR_DARKRED) continue;
      left = std::min(left, x), right = std::max(right, x), bottom = std::min(bottom, y), top = std::max(top, y);
      EXPECT_EQ(s.queryPel({36 - x, y}), CLR_DARKRED) << x << "," << y;
    }
  }
  EXPECT_EQ(left, 14);
  EXPECT_EQ(right, 22);
  EXPECT_EQ(bottom, 2);
  EXPECT_EQ(top, 10);
  EXPECT_EQ(s.queryPel({18, 6}), CLR_BLACK);
}

TEST(SurfaceTest, BoundaryFillStopsAtBlueOutlineAndLeavesTheOutsideUntouched) {
  Surface s(24, 16);
  clearTo(s, CLR_PALEGRAY);
  // A lake with a diagonal shore: diagonal steps must hold a 4-connected fill.
  s.setColor(CLR_BLUE);
  const std::array<Point, 5> shore = {Point{14, 3}, Point{20, 9}, Point{12, 13}, Point{3, 11}, Point{3, 3}};
  s.move({3, 3});
  s.polyLine(shore);
  const std::vector<int> before = pelGrid(s);
  s.move({10, 8});
  ASSERT_TRUE(s.floodFill(FF_BOUNDARY, CLR_BLUE));
  EXPECT_EQ(picture(s, 0, 0, 23, 15),
            "pppppppppppppppppppppppp\n"
            "pppppppppppppppppppppppp\n"
            "ppppppppppBBBBpppppppppp\n"
            "ppppppBBBBBBBBBBpppppppp\n"
            "pppBBBBBBBBBBBBBBBpppppp\n"
            "pppBBBBBBBBBBBBBBBBBpppp\n"
            "pppBBBBBBBBBBBBBBBBBBppp\n"
            "pppBBBBBBBBBBBBBBBBBpppp\n"
            "pppBBBBBBBBBBBBBBBBppppp\n"
            "pppBBBBBBBBBBBBBBBpppppp\n"
            "pppBBBBBBBBBBBBBBppppppp\n"
            "pppBBBBBBBBBBBBBpppppppp\n"
            "pppBBBBBBBBBBBBppppppppp\n"
            "pppppppppppppppppppppppp\n"
            "pppppppppppppppppppppppp\n"
            "pppppppppppppppppppppppp\n");
  // Every pel outside the lake keeps its colour; every pel inside is blue.
  const std::vector<int> after = pelGrid(s);
  int filled = 0;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (before[i] != after[i]) {
      EXPECT_EQ(after[i], CLR_BLUE);
      ++filled;
    }
  }
  EXPECT_GT(filled, 80);
  EXPECT_EQ(s.queryPel({0, 0}), CLR_PALEGRAY);
  EXPECT_EQ(s.queryPel({22, 14}), CLR_PALEGRAY);
  EXPECT_EQ(s.queryPel({21, 9}), CLR_PALEGRAY);
  EXPECT_EQ(s.queryPel({5, 5}), CLR_BLUE);
  EXPECT_EQ(s.queryPel({18, 9}), CLR_BLUE);
  // A seed that is already water fills nothing more.
  s.move({5, 5});
  EXPECT_TRUE(s.floodFill(FF_BOUNDARY, CLR_BLUE));
  EXPECT_EQ(pelGrid(s), after);
}

TEST(SurfaceTest, BoundaryFillInAnotherColourCrossesPelsOfThatColour) {
  // A new bitmap is cleared by filling pale grey up to white: nothing is white, so all of it.
  Surface s(30, 20);
  s.setColor(CLR_PALEGRAY);
  s.move({0, 0});
  ASSERT_TRUE(s.floodFill(FF_BOUNDARY, CLR_WHITE));
  const std::vector<int> grey = pelGrid(s);
  EXPECT_TRUE(std::all_of(grey.begin(), grey.end(), [](int c) { return c == CLR_PALEGRAY; }));

  // A green wall across a blue-bounded box does not stop a green fill: green is not the boundary.
  s.setColor(CLR_BLUE);
  s.move({2, 2});
  const std::array<Point, 4> box = {Point{27, 2}, Point{27, 17}, Point{2, 17}, Point{2, 2}};
  s.polyLine(box);
  s.setColor(CLR_GREEN);
  s.move({15, 3});
  s.line({15, 16});
  s.move({5, 5});
  ASSERT_TRUE(s.floodFill(FF_BOUNDARY, CLR_BLUE));
  for (int y = 3; y <= 16; ++y)
    for (int x = 3; x <= 26; ++x) EXPECT_EQ(s.queryPel({x, y}), CLR_GREEN) << x << "," << y;
  EXPECT_EQ(s.queryPel({1, 1}), CLR_PALEGRAY);
  EXPECT_EQ(s.queryPel({28, 18}), CLR_PALEGRAY);
  EXPECT_EQ(s.queryPel({2, 10}), CLR_BLUE);
  // Every pel is left opaque: the bitmap holds exact colours only.
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) EXPECT_EQ(s.image().pixel(x, y) >> 24, 0xFFu);
}

TEST(SurfaceTest, SurfaceFillTakesOnlyPelsEqualToTheStartPel) {
  Surface s(20, 12);
  s.setColor(CLR_RED);
  s.move({8, 0});
  s.line({8, 11});  // splits the black into two regions
  s.setColor(CLR_YELLOW);
  s.move({3, 5});
  s.line({4, 5});  // an island in the left region
  s.setColor(CLR_DARKCYAN);
  s.move({1, 1});
  ASSERT_TRUE(s.floodFill(FF_SURFACE, CLR_RED));  // the boundary colour plays no part
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 20; ++x) {
      const int expected = x == 8 ? CLR_RED : x > 8 ? CLR_BLACK : (y == 5 && (x == 3 || x == 4)) ? CLR_YELLOW : CLR_DARKCYAN;
      EXPECT_EQ(s.queryPel({x, y}), expected) << x << "," << y;
    }
  }
  // Filling a region with its own colour changes nothing.
  const std::vector<int> before = pelGrid(s);
  s.move({0, 0});
  EXPECT_TRUE(s.floodFill(FF_SURFACE, 0));
  EXPECT_EQ(pelGrid(s), before);
}

TEST(SurfaceTest, FillFromOutsideTheBitmapOrWithBadArgumentsDoesNothing) {
  Surface s(8, 8);
  s.setColor(CLR_RED);
  s.move({8, 3});
  EXPECT_FALSE(s.floodFill(FF_BOUNDARY, CLR_BLUE));
  s.move({3, -1});
  EXPECT_FALSE(s.floodFill(FF_SURFACE, 0));
  s.move({3, 3});
  EXPECT_FALSE(s.floodFill(2, CLR_BLUE));
  EXPECT_FALSE(s.floodFill(FF_BOUNDARY, 99));
  const std::vector<int> grid = pelGrid(s);
  EXPECT_TRUE(std::all_of(grid.begin(), grid.end(), [](int c) { return c == CLR_BLACK; }));
}

// A plain 4-connected breadth-first fill to compare the scanline fill against.
std::vector<int> referenceFill(std::vector<int> grid, int width, int height, Point seed, int color, bool boundaryMode,
                               int boundary) {
  const int start = grid[seed.y * width + seed.x];
  auto inside = [&](int c) { return boundaryMode ? c != boundary : c == start; };
  if (!inside(start)) return grid;
  std::vector<char> seen(grid.size(), 0);
  std::deque<Point> queue{seed};
  seen[seed.y * width + seed.x] = 1;
  while (!queue.empty()) {
    const Point p = queue.front();
    queue.pop_front();
    grid[p.y * width + p.x] = color;
    for (Point d : {Point{1, 0}, Point{-1, 0}, Point{0, 1}, Point{0, -1}}) {
      const Point n{p.x + d.x, p.y + d.y};
      if (n.x < 0 || n.y < 0 || n.x >= width || n.y >= height) continue;
      const int i = n.y * width + n.x;
      if (seen[i] || !inside(grid[i])) continue;
      seen[i] = 1;
      queue.push_back(n);
    }
  }
  return grid;
}

TEST(SurfaceTest, ScanlineFillMatchesABreadthFirstFillOnTangledShapes) {
  struct Case {
    int fillOption;
    int color;  // fill colour; the boundary is blue
  };
  const Case cases[] = {{FF_BOUNDARY, CLR_BLUE}, {FF_BOUNDARY, CLR_GREEN}, {FF_SURFACE, CLR_GREEN}};
  constexpr int W = 61, H = 47;
  for (unsigned seedNumber = 1; seedNumber <= 12; ++seedNumber) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "shape " << seedNumber << " option " << c.fillOption << " colour " << c.color);
      std::mt19937 random(seedNumber);
      auto coordinate = [&](int limit) { return static_cast<int>(random() % (limit + 10)) - 5; };
      Surface s(W, H);
      clearTo(s, CLR_PALEGRAY);
      for (int i = 0; i < 25; ++i) {
        s.setColor(i % 5 == 0 ? CLR_GREEN : CLR_BLUE);
        s.setLineWidth(i % 3 == 0 ? LINEWIDTH_THICK : LINEWIDTH_NORMAL);
        s.move({coordinate(W), coordinate(H)});
        s.line({coordinate(W), coordinate(H)});
      }
      s.setColor(CLR_BLUE);
      s.setLineWidth(LINEWIDTH_NORMAL);
      s.setCurrentPosition({coordinate(W), coordinate(H)});
      s.fullArc(DRO_OUTLINE, static_cast<std::int32_t>((random() % 15 + 3) * 65536));
      const Point seed{static_cast<int>(random() % W), static_cast<int>(random() % H)};
      const std::vector<int> expected = referenceFill(pelGrid(s), W, H, seed, c.color, c.fillOption == FF_BOUNDARY, CLR_BLUE);
      s.setColor(c.color);
      s.move(seed);
      ASSERT_TRUE(s.floodFill(c.fillOption, CLR_BLUE));
      EXPECT_EQ(pelGrid(s), expected);
    }
  }
}

TEST(SurfaceTest, FillsOneAfterAnotherOnOneSurfaceSeeOnlyTheirOwnFilledPels) {
  // A fill whose colour is not the boundary marks the pels it filled; the next fill on the same
  // surface must not take those marks for its own (it would stop at once, or leave holes).
  constexpr int W = 70, H = 50;
  Surface s(W, H);
  clearTo(s, CLR_PALEGRAY);
  std::mt19937 random(5);
  s.setColor(CLR_BLUE);
  for (int i = 0; i < 12; ++i) {
    s.move({static_cast<int>(random() % W), static_cast<int>(random() % H)});
    s.line({static_cast<int>(random() % W), static_cast<int>(random() % H)});
  }
  const int colors[] = {CLR_GREEN, CLR_YELLOW, CLR_PALEGRAY, CLR_GREEN, CLR_RED, CLR_YELLOW, CLR_CYAN, CLR_GREEN};
  for (const int color : colors) {
    const Point seed{static_cast<int>(random() % W), static_cast<int>(random() % H)};
    SCOPED_TRACE(testing::Message() << "colour " << color << " from " << seed.x << "," << seed.y);
    const std::vector<int> expected = referenceFill(pelGrid(s), W, H, seed, color, true, CLR_BLUE);
    s.setColor(color);
    s.move(seed);
    ASSERT_TRUE(s.floodFill(FF_BOUNDARY, CLR_BLUE));
    EXPECT_EQ(pelGrid(s), expected);
  }
}

// Gives every pel a colour that tells its own position: 0x01XXYY.
void numberPels(Surface& s) {
  std::vector<std::uint32_t> row(static_cast<std::size_t>(s.width()));
  for (int y = 0; y < s.height(); ++y) {
    for (int x = 0; x < s.width(); ++x) row[static_cast<std::size_t>(x)] = 0x010000u | static_cast<std::uint32_t>(x << 8 | y);
    s.setRow(y, row);
  }
}

TEST(SurfaceTest, ThreePointBlockCopyIsOneToOneAndClippedAtBothBitmaps) {
  struct Case {
    const char* name;
    std::array<Point, 3> points;
  };
  const Case cases[] = {
      {"inside both", {Point{1, 1}, Point{4, 3}, Point{5, 6}}},
      {"target beyond its lower-left", {Point{-2, -3}, Point{3, 2}, Point{0, 0}}},
      {"target beyond its upper-right", {Point{5, 6}, Point{12, 12}, Point{0, 0}}},
      {"source beyond its upper-right", {Point{0, 0}, Point{6, 6}, Point{7, 8}}},
      {"source beyond its lower-left", {Point{0, 0}, Point{6, 6}, Point{-3, -2}}},
      {"nothing in common", {Point{0, 0}, Point{3, 3}, Point{20, 20}}},
  };
  Surface source(10, 10);
  numberPels(source);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface target(8, 8);
    ASSERT_TRUE(target.bitBlt(source, c.points));
    const Point tLow = c.points[0], tHigh = c.points[1], sLow = c.points[2];
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const int sx = x - tLow.x + sLow.x, sy = y - tLow.y + sLow.y;
        const bool copied = x >= tLow.x && x < tHigh.x && y >= tLow.y && y < tHigh.y && sx >= 0 && sx < 10 && sy >= 0 && sy < 10;
        const std::uint32_t expected = copied ? (0x010000u | static_cast<std::uint32_t>(sx << 8 | sy)) : 0u;
        EXPECT_EQ(rgbAt(target, x, y), expected) << x << "," << y;
      }
    }
  }
  // Hand-checked pels of the clipped corner case.
  Surface target(8, 8);
  const std::array<Point, 3> corner = {Point{5, 6}, Point{12, 12}, Point{0, 0}};
  target.bitBlt(source, corner);
  EXPECT_EQ(rgbAt(target, 5, 6), 0x010000u);
  EXPECT_EQ(rgbAt(target, 7, 7), 0x010201u);
  EXPECT_EQ(rgbAt(target, 4, 6), 0u);
}

TEST(SurfaceTest, BlockCopyWithinOneSurfaceMovesWithoutSmearing) {
  Surface s(6, 6);
  numberPels(s);
  const std::array<Point, 3> up = {Point{0, 1}, Point{6, 6}, Point{0, 0}};  // rows 0..4 to 1..5
  s.bitBlt(s, up);
  for (int y = 1; y < 6; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(rgbAt(s, x, y), 0x010000u | static_cast<std::uint32_t>(x << 8 | (y - 1)));
  Surface t(6, 6);
  numberPels(t);
  const std::array<Point, 3> left = {Point{0, 0}, Point{5, 6}, Point{1, 0}};
  t.bitBlt(t, left);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(rgbAt(t, x, y), 0x010000u | static_cast<std::uint32_t>((x + 1) << 8 | y));
}

TEST(SurfaceTest, FourPointBlockCopyStretchesAndShrinks) {
  Surface source(2, 2);
  const std::array<std::uint32_t, 2> bottom = {0x0000FF, 0xFF0000}, top = {0x00FF00, 0xFFFF00};
  source.setRow(0, bottom);
  source.setRow(1, top);
  Surface target(6, 6);
  const std::array<Point, 4> grow = {Point{1, 1}, Point{5, 5}, Point{0, 0}, Point{2, 2}};
  ASSERT_TRUE(target.bitBlt(source, grow));
  EXPECT_EQ(picture(target, 0, 0, 5, 5),
            "......\n"
            ".GGYY.\n"
            ".GGYY.\n"
            ".BBRR.\n"
            ".BBRR.\n"
            "......\n");
  // Shrinking samples the middle of each block.
  Surface shrunk(3, 3);
  const std::array<Point, 4> shrink = {Point{1, 1}, Point{3, 3}, Point{1, 1}, Point{5, 5}};
  ASSERT_TRUE(shrunk.bitBlt(target, shrink));
  EXPECT_EQ(picture(shrunk, 0, 0, 2, 2),
            ".GY\n"
            ".BR\n"
            "...\n");
  // A target reaching beyond its bitmap keeps the part inside: here the upper-right quarter.
  Surface clipped(6, 6);
  const std::array<Point, 4> offEdge = {Point{-2, -2}, Point{2, 2}, Point{0, 0}, Point{2, 2}};
  ASSERT_TRUE(clipped.bitBlt(source, offEdge));
  EXPECT_EQ(picture(clipped, 0, 0, 2, 2), "...\nYY.\nYY.\n");
  // A source rectangle reaching beyond its bitmap leaves those target pels alone.
  Surface partial(4, 2);
  const std::array<Point, 4> beyond = {Point{0, 0}, Point{4, 2}, Point{0, 0}, Point{4, 2}};
  partial.bitBlt(source, beyond);
  EXPECT_EQ(picture(partial, 0, 0, 3, 1), "GY..\nBR..\n");
  const std::array<Point, 2> tooFew = {Point{0, 0}, Point{1, 1}};
  EXPECT_FALSE(partial.bitBlt(source, tooFew));
}

TEST(SurfaceTest, RowsSetFromThePictureAreBottomFirstAndOpaque) {
  Surface s(3, 2);
  const std::array<std::uint32_t, 4> longRow = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  s.setRow(0, longRow);
  s.setRow(2, longRow);  // outside: ignored
  EXPECT_EQ(picture(s, 0, 0, 2, 1), "...\nRGB\n");
  EXPECT_EQ(s.image().pixel(0, 1), 0xFFFF0000u);
}

TEST(SurfaceTest, LockHeldAcrossASequenceKeepsACopyFromSeeingHalfOfIt) {
  Surface s(32, 32);
  std::atomic<bool> done{false};
  std::thread drawer([&] {
    for (int round = 0; round < 300; ++round) {
      std::lock_guard lock(s.mutex());
      s.setColor(round % 2 ? CLR_RED : CLR_BLUE);
      for (int y = 0; y < 32; ++y) {
        s.move({0, y});
        s.line({31, y});
      }
    }
    done = true;
  });
  int torn = 0, looks = 0;
  while (!done || looks == 0) {
    std::lock_guard lock(s.mutex());
    const QImage& image = s.image();
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < 32; ++y)
      if (image.pixel(31, y) != first) ++torn;
    ++looks;
  }
  drawer.join();
  EXPECT_EQ(torn, 0);
}

class SurfaceFontTest : public testing::Test {
 protected:
  void SetUp() override { ensureGui(); }
};

TEST_F(SurfaceFontTest, PublicFontsOfferEachFaceFromWidthEightDownToFour) {
  Surface s(10, 10);
  const int count = s.queryFonts({});
  ASSERT_EQ(count, 15);
  std::vector<FontMetrics> fonts(static_cast<std::size_t>(count));
  ASSERT_EQ(s.queryFonts(fonts), count);
  const char* faces[] = {"Helv", "Tms Rmn", "Courier"};
  // The face's own family, or where its hints spoil a size the next that keeps the shapes.
  const std::vector<std::string> families[] = {
      {"DejaVu Sans", "Liberation Sans"}, {"Liberation Serif", "DejaVu Serif", "Liberation Sans"},
      {"DejaVu Sans Mono", "Liberation Mono"}};
  std::vector<std::int32_t> matches;
  for (int f = 0; f < 3; ++f) {
    for (int w = 8; w >= 4; --w) {
      const FontMetrics& m = fonts[static_cast<std::size_t>(f * 5 + (8 - w))];
      SCOPED_TRACE(testing::Message() << faces[f] << " " << w);
      EXPECT_EQ(m.szFacename, faces[f]);
      EXPECT_NE(std::find(families[f].begin(), families[f].end(), m.szFamilyname), families[f].end()) << m.szFamilyname;
      EXPECT_EQ(m.lAveCharWidth, w);
      EXPECT_EQ(m.lMaxBaselineExt, m.lMaxAscender + m.lMaxDescender);
      EXPECT_GT(m.lMaxAscender, m.lMaxDescender);
      EXPECT_GE(m.lMaxBaselineExt, m.lEmHeight);
      EXPECT_EQ(m.fsType == FM_TYPE_FIXED, f == 2);
      matches.push_back(m.lMatch);
      if (w < 8) {
        EXPECT_LE(m.lMaxBaselineExt, fonts[static_cast<std::size_t>(f * 5 + (8 - w) - 1)].lMaxBaselineExt);
      }
    }
  }
  std::sort(matches.begin(), matches.end());
  EXPECT_EQ(std::adjacent_find(matches.begin(), matches.end()), matches.end()) << "match numbers are unique";
  // A smaller buffer takes the first fonts only.
  std::array<FontMetrics, 3> few;
  EXPECT_EQ(s.queryFonts(few), 3);
  EXPECT_EQ(few[2].lMatch, fonts[2].lMatch);
}

// The shape of white text on black: its holes (areas of black it encloses, 4-connected) and its
// pieces (areas of text, 8-connected).
struct GlyphShape {
  int holes = 0;
  int pieces = 0;
};

GlyphShape shapeOf(const Surface& s) {
  const int w = s.width(), h = s.height();
  std::vector<char> seen(static_cast<std::size_t>(w * h), 0);
  GlyphShape shape;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (seen[static_cast<std::size_t>(y * w + x)]) continue;
      const int colour = s.queryPel({x, y});
      bool open = false;
      std::vector<Point> todo{{x, y}};
      seen[static_cast<std::size_t>(y * w + x)] = 1;
      while (!todo.empty()) {
        const Point p = todo.back();
        todo.pop_back();
        open = open || p.x == 0 || p.y == 0 || p.x == w - 1 || p.y == h - 1;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const Point n{p.x + dx, p.y + dy};
            if ((dx == 0 && dy == 0) || (colour == CLR_BLACK && dx != 0 && dy != 0)) continue;
            if (n.x < 0 || n.y < 0 || n.x >= w || n.y >= h || seen[static_cast<std::size_t>(n.y * w + n.x)]) continue;
            if (s.queryPel(n) != colour) continue;
            seen[static_cast<std::size_t>(n.y * w + n.x)] = 1;
            todo.push_back(n);
          }
      }
      if (colour != CLR_BLACK) ++shape.pieces;
      else if (!open) ++shape.holes;
    }
  return shape;
}

TEST_F(SurfaceFontTest, LabelCharactersKeepTheirShapeInEveryLabelFont) {
  // Labels ("I83", "US 29", "Hartwell Tavern") and the read-out are drawn in "Helv" and "Tms Rmn",
  // mostly in their narrowest sizes, 7 or 8 pels high. A size whose strokes run together closes
  // the S into a 9 and the 2 into an 8; one whose strokes fall apart makes a 3 of two pieces
  // that reads as a 2, or parts a w. Every character must keep its holes and be one piece.
  struct Case { char c; int holes; };
  const Case cases[] = {
      {'0', 1}, {'1', 0}, {'2', 0}, {'3', 0}, {'4', 1}, {'5', 0}, {'6', 1}, {'7', 0}, {'8', 2}, {'9', 1},
      {'A', 1}, {'B', 2}, {'C', 0}, {'D', 1}, {'E', 0}, {'F', 0}, {'G', 0}, {'H', 0}, {'I', 0}, {'J', 0},
      {'K', 0}, {'L', 0}, {'M', 0}, {'N', 0}, {'O', 1}, {'P', 1}, {'Q', 1}, {'R', 1}, {'S', 0}, {'T', 0},
      {'U', 0}, {'V', 0}, {'W', 0}, {'X', 0}, {'Y', 0}, {'Z', 0}, {'w', 0}, {'m', 0}};
  int fontsTried = 0;
  for (const FontMetrics& m : publicFonts()) {
    if (m.szFacename != "Helv" && m.szFacename != "Tms Rmn") continue;
    ++fontsTried;
    FontAttrs attrs;
    attrs.szFacename = m.szFacename;
    attrs.lMatch = m.lMatch;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << m.szFacename << " width " << m.lAveCharWidth << " (" << m.szFamilyname
                                      << " " << m.lEmHeight << " px) '" << c.c << "'");
      Surface s(28, 28);
      s.createLogFont("label", 1, attrs);
      s.setCharSet(1);
      s.setColor(CLR_WHITE);
      s.charStringAt({8, 8}, std::string(1, c.c));
      const GlyphShape shape = shapeOf(s);
      EXPECT_EQ(shape.holes, c.holes);
      EXPECT_EQ(shape.pieces, 1);
    }
  }
  EXPECT_EQ(fontsTried, 10);
}

TEST_F(SurfaceFontTest, FontListIsKeptInACacheFileForTheFontsInstalled) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quendrel-fonts-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  const std::filesystem::path cache = dir / "quendrel" / "fonts.txt";
  const auto same = [](const std::vector<FontMetrics>& a, const std::vector<FontMetrics>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const auto fields = [](const FontMetrics& m) {
        return std::tuple(m.szFamilyname, m.szFacename, m.lEmHeight, m.lXHeight, m.lMaxAscender, m.lMaxDescender,
                          m.lLowerCaseAscent, m.lLowerCaseDescent, m.lInternalLeading, m.lExternalLeading,
                          m.lAveCharWidth, m.lMaxCharInc, m.lEmInc, m.lMaxBaselineExt, m.sNominalPointSize,
                          m.fsType, m.lMatch);
      };
      if (fields(a[i]) != fields(b[i])) return false;
    }
    return true;
  };
  const std::vector<FontMetrics> measured = measurePublicFonts();
  ASSERT_EQ(measured.size(), 15u);

  // No cache yet: measured, and written for the next run (folders made as needed).
  EXPECT_TRUE(same(loadPublicFonts(cache), measured));
  ASSERT_TRUE(std::filesystem::exists(cache));
  EXPECT_TRUE(same(loadPublicFonts(cache), measured));

  const auto readLines = [&] {
    std::ifstream in(cache);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  const auto writeLines = [&](const std::vector<std::string>& lines) {
    std::ofstream out(cache, std::ios::trunc);
    for (const auto& line : lines) out << line << '\n';
  };
  const std::vector<std::string> written = readLines();
  ASSERT_EQ(written.size(), measured.size() + 1);

  // A cache that fits is read, not measured again: an entry changed in the file is what comes back.
  {
    std::vector<std::string> lines = written;
    std::istringstream first(lines[1]);
    std::vector<long> fields{std::istream_iterator<long>(first), std::istream_iterator<long>()};
    fields[4] += 7;  // lMaxAscender, after the face and the family
    std::ostringstream edited;
    for (std::size_t i = 0; i < fields.size(); ++i) edited << (i ? " " : "") << fields[i];
    lines[1] = edited.str();
    writeLines(lines);
    const std::vector<FontMetrics> loaded = loadPublicFonts(cache);
    ASSERT_EQ(loaded.size(), measured.size());
    EXPECT_EQ(loaded[0].lMaxAscender, measured[0].lMaxAscender + 7);
    EXPECT_EQ(loaded[0].szFamilyname, measured[0].szFamilyname);
  }
  // Made for other fonts (another key), cut short, or damaged: measured anew and rewritten.
  struct Case { const char* what; std::vector<std::string> lines; };
  std::vector<std::string> otherKey = written, shortLine = written, badFace = written, badFamily = written,
                           keyOnly{written[0]};
  otherKey[0] += "x";
  shortLine[5].resize(shortLine[5].rfind(' '));
  badFace[2][0] = '7';
  badFamily[2][2] = '9';
  const Case cases[] = {{"another key", otherKey},   {"a line cut short", shortLine}, {"no such face", badFace},
                        {"no such family", badFamily}, {"no entries", keyOnly},         {"empty", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeLines(c.lines);
    EXPECT_TRUE(same(loadPublicFonts(cache), measured));
    EXPECT_EQ(readLines(), written);
  }
  std::filesystem::remove_all(dir);
}

TEST_F(SurfaceFontTest, AverageWidthIsTheMeasuredWidthOfTheTextDrawn) {
  Surface s(10, 10);
  std::string printable;
  for (char c = 32; c < 127; ++c) printable += c;
  for (const FontMetrics& m : publicFonts()) {
    SCOPED_TRACE(m.szFacename + " " + std::to_string(m.lAveCharWidth));
    FontAttrs attrs;
    attrs.szFacename = m.szFacename;
    attrs.lMatch = m.lMatch;
    ASSERT_EQ(s.createLogFont("small_01", 1, attrs), FONT_MATCH);
    ASSERT_TRUE(s.setCharSet(1));
    EXPECT_EQ(s.currentFontMetrics().lMatch, m.lMatch);
    const double average = s.textWidth(printable) / 95.0;
    EXPECT_NEAR(average, m.lAveCharWidth, 0.5);
  }
}

TEST_F(SurfaceFontTest, LogicalFontsAreChosenByMatchOrByFaceAndSize) {
  Surface s(10, 10);
  const std::span<const FontMetrics> fonts = publicFonts();
  // The program's own search: the first Courier or Tms font of average width exactly 4.
  const auto route = std::find_if(fonts.begin(), fonts.end(), [](const FontMetrics& m) {
    return (m.szFacename.starts_with("Courier") || m.szFacename.starts_with("Tms")) && m.lAveCharWidth == 4;
  });
  ASSERT_NE(route, fonts.end());
  FontAttrs attrs;
  attrs.szFacename = route->szFacename;
  attrs.lMatch = route->lMatch;
  attrs.lAveCharWidth = route->lAveCharWidth;
  attrs.lMaxBaselineExt = route->lMaxBaselineExt;
  EXPECT_EQ(s.createLogFont("small_01", 1, attrs), FONT_MATCH);
  EXPECT_FALSE(s.setCharSet(2)) << "not created";
  ASSERT_TRUE(s.setCharSet(1));
  EXPECT_EQ(s.currentFontMetrics().lMatch, route->lMatch);

  struct Case {
    const char* face;
    std::int32_t match, width;
    int result;
    const char* expectedFace;
    std::int32_t expectedWidth;
  };
  const Case cases[] = {
      {"Helv", 0, 5, FONT_MATCH, "Helv", 5},
      {"courier", 0, 7, FONT_MATCH, "Courier", 7},
      {"Tms Rmn", 0, 0, FONT_MATCH, "Tms Rmn", 8},  // no size asked: the largest
      {"Helv", route->lMatch, 4, FONT_MATCH, "Helv", 4},  // a match number of another face is not taken
      {"Nowhere", 0, 4, FONT_DEFAULT, "Helv", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    FontAttrs a;
    a.szFacename = c.face;
    a.lMatch = c.match;
    a.lAveCharWidth = c.width;
    EXPECT_EQ(s.createLogFont("", 3, a), c.result);
    ASSERT_TRUE(s.setCharSet(3));
    EXPECT_EQ(s.currentFontMetrics().szFacename, c.expectedFace);
    EXPECT_EQ(s.currentFontMetrics().lAveCharWidth, c.expectedWidth);
  }
  EXPECT_EQ(s.createLogFont("", 0, attrs), GPI_ERROR);
  EXPECT_EQ(s.createLogFont("", 255, attrs), GPI_ERROR);
  EXPECT_TRUE(s.setCharSet(LCID_DEFAULT));
  EXPECT_EQ(s.currentFontMetrics().szFacename, "Helv");
}

TEST_F(SurfaceFontTest, TextDrawnOnTwoThreadsAtOnceMatchesTextDrawnOnOne) {
  // The map drawing thread writes labels while the window thread writes the read-out.
  auto label = [](Surface& s, int face) {
    FontAttrs attrs;
    attrs.szFacename = face == 0 ? "Helv" : "Courier";
    attrs.lAveCharWidth = 4;
    s.createLogFont("small_01", 1, attrs);
    s.setCharSet(1);
    s.setColor(CLR_DARKRED);
    s.setBackMix(BM_LEAVEALONE);
    s.charStringAt({3, 8}, "Gettysburg 39.938");
  };
  Surface reference0(120, 20), reference1(120, 20);
  label(reference0, 0);
  label(reference1, 1);
  std::atomic<int> mismatches{0};
  auto worker = [&](int face) {
    for (int i = 0; i < 40; ++i) {
      Surface s(120, 20);
      label(s, face);
      if (s.image() != (face == 0 ? reference0 : reference1).image()) ++mismatches;
    }
  };
  std::thread a(worker, 0), b(worker, 1);
  a.join();
  b.join();
  EXPECT_EQ(mismatches, 0);
  EXPECT_NE(reference0.image(), reference1.image());
}

struct InkBox {
  int left = 1 << 30, right = -1, bottom = 1 << 30, top = -1;
};

InkBox inkOf(const Surface& s, int color) {
  InkBox box;
  for (int y = 0; y < s.height(); ++y) {
    for (int x = 0; x < s.width(); ++x) {
      if (s.queryPel({x, y}) != color) continue;
      box.left = std::min(box.left, x), box.right = std::max(box.right, x);
      box.bottom = std::min(box.bottom, y), box.top = std::max(box.top, y);
    }
  }
  return box;
}

TEST_F(SurfaceFontTest, TextStandsOnItsBaselineInExactColours) {
  for (const FontMetrics& m : publicFonts()) {
    SCOPED_TRACE(m.szFacename + " " + std::to_string(m.lAveCharWidth));
    Surface s(60, 40);
    FontAttrs attrs;
    attrs.szFacename = m.szFacename;
    attrs.lMatch = m.lMatch;
    s.createLogFont("small_01", 1, attrs);
    s.setCharSet(1);
    s.setColor(CLR_WHITE);
    s.charStringAt({10, 15}, "HE");
    const InkBox capitals = inkOf(s, CLR_WHITE);
    EXPECT_EQ(capitals.bottom, 15) << "the lowest row of a capital is the baseline";
    EXPECT_LE(capitals.top, 15 + m.lMaxAscender - 1);
    EXPECT_GE(capitals.top, 15 + m.lMaxAscender / 2);
    EXPECT_GE(capitals.left, 10);
    EXPECT_LE(capitals.left, 11);
    EXPECT_EQ(s.currentPosition(), (Point{10 + s.textWidth("HE"), 15}));
    // Every pel is either the text colour or untouched: nothing antialiased.
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x) EXPECT_TRUE(s.queryPel({x, y}) == CLR_WHITE || s.queryPel({x, y}) == CLR_BLACK);
    // A descender goes below the baseline, within the font's descent.
    Surface g(60, 40);
    g.createLogFont("small_01", 1, attrs);
    g.setCharSet(1);
    g.setColor(CLR_RED);
    g.charStringAt({10, 15}, "gp");
    const InkBox descenders = inkOf(g, CLR_RED);
    EXPECT_LT(descenders.bottom, 15);
    EXPECT_GE(descenders.bottom, 15 - m.lMaxDescender);
  }
}

TEST_F(SurfaceFontTest, BackMixOverpaintFillsTheTextBoxWithTheBackColour) {
  Surface s(80, 30);
  clearTo(s, CLR_PALEGRAY);
  s.setColor(CLR_BLACK);
  s.setBackColor(CLR_YELLOW);
  s.setBackMix(BM_OVERPAINT);
  s.charStringAt({5, 10}, "Ab");
  const FontMetrics m = s.currentFontMetrics();
  const int width = s.textWidth("Ab");
  ASSERT_GT(width, 4);
  const InkBox box = inkOf(s, CLR_YELLOW);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.right, 5 + width - 1);
  EXPECT_EQ(box.bottom, 10 - m.lMaxDescender);
  EXPECT_EQ(box.top, 10 + m.lMaxAscender - 1);
  EXPECT_EQ(inkOf(s, CLR_BLACK).bottom, 10) << "the text stands on the box";
  EXPECT_EQ(s.queryPel({4, 10}), CLR_PALEGRAY);
  EXPECT_EQ(s.queryPel({5 + width, 10}), CLR_PALEGRAY);

  // Leave-alone draws the text only.
  Surface t(80, 30);
  clearTo(t, CLR_PALEGRAY);
  t.setColor(CLR_BLACK);
  t.setBackColor(CLR_YELLOW);
  t.setBackMix(BM_LEAVEALONE);
  t.charStringAt({5, 10}, "Ab");
  EXPECT_EQ(inkOf(t, CLR_YELLOW).right, -1);
  EXPECT_EQ(inkOf(t, CLR_BLACK).bottom, 10);
}

// ---- Device scale ------------------------------------------------------------------------------

// Colour index of a device pel of the bitmap (device x, device y upward).
int deviceColor(const Surface& s, int x, int y) {
  const QImage& image = s.image();
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return -1;
  return colorIndexOf(image.pixel(x, image.height() - 1 - y) & 0xFFFFFF);
}

// The device pels of a colour, as a set of (x, y).
std::set<std::pair<int, int>> devicePels(const Surface& s, int color) {
  std::set<std::pair<int, int>> pels;
  for (int y = 0; y < s.image().height(); ++y)
    for (int x = 0; x < s.image().width(); ++x)
      if (deviceColor(s, x, y) == color) pels.insert({x, y});
  return pels;
}

TEST(SurfaceScaleTest, ScaledSurfaceKeepsItsOwnSizeOverABitmapOfDevicePels) {
  Surface s(16, 12, 2);
  EXPECT_EQ(s.width(), 16);
  EXPECT_EQ(s.height(), 12);
  EXPECT_EQ(s.scale(), 2);
  EXPECT_EQ(s.image().size(), QSize(32, 24));
  EXPECT_EQ(s.image().devicePixelRatio(), 2.0);
  EXPECT_EQ(s.queryPel({15, 11}), CLR_BLACK);
  EXPECT_EQ(s.queryPel({16, 0}), -1);
  EXPECT_EQ(s.queryPel({0, 12}), -1);
  EXPECT_EQ(Surface(16, 12).scale(), 1);
  const auto filled = filledSurface(10, 6, CLR_PALEGRAY, 3);
  EXPECT_EQ(filled->image().size(), QSize(30, 18));
  EXPECT_EQ(devicePels(*filled, CLR_PALEGRAY).size(), 30u * 18u) << "the clearing fill covers every device pel";
}

// Lines at scale 2 are the same lines at twice the resolution: a band two device pels across that
// steps by one device pel, from the block of one end pel to the block of the other, not the
// scale-1 pels doubled into 2x2 blocks.
TEST(SurfaceScaleTest, LinesAtScaleTwoAreBandsOfDevicePelsSteppingByOne) {
  struct Case {
    Point from, to;
    bool thick;
  };
  const Case cases[] = {
      {{3, 5}, {20, 5}, false},   {{20, 5}, {3, 5}, false},   {{6, 2}, {6, 17}, false},  {{3, 3}, {18, 18}, false},
      {{3, 4}, {21, 9}, false},   {{21, 9}, {3, 4}, false},   {{4, 2}, {9, 19}, false},  {{20, 3}, {2, 14}, false},
      {{9, 18}, {12, 2}, false},  {{3, 5}, {20, 5}, true},    {{3, 4}, {21, 11}, true},  {{5, 3}, {8, 18}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y
                                    << (c.thick ? " thick" : ""));
    Surface one(24, 22), two(24, 22, 2);
    for (Surface* s : {&one, &two}) {
      s->setColor(CLR_RED);
      s->setLineWidth(c.thick ? LINEWIDTH_THICK : LINEWIDTH_NORMAL);
      s->move(c.from);
      s->line(c.to);
      EXPECT_EQ(s->currentPosition(), c.to);
    }
    const int band = c.thick ? 4 : 2;
    const bool xMajor = std::abs(c.to.x - c.from.x) >= std::abs(c.to.y - c.from.y);
    const int majorLow = 2 * (xMajor ? std::min(c.from.x, c.to.x) : std::min(c.from.y, c.to.y));
    const int majorHigh = 2 * (xMajor ? std::max(c.from.x, c.to.x) : std::max(c.from.y, c.to.y)) + 1;
    // Each device column (row, for a steep line) from the first end pel's block to the last one's
    // holds one run of band pels; the runs step by at most one device pel.
    const auto pels = devicePels(two, CLR_RED);
    std::map<int, std::vector<int>> byMajor;
    for (const auto& [x, y] : pels) byMajor[xMajor ? x : y].push_back(xMajor ? y : x);
    ASSERT_EQ(byMajor.begin()->first, majorLow);
    ASSERT_EQ(byMajor.rbegin()->first, majorHigh);
    ASSERT_EQ(static_cast<int>(byMajor.size()), majorHigh - majorLow + 1);
    int previous = 0;
    bool oddStart = false;
    for (auto& [major, minors] : byMajor) {
      std::sort(minors.begin(), minors.end());
      ASSERT_EQ(static_cast<int>(minors.size()), band) << "at " << major;
      EXPECT_EQ(minors.back() - minors.front(), band - 1) << "one run at " << major;
      if (major != majorLow) {
        EXPECT_LE(std::abs(minors.front() - previous), 1) << "at " << major;
      }
      previous = minors.front();
      oddStart = oddStart || minors.front() % 2 != 0;
      // The band stays within a device pel of the scale-1 line's pel there.
      const std::pair<int, int> pelOne = xMajor ? std::pair{major / 2, -1} : std::pair{-1, major / 2};
      int oneMinor = -1;
      for (int m = 0; m < 24; ++m) {
        const int color = xMajor ? one.queryPel({pelOne.first, m}) : one.queryPel({m, pelOne.second});
        if (color == CLR_RED) {
          oneMinor = m;
          break;
        }
      }
      ASSERT_GE(oneMinor, 0);
      EXPECT_LE(std::abs(minors.front() - 2 * oneMinor), 1) << "at " << major;
    }
    const bool slanted = c.from.x != c.to.x && c.from.y != c.to.y &&
                         std::abs(c.to.x - c.from.x) != std::abs(c.to.y - c.from.y);
    if (slanted) {
      EXPECT_TRUE(oddStart) << "a slanted line steps by single device pels, not by blocks";
    }
  }
}

TEST(SurfaceScaleTest, DashPatternAndPolylineStepInTheSurfacesOwnPels) {
  Surface one(30, 4), two(30, 4, 2);
  for (Surface* s : {&one, &two}) {
    s->setColor(CLR_YELLOW);
    s->setLineType(LINETYPE_SHORTDASH);
    s->move({1, 1});
    const std::array<Point, 2> points{{{12, 1}, {28, 1}}};
    s->polyLine(points);
  }
  // Each pel of the dashed line at scale 1 is a 2x2 block at scale 2, and nothing else is drawn.
  for (int x = 0; x < 30; ++x) {
    for (int y = 0; y < 4; ++y) {
      const int expected = one.queryPel({x, y});
      for (int k = 0; k < 4; ++k) EXPECT_EQ(deviceColor(two, 2 * x + k % 2, 2 * y + k / 2), expected) << x << "," << y;
    }
  }
}

TEST(SurfaceScaleTest, FarEndsAtScaleTwoAreClippedLikeNearOnes) {
  Surface near(40, 30, 2), far(40, 30, 2);
  for (Surface* s : {&near, &far}) s->setColor(CLR_GREEN);
  near.move({0, 10});
  near.line({39, 10});
  far.move({-2'000'000'000, 10});
  far.line({2'000'000'000, 10});
  for (int x = 0; x < 80; ++x) {
    EXPECT_EQ(deviceColor(far, x, 20), CLR_GREEN) << x;
    EXPECT_EQ(deviceColor(far, x, 21), CLR_GREEN) << x;
    EXPECT_EQ(deviceColor(far, x, 22), CLR_BLACK) << x;
  }
  EXPECT_EQ(devicePels(near, CLR_GREEN), devicePels(far, CLR_GREEN));
}

// Markers and circles at scale 2 cover the doubled extent of their scale-1 pels, with about four
// times the device pels (twice the length, twice the width).
TEST(SurfaceScaleTest, MarkersAndArcsAreDrawnTwiceAsLarge) {
  struct Case {
    const char* name;
    std::function<void(Surface&)> draw;
    bool exact;  // solid and upright shapes: each scale-1 pel is exactly its block
  };
  const Case cases[] = {
      {"cross", [](Surface& s) { s.setMarker(MARKER_CROSS), s.marker({10, 10}); }, false},
      {"plus", [](Surface& s) { s.setMarker(MARKER_PLUS), s.marker({10, 10}); }, true},
      {"diamond", [](Surface& s) { s.setMarker(MARKER_DIAMOND), s.marker({10, 10}); }, false},
      {"square", [](Surface& s) { s.setMarker(MARKER_SQUARE), s.marker({10, 10}); }, true},
      {"six-point star", [](Surface& s) { s.setMarker(MARKER_SIXPOINTSTAR), s.marker({10, 10}); }, false},
      {"eight-point star", [](Surface& s) { s.setMarker(MARKER_EIGHTPOINTSTAR), s.marker({10, 10}); }, false},
      {"solid diamond", [](Surface& s) { s.setMarker(MARKER_SOLIDDIAMOND), s.marker({10, 10}); }, true},
      {"solid square", [](Surface& s) { s.setMarker(MARKER_SOLIDSQUARE), s.marker({10, 10}); }, true},
      {"dot", [](Surface& s) { s.setMarker(MARKER_DOT), s.marker({10, 10}); }, true},
      {"small circle", [](Surface& s) { s.setMarker(MARKER_SMALLCIRCLE), s.marker({10, 10}); }, false},
      {"circle", [](Surface& s) { s.move({10, 10}), s.fullArc(DRO_OUTLINE, 7 * 65536); }, false},
      {"thick circle", [](Surface& s) { s.setLineWidth(LINEWIDTH_THICK), s.move({10, 10}), s.fullArc(DRO_OUTLINE, 7 * 65536); }, false},
      {"disc", [](Surface& s) { s.move({10, 10}), s.fullArc(DRO_FILL, 6 * 65536); }, false},
      {"ellipse", [](Surface& s) { s.setArcParams(3, 1, 0, 0), s.move({10, 10}), s.fullArc(DRO_OUTLINE, 3 * 65536); }, false},
      {"filled ellipse", [](Surface& s) { s.setArcParams(3, 1, 0, 0), s.move({10, 10}), s.fullArc(DRO_FILL, 3 * 65536); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface one(21, 21), two(21, 21, 2);
    for (Surface* s : {&one, &two}) {
      s->setColor(CLR_CYAN);
      c.draw(*s);
    }
    const auto onePels = devicePels(one, CLR_CYAN), twoPels = devicePels(two, CLR_CYAN);
    ASSERT_FALSE(onePels.empty());
    std::set<std::pair<int, int>> doubled;
    for (const auto& [x, y] : onePels)
      for (int k = 0; k < 4; ++k) doubled.insert({2 * x + k % 2, 2 * y + k / 2});
    if (c.exact) {
      EXPECT_EQ(twoPels, doubled);
      continue;
    }
    auto box = [](const std::set<std::pair<int, int>>& pels) {
      InkBox b;
      for (const auto& [x, y] : pels) {
        b.left = std::min(b.left, x), b.right = std::max(b.right, x);
        b.bottom = std::min(b.bottom, y), b.top = std::max(b.top, y);
      }
      return b;
    };
    const InkBox expected = box(doubled), got = box(twoPels);
    EXPECT_NEAR(got.left, expected.left, 1);
    EXPECT_NEAR(got.right, expected.right, 1);
    EXPECT_NEAR(got.bottom, expected.bottom, 1);
    EXPECT_NEAR(got.top, expected.top, 1);
    const double ratio = static_cast<double>(twoPels.size()) / static_cast<double>(onePels.size());
    EXPECT_GT(ratio, 3.0);
    EXPECT_LT(ratio, 5.0);
    EXPECT_NE(twoPels, doubled) << "drawn at the device's resolution, not doubled";
  }
}

// Fills at scale 2 start at the device pel queryPel reads, fill device pels, and stay inside
// closed outlines of every slant (a leak through a diagonal step would reach the corners).
TEST(SurfaceScaleTest, FillsAtScaleTwoStayInsideTheirOutlines) {
  const std::vector<std::vector<Point>> outlines = {
      {{4, 4}, {36, 7}, {20, 33}, {4, 4}},
      {{20, 2}, {37, 20}, {20, 37}, {2, 20}, {20, 2}},
      {{3, 10}, {35, 3}, {30, 36}, {12, 30}, {25, 18}, {3, 10}},
      {{5, 5}, {35, 5}, {35, 35}, {5, 35}, {5, 5}},
  };
  for (std::size_t i = 0; i < outlines.size(); ++i) {
    SCOPED_TRACE(i);
    Surface one(40, 40), two(40, 40, 2);
    const Point seed = i == 2 ? Point{20, 10} : Point{20, 15};
    for (Surface* s : {&one, &two}) {
      s->setColor(CLR_BLUE);
      s->move(outlines[i].front());
      s->polyLine(std::span<const Point>(outlines[i]).subspan(1));
      s->setColor(CLR_YELLOW);
      s->move(seed);
      EXPECT_TRUE(s->floodFill(FF_BOUNDARY, CLR_BLUE));
    }
    // Nothing outside: the corners and the edges stay black.
    for (const Point corner : {Point{0, 0}, Point{79, 0}, Point{0, 79}, Point{79, 79}})
      EXPECT_EQ(deviceColor(two, corner.x, corner.y), CLR_BLACK);
    // Inside, the pels filled at scale 1 away from the outline are filled blocks at scale 2.
    int inner = 0;
    for (int y = 1; y < 39; ++y) {
      for (int x = 1; x < 39; ++x) {
        bool away = true;
        for (int d = 0; d < 9; ++d) away = away && one.queryPel({x - 1 + d % 3, y - 1 + d / 3}) == CLR_YELLOW;
        if (!away) continue;
        ++inner;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(deviceColor(two, 2 * x + k % 2, 2 * y + k / 2), CLR_YELLOW) << x << "," << y;
      }
    }
    EXPECT_GT(inner, 50);
    // And nothing filled at scale 2 lies on a pel black at scale 1 beyond the outline's reach.
    for (const auto& [x, y] : devicePels(two, CLR_YELLOW)) {
      bool nearInside = false;
      for (int d = 0; d < 9; ++d) nearInside = nearInside || one.queryPel({x / 2 - 1 + d % 3, y / 2 - 1 + d / 3}) != CLR_BLACK;
      EXPECT_TRUE(nearInside) << x << "," << y;
    }
  }
  // A surface fill takes the device pels equal to the start's device pel.
  Surface s(10, 10, 2);
  s.setColor(CLR_RED);
  s.move({0, 4});
  s.line({9, 4});
  s.setColor(CLR_GREEN);
  s.move({3, 1});
  EXPECT_TRUE(s.floodFill(FF_SURFACE, 0));
  EXPECT_EQ(devicePels(s, CLR_GREEN).size(), 20u * 8u);
  s.move({10, 3});
  EXPECT_FALSE(s.floodFill(FF_SURFACE, 0)) << "a start outside the surface's own pels";
}

// queryPel reads the lower-left device pel of a pel's block, the pel a fill starts from; a line
// of either width is seen by the queries of the 3x3 pels around any pel it passes, which is what
// a fill seed next to drawn water looks for.
TEST(SurfaceScaleTest, QueriesReadTheLowerLeftDevicePelAndSeeEveryLineNearby) {
  Surface s(8, 8, 2);
  QImage& image = s.image();
  image.setPixel(6, image.height() - 1 - 4, 0xFF0000FFu);  // device (6, 4): lower-left of pel (3, 2)
  image.setPixel(9, image.height() - 1 - 5, 0xFFFF0000u);  // device (9, 5): upper-right of pel (4, 2)
  EXPECT_EQ(s.queryPel({3, 2}), CLR_BLUE);
  EXPECT_EQ(s.queryPel({4, 2}), CLR_BLACK);

  std::mt19937 random(77);
  std::uniform_int_distribution<int> coordinate(0, 39);
  for (int n = 0; n < 200; ++n) {
    const Point a{coordinate(random), coordinate(random)}, b{coordinate(random), coordinate(random)};
    Surface one(40, 40), two(40, 40, 2);
    for (Surface* t : {&one, &two}) {
      t->setColor(CLR_BLUE);
      t->setLineWidth(n % 2 ? LINEWIDTH_THICK : LINEWIDTH_NORMAL);
      t->move(a);
      t->line(b);
    }
    for (int y = 1; y < 39; ++y) {
      for (int x = 1; x < 39; ++x) {
        if (one.queryPel({x, y}) != CLR_BLUE) continue;
        bool seen = false;
        for (int d = 0; d < 9; ++d) seen = seen || two.queryPel({x - 1 + d % 3, y - 1 + d / 3}) == CLR_BLUE;
        EXPECT_TRUE(seen) << a.x << "," << a.y << " to " << b.x << "," << b.y << " at " << x << "," << y;
      }
    }
  }
}

TEST(SurfaceScaleTest, BlockCopiesKeepDevicePelsBetweenEqualScalesAndStretchBetweenOthers) {
  Surface source(12, 10, 2);
  source.setColor(CLR_RED);
  source.move({1, 1});
  source.line({10, 6});
  source.setColor(CLR_GREEN);
  source.setMarker(MARKER_SMALLCIRCLE);
  source.marker({6, 6});

  // Same scale, three points: the device pels move by twice the offset, one to one.
  Surface same(12, 10, 2);
  const std::array<Point, 3> copy{{{2, 1}, {12, 10}, {0, 0}}};
  ASSERT_TRUE(same.bitBlt(source, copy));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 24; ++x)
      EXPECT_EQ(deviceColor(same, x, y), x >= 4 && y >= 2 ? deviceColor(source, x - 4, y - 2) : CLR_BLACK) << x << "," << y;

  // Same scale, four points of equal size: as three.
  Surface sameFour(12, 10, 2);
  const std::array<Point, 4> four{{{2, 1}, {12, 10}, {0, 0}, {10, 9}}};
  ASSERT_TRUE(sameFour.bitBlt(source, four));
  EXPECT_EQ(sameFour.image(), same.image());

  // Scale 1 to scale 2: every pel becomes its 2x2 block.
  Surface plain(12, 10);
  plain.setColor(CLR_RED);
  plain.move({1, 1});
  plain.line({10, 6});
  Surface up(12, 10, 2);
  ASSERT_TRUE(up.bitBlt(plain, std::array<Point, 3>{{{0, 0}, {12, 10}, {0, 0}}}));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 24; ++x) EXPECT_EQ(deviceColor(up, x, y), plain.queryPel({x / 2, y / 2})) << x << "," << y;

  // Scale 2 to scale 1: one device pel of each block.
  Surface down(12, 10);
  ASSERT_TRUE(down.bitBlt(source, std::array<Point, 3>{{{0, 0}, {12, 10}, {0, 0}}}));
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 12; ++x) {
      const int got = down.queryPel({x, y});
      bool inBlock = false;
      for (int k = 0; k < 4; ++k) inBlock = inBlock || deviceColor(source, 2 * x + k % 2, 2 * y + k / 2) == got;
      EXPECT_TRUE(inBlock) << x << "," << y;
    }
  }

  // A scale-2 stretch to twice the size in both directions: each device pel becomes a 2x2 block.
  Surface big(24, 20, 2);
  ASSERT_TRUE(big.bitBlt(source, std::array<Point, 4>{{{0, 0}, {24, 20}, {0, 0}, {12, 10}}}));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 48; ++x) EXPECT_EQ(deviceColor(big, x, y), deviceColor(source, x / 2, y / 2)) << x << "," << y;

  // Within one scaled surface, a move that overlaps itself.
  Surface moved(12, 10, 2);
  ASSERT_TRUE(moved.bitBlt(source, std::array<Point, 3>{{{0, 0}, {12, 10}, {0, 0}}}));
  ASSERT_TRUE(moved.bitBlt(moved, std::array<Point, 3>{{{1, 1}, {12, 10}, {0, 0}}}));
  for (int y = 2; y < 20; ++y)
    for (int x = 2; x < 24; ++x) EXPECT_EQ(deviceColor(moved, x, y), deviceColor(source, x - 2, y - 2)) << x << "," << y;
}

TEST(SurfaceScaleTest, StrokedPathsAndPictureRowsAreScaled) {
  Surface one(30, 20), two(30, 20, 2);
  for (Surface* s : {&one, &two}) {
    s->setColor(CLR_DARKGRAY);
    s->setLineWidthGeom(5);
    s->setLineEnd(LINEEND_FLAT);
    s->beginPath();
    s->move({5, 10});
    s->line({25, 10});
    s->endPath();
    s->strokePath();
  }
  // Five pels across at scale 1 (rows 8 to 12), ten device pels at scale 2 (rows 16 to 25); the
  // flat ends at the centres of the end pels' blocks.
  for (int y = 0; y < 20; ++y) EXPECT_EQ(one.queryPel({15, y}), y >= 8 && y <= 12 ? CLR_DARKGRAY : CLR_BLACK) << y;
  for (int y = 0; y < 40; ++y) EXPECT_EQ(deviceColor(two, 30, y), y >= 16 && y <= 25 ? CLR_DARKGRAY : CLR_BLACK) << y;
  EXPECT_EQ(deviceColor(two, 10, 20), CLR_BLACK);
  EXPECT_EQ(deviceColor(two, 11, 20), CLR_DARKGRAY);
  EXPECT_EQ(deviceColor(two, 50, 20), CLR_DARKGRAY);
  EXPECT_EQ(deviceColor(two, 51, 20), CLR_BLACK);

  Surface picture(3, 2, 2);
  const std::array<std::uint32_t, 3> row{0xFF0000, 0x00FF00, 0x0000FF};
  picture.setRow(1, row);
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(deviceColor(picture, x, 2), colorIndexOf(row[x / 2]));
    EXPECT_EQ(deviceColor(picture, x, 3), colorIndexOf(row[x / 2]));
    EXPECT_EQ(deviceColor(picture, x, 1), CLR_BLACK);
  }
}

// Text at scale 2 is the font rasterised at twice its pixel size: it stands on the same baseline
// and covers about four times the device pels; its widths stay in the surface's pels.
TEST_F(SurfaceFontTest, TextAtScaleTwoIsDrawnAtTwiceThePixelSize) {
  Surface one(80, 30), two(80, 30, 2);
  for (Surface* s : {&one, &two}) {
    s->setColor(CLR_WHITE);
    s->charStringAt({5, 10}, "HAMBURG");
  }
  EXPECT_EQ(two.textWidth("HAMBURG"), one.textWidth("HAMBURG"));
  EXPECT_EQ(two.currentPosition(), one.currentPosition());
  const auto onePels = devicePels(one, CLR_WHITE), twoPels = devicePels(two, CLR_WHITE);
  ASSERT_GT(onePels.size(), 20u);
  const double ratio = static_cast<double>(twoPels.size()) / static_cast<double>(onePels.size());
  EXPECT_GT(ratio, 3.0);
  EXPECT_LT(ratio, 5.0);
  int lowest = 1 << 30, highest = -1, left = 1 << 30;
  for (const auto& [x, y] : twoPels) lowest = std::min(lowest, y), highest = std::max(highest, y), left = std::min(left, x);
  EXPECT_EQ(lowest, 20) << "the capital stands on the baseline's device rows";
  EXPECT_GE(left, 10);
  EXPECT_LE(left, 13);
  const InkBox box = inkOf(one, CLR_WHITE);
  EXPECT_NEAR(highest, 2 * box.top + 1, 2);
  // Only the text colour and the untouched black: nothing antialiased.
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 160; ++x) EXPECT_TRUE(deviceColor(two, x, y) == CLR_WHITE || deviceColor(two, x, y) == CLR_BLACK);

  // The back box is the text box, in device pels.
  Surface boxed(80, 30, 2);
  boxed.setBackColor(CLR_YELLOW);
  boxed.setBackMix(BM_OVERPAINT);
  boxed.charStringAt({5, 10}, "Ab");
  const FontMetrics m = boxed.currentFontMetrics();
  const auto yellow = devicePels(boxed, CLR_YELLOW);
  ASSERT_FALSE(yellow.empty());
  EXPECT_EQ(yellow.begin()->first, 10);
  EXPECT_EQ(yellow.rbegin()->first, 2 * (5 + boxed.textWidth("Ab")) - 1);
  EXPECT_TRUE(yellow.count({10, 2 * (10 - m.lMaxDescender)}));
  EXPECT_FALSE(yellow.count({10, 2 * (10 - m.lMaxDescender) - 1}));
}

}  // namespace
