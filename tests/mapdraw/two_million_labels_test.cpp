/*
 * Tests the two-million-scale label pass, which chooses fonts by face prefix and width and then
 * draws town markers, town names and route numbers onto a map surface. The fixture writes town
 * files to a temporary drive and adds town and route anchors to the workspace's pass. It then
 * draws through runDrawingStep and reads pels back to check colours and text. Each test's font
 * list is set by hand, so missing fonts can be simulated, and the message log collects what the
 * pass tells the user.
 */
#include "mapdraw/two_million_labels.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/message_box.h"
#include "tests/mapdraw/two_million_fixture.h"

namespace {

using namespace test_support;
using mapdraw::DrawingEnd;
using mapdraw::LabelFontRule;
using platform::CLR_BLACK;
using platform::CLR_DARKRED;
using platform::CLR_PALEGRAY;

// Only the face and the average width are set, which is all the font rules below compare.
platform::FontMetrics font(const char* face, int width) {
  platform::FontMetrics f;
  f.szFacename = face;
  f.lAveCharWidth = width;
  return f;
}

// The public font with this face prefix and width, to hand the labels a list of our choosing.
platform::FontMetrics publicFont(std::string_view prefix, int width) {
  for (const platform::FontMetrics& f : platform::publicFonts()) {
    if (f.szFacename.starts_with(prefix) && f.lAveCharWidth == width) return f;
  }
  // ADD_FAILURE is non-fatal, so the test goes on with an empty metrics value that matches no
  // rule.
  ADD_FAILURE() << "no public font " << prefix << " of width " << width;
  return {};
}

TEST(LabelFontSearch, FaceAndWidthRules) {
  struct Case {
    const char* name;
    std::vector<platform::FontMetrics> fonts;
    LabelFontRule rule;
    // The index findLabelFont should return, or -1 when no font fits the rule.
    int chosen;
  };
  // Worked case: for towns, Courier 4 has the wrong face and Helv 5 the wrong width, so Helv 4 at
  // index 2 is chosen; towns take Helv 4 or Tms 3, routes only Courier 4.
  const Case cases[] = {
      {"towns take Helv of width 4", {font("Courier", 4), font("Helv", 5), font("Helv", 4)}, LabelFontRule::Towns, 2},
      {"towns take Tms of width 3", {font("Helv", 5), font("Tms Rmn", 3)}, LabelFontRule::Towns, 1},
      {"towns refuse width 5", {font("Helv", 5), font("Tms Rmn", 5)}, LabelFontRule::Towns, -1},
      {"towns refuse Courier", {font("Courier", 4)}, LabelFontRule::Towns, -1},
      {"routes refuse Courier of width 5 and Tms of width 3",
       {font("Courier", 5), font("Tms Rmn", 3), font("Helv", 4)},
       LabelFontRule::Routes,
       -1},
      {"routes take Courier of width 4", {font("Tms Rmn", 3), font("Courier", 4)}, LabelFontRule::Routes, 1},
      {"the prefix is compared over its own length", {font("Hel", 4), font("Tm", 4)}, LabelFontRule::Towns, -1},
      {"the first match wins", {font("Tms Rmn", 4), font("Courier", 4)}, LabelFontRule::Routes, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mapdraw::findLabelFont(c.fonts, c.rule), c.chosen);
  }
}

TEST(LabelFontSearch, OnlyTheFirst99FontsAreExamined) {
  // 150 fonts of a face that fits neither rule, so only the planted entries can match.
  std::vector<platform::FontMetrics> fonts(150, font("System", 8));
  fonts[120] = font("Helv", 4);
  // Index 120 lies past the first 99 entries, so the search finds nothing; index 98 is the 99th
  // entry and is found.
  EXPECT_EQ(mapdraw::findLabelFont(fonts, LabelFontRule::Towns), -1);
  fonts[98] = font("Helv", 4);
  EXPECT_EQ(mapdraw::findLabelFont(fonts, LabelFontRule::Towns), 98);
}

TEST(LabelFontSearch, ThePublicFontsServeBothRules) {
  ensureGui();
  auto surface = mapSurface();
  EXPECT_TRUE(mapdraw::chooseLabelFont(*surface, LabelFontRule::Towns, {}));
  // Towns accept width 3 or 4, so only an upper bound is checked; routes accept width 4 alone.
  EXPECT_LE(surface->currentFontMetrics().lAveCharWidth, 4);
  EXPECT_TRUE(mapdraw::chooseLabelFont(*surface, LabelFontRule::Routes, {}));
  EXPECT_EQ(surface->currentFontMetrics().lAveCharWidth, 4);
}

class TwoMillionLabels : public ::testing::Test {
 protected:
  // Also called by a test for each of its cases: new parts for each.
  void SetUp() override {
    ensureGui();
    platform::clearMessageLog();
    // A new rig each time, so a loop's earlier case leaves no workspace or drawing state behind.
    rig = std::make_unique<DrawingRig>();
    // Helv 4 serves the town rule and Courier 4 the route rule.
    fonts = {publicFont("Helv", 4), publicFont("Courier", 4)};
    mapdraw::TwoMillionPass& pass = workspace().twoMillion;
    // The pass is reset to empty anchors, with only area 0 (the first area code) in view.
    pass = mapdraw::TwoMillionPass{};
    pass.visible[0] = true;
  }

  void town(int number, const char* name, int population, int x, int y, int area = 0) {
    // The town record goes into the town file of its area code, and the anchor tells the label
    // pass where to put it.
    data.towns(std::string(mapdraw::twoMillionAreaCodes[area])).town(number, name, population);
    workspace().twoMillion.townAnchors.add({area, x, y, number});
  }

  DrawingEnd label(int index) {
    // Files are written before each drawing so that anything the test added since is on the drive
    // when the pass opens it.
    data.writeTo(drives);
    mapdraw::MapDrawContext context = pelView(rig->service, *surface, index);
    // Overrides the context's fonts, so a test decides which fonts exist.
    context.fonts = fonts;
    return mapdraw::runDrawingStep([&] { mapdraw::drawTwoMillionLabels(context); });
  }

  int at(int x, int y) const { return surface->queryPel({x, y}); }
  // Black pels of text in the box from (x0, y0) to (x1, y1).
  int blackIn(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y <= y1; ++y) {
      // The comparison adds 1 for each black pel and 0 otherwise.
      for (int x = x0; x <= x1; ++x) n += at(x, y) == CLR_BLACK;
    }
    return n;
  }

  mapdraw::DrawingWorkspace& workspace() { return test_support::workspace(rig->service); }

  std::unique_ptr<DrawingRig> rig;
  TempDrives drives{'C'};
  TwoMillionData data;
  std::vector<platform::FontMetrics> fonts;
  std::shared_ptr<platform::Surface> surface = mapSurface();
};

TEST_F(TwoMillionLabels, PopulationThresholdsByIndex) {
  struct Town {
    int population;
    bool shown[3];
  };
  const Town towns[] = {
      {150001, {true, true, true}}, {150000, {false, true, true}}, {10001, {false, true, true}},
      {10000, {false, false, true}}, {0, {false, false, true}},     {-20000, {false, false, false}},
  };
  for (int index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    // SetUp does not reset the surface or the town data, so both are cleared by hand for each
    // index.
    SetUp();
    surface = mapSurface();
    data = {};
    // Towns sit 50 pels apart at x 100, from y 100 down to y 350, one for each population.
    for (int i = 0; i < 6; ++i) town(i + 1, "Town", towns[i].population, 100, 100 + 50 * i);
    ASSERT_EQ(label(index), DrawingEnd::Returned);
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(towns[i].population);
      // Worked thresholds: 150001 shows at every index and 150000 not at index 0; 10000 shows only
      // at index 2; -20000 never shows.
      EXPECT_EQ(at(100, 100 + 50 * i) == CLR_DARKRED, towns[i].shown[index]);
      // The name's box starts 5 pels right of the anchor, clear of the marker's centre pel.
      EXPECT_EQ(blackIn(105, 95 + 50 * i, 200, 110 + 50 * i) > 0, towns[i].shown[index]);
    }
  }
}

TEST_F(TwoMillionLabels, TownMarkerAndNameTenPelsToItsRight) {
  surface->setMarker(platform::MARKER_SOLIDDIAMOND);  // as the layers leave it
  town(7, "Richmond", 200000, 300, 300);
  ASSERT_EQ(label(0), DrawingEnd::Returned);
  EXPECT_EQ(at(300, 300), CLR_DARKRED);
  EXPECT_EQ(at(303, 300), CLR_DARKRED) << "a solid diamond about 7 pels across";
  EXPECT_EQ(at(300, 303), CLR_DARKRED);
  // Pels from x 300 to 309 hold only the dark red marker, so any black there would mean the name
  // started too early.
  EXPECT_EQ(blackIn(300, 290, 309, 320), 0) << "the name begins 10 pels to the right";
  EXPECT_GT(blackIn(310, 300, 313, 310), 0) << "on the anchor's baseline";
  EXPECT_EQ(surface->state().backMix, platform::BM_LEAVEALONE);
}

// A town's name and a route's number over the roads and boundaries of the layers: every letter as
// on an empty map, and nothing drawn before touches one.
TEST_F(TwoMillionLabels, LabelsStandClearOfTheLinesUnderThem) {
  // Draws the same two labels twice, on a clean map and under thick red lines, and returns each
  // label box's black pels for comparison.
  const auto drawLabels = [&](bool lines) {
    SetUp();
    surface = mapSurface();
    data = {};
    town(7, "Harrisonburg", 200000, 300, 300);
    workspace().routeNames[81][0] = {'I', '-', '8', '1'};
    workspace().twoMillion.routeAnchors.add({0, 600, 400, 81});
    if (lines) {
      surface->setColor(platform::CLR_RED);
      surface->setLineWidth(platform::LINEWIDTH_THICK);
      // Two lines cross the town name and two cross the route number near its anchor at (600,
      // 400).
      for (const auto& [from, to] : {std::pair<platform::Point, platform::Point>{{300, 303}, {400, 303}},
                                     {{330, 290}, {340, 320}}, {{590, 402}, {640, 402}}, {{605, 390}, {605, 420}}}) {
        surface->move(from);
        surface->line(to);
      }
    }
    EXPECT_EQ(label(1), DrawingEnd::Returned);
    return std::vector<LabelPels>{labelPels(*surface, 309, 295, 400, 315, CLR_BLACK),
                                  labelPels(*surface, 595, 395, 640, 415, CLR_BLACK)};
  };
  const std::vector<LabelPels> clean = drawLabels(false);
  const std::vector<LabelPels> crossed = drawLabels(true);
  for (std::size_t i = 0; i < clean.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(clean[i].text.size(), 10u);
    EXPECT_EQ(crossed[i].text, clean[i].text) << "every letter whole";
    // touched counts line pels next to letter pels; zero means the labels cleared what lay beneath
    // them.
    EXPECT_EQ(crossed[i].touched, 0) << "no line pel beside a letter";
  }
}

TEST_F(TwoMillionLabels, NamesAreCutTo15And7Characters) {
  // A 20-character name and an 8-character route name, expected cut to 15 and 7 characters.
  town(1, "Abcdefghijklmnopqrst", 200000, 100, 300);
  workspace().routeNames[77][0] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
  workspace().twoMillion.routeAnchors.add({0, 100, 500, 77});
  ASSERT_EQ(label(1), DrawingEnd::Returned);

  // The same texts drawn at the same places with the same fonts, cut by hand.
  auto expected = mapSurface();
  ASSERT_TRUE(mapdraw::chooseLabelFont(*expected, LabelFontRule::Towns, fonts));
  expected->setBackMix(platform::BM_LEAVEALONE);
  expected->setColor(platform::CLR_BLACK);
  // The town name goes 10 pels right of its anchor at x 100; the route number is drawn at its
  // anchor.
  expected->charStringAt({110, 300}, "Abcdefghijklmno");
  ASSERT_TRUE(mapdraw::chooseLabelFont(*expected, LabelFontRule::Routes, fonts));
  expected->charStringAt({100, 500}, "ABCDEFG");
  for (int y = 280; y <= 520; ++y) {
    for (int x = 105; x <= 400; ++x) {
      // Only pels that are black in either image are compared, so background and marker pels do
      // not matter.
      if (expected->queryPel({x, y}) == CLR_BLACK || at(x, y) == CLR_BLACK) {
        ASSERT_EQ(at(x, y), expected->queryPel({x, y})) << x << "," << y;
      }
    }
  }
}

TEST_F(TwoMillionLabels, IndexZeroLabelsNoRoutes) {
  workspace().routeNames[95][0] = {'I', '-', '9', '5'};
  workspace().twoMillion.routeAnchors.add({0, 300, 300, 95});
  ASSERT_EQ(label(0), DrawingEnd::Returned);
  EXPECT_EQ(blackIn(290, 290, 400, 320), 0);
  // The same surface is drawn again at index 1, so the black that appears comes from the route
  // label.
  ASSERT_EQ(label(1), DrawingEnd::Returned);
  EXPECT_GT(blackIn(290, 290, 400, 320), 0);
}

TEST_F(TwoMillionLabels, AreasOutOfViewGetNoLabels) {
  // Area 1 is out of view because SetUp made only area 0 visible.
  town(1, "Hidden", 200000, 300, 300, 1);
  workspace().routeNames[95][1] = {'I', '-', '9', '5'};
  workspace().twoMillion.routeAnchors.add({1, 300, 500, 95});
  ASSERT_EQ(label(2), DrawingEnd::Returned);
  EXPECT_EQ(at(300, 300), CLR_PALEGRAY);
  EXPECT_EQ(blackIn(290, 290, 450, 520), 0);
}

TEST_F(TwoMillionLabels, EachAreaUsesItsOwnTownFile) {
  workspace().twoMillion.visible[1] = true;
  town(5, "Vatown", 200000, 100, 200, 0);
  // Both areas use town number 5, but NC's has population 0, below the index 0 threshold, so a
  // dark red marker would mean VA's file was read for NC.
  town(5, "Nctown", 0, 100, 400, 1);
  ASSERT_EQ(label(0), DrawingEnd::Returned);
  EXPECT_EQ(at(100, 200), CLR_DARKRED);
  EXPECT_EQ(at(100, 400), CLR_PALEGRAY) << "town 5 of NC is small";
}

TEST_F(TwoMillionLabels, MissingTownFontWarnsAndGoesOn) {
  // Without Helv 4 the town rule finds no font; the route rule still finds Courier 4.
  fonts = {publicFont("Courier", 4)};
  town(1, "Town", 200000, 100, 300);
  workspace().routeNames[95][0] = {'I', '-', '9', '5'};
  workspace().twoMillion.routeAnchors.add({0, 300, 500, 95});
  // The town file is marked missing, so any error about it would show up as a second message.
  data.missing.insert("VAMSBMSP.DEX");  // not loaded without a font
  ASSERT_EQ(label(1), DrawingEnd::Returned);
  ASSERT_EQ(platform::messageLog().size(), 1u);
  EXPECT_EQ(platform::messageLog()[0].title, "Digital Line Graphs 40");
  EXPECT_EQ(platform::messageLog()[0].text, "No appropriate fonts found for 2000K towns");
  EXPECT_EQ(at(100, 300), CLR_PALEGRAY);
  EXPECT_GT(blackIn(295, 495, 400, 520), 0) << "the routes are still labelled";
}

// Without Courier 4 the route rule fails and the drawing ends, setting the state to failed.
TEST_F(TwoMillionLabels, MissingRouteFontFailsTheDrawing) {
  fonts = {publicFont("Helv", 4)};
  rig->service.mapDrawState = MapDrawDrawing;
  town(1, "Town", 200000, 100, 300);
  workspace().twoMillion.routeAnchors.add({0, 300, 500, 95});
  ASSERT_EQ(label(1), DrawingEnd::Ended);
  ASSERT_EQ(platform::messageLog().size(), 1u);
  EXPECT_EQ(platform::messageLog()[0].title, "Digital Line Graphs 41");
  EXPECT_EQ(platform::messageLog()[0].text, "No appropriate fonts found for 2000K highways");
  EXPECT_EQ(rig->service.mapDrawState, MapDrawFailed);
  // The town drawn before the route failure stays, so towns are labelled before routes.
  EXPECT_EQ(at(100, 300), CLR_DARKRED) << "the towns drawn before stay";
}

// A town file that cannot be read is told; the route labels are still drawn.
TEST_F(TwoMillionLabels, TownFileErrorsAreToldAndTheLabelsGoOn) {
  struct Case {
    const char* name;
    bool missing;
    int number;
    const char* title;
  };
  const Case cases[] = {{"missing town file", true, 1, "Digital Line Graphs 10"},
                        {"town number above 5000", false, 5001, "Digital Line Graphs 11"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    data = {};
    data.towns("VA").town(c.number, "Town", 1);
    if (c.missing) data.missing.insert("VAMSBMSP.DEX");
    workspace().twoMillion.townAnchors.add({0, 100, 100, 1});
    workspace().routeNames[95][0] = {'I', '-', '9', '5'};
    workspace().twoMillion.routeAnchors.add({0, 300, 500, 95});
    rig->service.mapDrawState = MapDrawDrawing;
    // Index 2 shows every population of zero or more, so population 1 would be labelled if the
    // file were read.
    EXPECT_EQ(label(2), DrawingEnd::Returned);
    EXPECT_EQ(rig->service.mapDrawState, MapDrawDrawing);
    ASSERT_EQ(platform::messageLog().size(), 1u);
    EXPECT_EQ(platform::messageLog()[0].title, c.title);
    EXPECT_GT(blackIn(295, 495, 400, 520), 0) << "the routes are still labelled";
  }
}

}  // namespace
