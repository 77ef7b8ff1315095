/*
 * Tests the 100K label pass: places read from place-name files become dark green markers with dark
 * red labels, route labels are drawn from cells of the route-label grid, and noted places become
 * red waypoint circles with their tags. Each fixture test fills a HundredKScene at resolution
 * index 5 near 39.83 N 77.23 W, writes its files through draw(), runs drawHundredKLabels on the
 * calling thread and then counts pel colours in boxes of the 1024 by 768 surface. Between passes a
 * test calls scene.restart for a fresh bitmap, while the written files, the settings and the
 * workspace stay. Two plain tests call the label-cell rule and the font choice directly.
 */
#include "mapdraw/labels_100k.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "mapdraw/features_100k.h"
#include "tests/mapdraw/hundred_k_fixture.h"

namespace {

using namespace test_support;
using mapdraw::DrawingEnd;
using mapdraw::Pel;
using platform::CLR_BLACK;
using platform::CLR_DARKGREEN;
using platform::CLR_DARKRED;
using platform::CLR_PALEGRAY;
using platform::CLR_RED;

// Base names of two place-name files; the scene writes each to the map folder with the extension
// DEX, and draw() reads only the ones it is given.
constexpr const char* PLACES_A = "CONMSAXX";
constexpr const char* PLACES_B = "CONMSBXX";

// Keeps the platform's public fonts whose face name equals one of the faces exactly, in the order
// of publicFonts; a face listed twice would add its fonts twice.
std::vector<platform::FontMetrics> fontsOf(std::initializer_list<std::string_view> faces) {
  std::vector<platform::FontMetrics> result;
  for (const platform::FontMetrics& f : platform::publicFonts()) {
    for (std::string_view face : faces) {
      if (f.szFacename == face) result.push_back(f);
    }
  }
  return result;
}

class Labels : public ::testing::Test {
 protected:
  // The route-label grid and its count live in the scene's workspace, so they are emptied here and
  // only the labels a test adds through routeLabel are drawn. The shown index decides the size of
  // the waypoint circles; the waypoint tests change it.
  void SetUp() override {
    workspace().hundredK.routeLabelCount = 0;
    mapdraw::clearRouteLabelGrid(workspace().hundredK);
    scene.rig.service.shownResolutionIndex = 5;
  }

  // Nothing reaches the disk here: the record goes into the file's writer, in UTM metres of the
  // pel's middle, and is written when draw() calls scene.write().
  void place(const char* file, int category, std::string_view name, int x, int y) {
    const auto [northing, easting] = scene.metresOfPel(x, y);
    scene.places(file).place(category, name, northing, easting);
  }

  // The name is zero-filled first, so a name shorter than the cell ends in NUL bytes. If every
  // grid cell is used, the label is dropped without a word.
  void routeLabel(int x, int y, int route, std::string_view name) {
    mapdata::RouteName& cell = workspace().routeNames[static_cast<std::size_t>(route)][0];
    cell.fill('\0');
    std::copy(name.begin(), name.end(), cell.begin());
    mapdraw::HundredKTables& t = workspace().hundredK;
    // Any free cell of the route-label grid will do: the labels read the position stored in it.
    for (auto& column : t.routeLabelGrid) {
      for (mapdraw::RouteLabelCell& c : column) {
        if (c.used == 0) {
          c = {1, route, 0, x, y};
          ++t.routeLabelCount;
          return;
        }
      }
    }
  }

  // Taken under placesMutex, since the drawing reads the places while it runs. The index is the
  // record's position in the list, and the tag is copied from its start, leaving the rest of the
  // field as the record had it.
  void waypoint(std::string_view tag, double latitude, double longitude) {
    mapdraw::DrawingSettings& s = scene.rig.settings;
    std::lock_guard lock(s.placesMutex);
    mapdata::PlaceRecord p;
    p.index = static_cast<std::int32_t>(s.places.size());
    p.latitude = latitude;
    p.longitude = longitude;
    std::copy(tag.begin(), tag.end(), p.tag.begin());
    s.places.push_back(p);
  }

  // Latitude and longitude of the middle of a pel, in the given zone's reading of the view.
  std::pair<double, double> geographicOfPel(int x, int y, int zone) const {
    // The pel's UTM metres in the view's zone, read as if they were in `zone`: for zone 18 (the
    // zone of 77.23 W) the point lands on that pel, and for zone 17 it lands somewhere off this
    // map.
    const auto [northing, easting] = scene.metresOfPel(x, y);
    const geodesy::GeographicPosition g = geodesy::geographicFromUtm(northing, easting, zone);
    return {g.latitude, g.longitude};
  }

  // Each call rewrites every file, so a second draw after restart reads the same files again. The
  // list holds only the files named here, all in the view's zone.
  DrawingEnd draw(std::vector<std::string> files = {PLACES_A}) {
    scene.write();
    mapdraw::PlaceNameFileList list;
    for (const std::string& f : files) list.add(HundredKScene::path(f), scene.view().utmZone);
    mapdraw::MapDrawContext context = scene.context();
    context.fonts = fonts;
    // The placement comes from the view alone, so the label pass runs without a preceding map
    // pass.
    const mapdraw::HundredKPlacement placement = mapdraw::viewPlacement(scene.view());
    return mapdraw::runDrawingStep([&] { mapdraw::drawHundredKLabels(context, list, placement); });
  }

  // Both corners are inclusive: count(0, 0, 1023, 767, c) looks at every pel of the view.
  int count(int x0, int y0, int x1, int y1, int colour) const {
    int n = 0;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) n += scene.at(x, y) == colour;
    }
    return n;
  }
  // Dark red pels of a place label drawn up from the place at (x, y).
  int labelAbove(int x, int y) const { return count(x, y + 7, x + 60, y + 20, CLR_DARKRED); }

  mapdraw::DrawingWorkspace& workspace() { return scene.workspace(); }

  // Zone 18 at this place, which is why the waypoint tests use 18 for points on the map.
  HundredKScene scene{5, 39.83, -77.23};
  // A view of a vector the test owns; that vector must outlive every draw that uses it.
  std::span<const platform::FontMetrics> fonts;
};

TEST_F(Labels, CategoriesSwitchedOffGiveNeitherMarkerNorLabel) {
  mapdraw::DrawingSettings& s = scene.rig.settings;
  s.placeCategoryOn[2] = 0;   // 3, cemeteries
  s.placeCategoryOn[14] = 0;  // 99, other
  place(PLACES_A, 3, "Evergreen", 210, 100);
  place(PLACES_A, 99, "Somewhere", 210, 300);
  place(PLACES_A, 4, "St James", 210, 500);
  place(PLACES_A, 50, "Unlisted", 610, 100);
  ASSERT_EQ(draw(), DrawingEnd::Returned);
  EXPECT_EQ(scene.rig.service.mapDrawState, MapDrawDrawing) << "the pass leaves the end of the drawing to the thread";
  // Pale grey is the untouched bitmap: a place of a category that is switched off gets neither its
  // marker nor its label.
  EXPECT_EQ(scene.at(210, 100), CLR_PALEGRAY);
  EXPECT_EQ(labelAbove(210, 100), 0);
  EXPECT_EQ(scene.at(210, 300), CLR_PALEGRAY);
  EXPECT_EQ(labelAbove(210, 300), 0);
  EXPECT_EQ(scene.at(210, 500), CLR_DARKGREEN);
  EXPECT_GT(labelAbove(210, 500), 10);
  EXPECT_EQ(scene.at(610, 100), CLR_DARKGREEN) << "a code of no category always shows";
  EXPECT_GT(labelAbove(610, 100), 10);

  // All fifteen switches off; code 50 still shows, while code 4 now gives nothing.
  for (int i = 0; i < 15; ++i) s.placeCategoryOn[static_cast<std::size_t>(i)] = 0;
  scene.restart(5);
  ASSERT_EQ(draw(), DrawingEnd::Returned);
  EXPECT_EQ(scene.at(210, 500), CLR_PALEGRAY);
  EXPECT_EQ(scene.at(610, 100), CLR_DARKGREEN);
}

TEST(PlaceLabelPosition, QuadrantRules) {
  enum Result { None, Up, Down };
  struct Case {
    const char* what;
    Pel p;
    std::vector<std::pair<int, int>> taken;  // cells taken before
    Result result;
    std::vector<std::pair<int, int>> takes;  // cells the label takes
  };
  // Pel (x, y): cell (x / 100, y / 30); left when x % 100 < 50, bottom when y % 30 < 15.
  const Case cases[] = {
      {"left bottom, free", {210, 95}, {}, Up, {{2, 3}}},
      {"left bottom, cell taken", {210, 95}, {{2, 3}}, Down, {{2, 2}}},
      {"left bottom, both taken", {210, 95}, {{2, 3}, {2, 2}}, None, {}},
      {"left bottom of the bottom row, cell taken", {210, 10}, {{2, 0}}, None, {}},
      {"right top, free", {270, 110}, {}, Up, {{3, 3}, {2, 3}, {2, 4}}},
      {"right top, one of three taken", {270, 110}, {{2, 4}}, None, {}},
      {"right bottom, free", {270, 95}, {}, Up, {{3, 3}, {2, 3}}},
      {"right bottom, right cell taken", {270, 95}, {{3, 3}}, Down, {{3, 2}, {2, 2}}},
      {"right bottom of the bottom row, taken", {270, 10}, {{3, 0}}, None, {}},
      {"left top, free", {210, 110}, {}, Up, {{2, 4}, {2, 3}}},
      {"left top, cell above taken", {210, 110}, {{2, 4}}, Down, {{2, 3}, {2, 2}}},
      {"left top, own cell taken", {210, 110}, {{2, 3}}, None, {}},
      {"left top of the bottom row, cell above taken", {210, 20}, {{2, 1}}, None, {}},
  };
  // Each case starts from an empty grid with its listed cells set. For (270, 110) the cell is (2,
  // 3), x % 100 = 70 makes it right and y % 30 = 20 makes it top, so the free case takes (3, 3),
  // (2, 3) and (2, 4), and the label starts 7 pels up at (270, 117).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mapdraw::PlaceLabelGrid grid{};
    for (auto [x, y] : c.taken) grid[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = 1;
    const mapdraw::PlaceLabelGrid before = grid;
    // Start is checked only when a label is placed; on None its value is not looked at.
    Pel start{-1, -1};
    const bool placed = mapdraw::placeLabelPosition(grid, c.p, start);
    EXPECT_EQ(placed, c.result != None);
    if (c.result == Up) {
      EXPECT_EQ(start, (Pel{c.p.x, c.p.y + 7}));
    } else if (c.result == Down) {
      EXPECT_EQ(start, (Pel{c.p.x, c.p.y - 15}));
    }
    // Every cell is compared with its state before, so a case fails if the rule marks any cell
    // beyond its list or leaves one of them unmarked.
    std::set<std::pair<int, int>> changed;
    for (int x = 0; x < mapdraw::PLACE_LABEL_COLUMNS; ++x) {
      for (int y = 0; y < mapdraw::PLACE_LABEL_ROWS; ++y) {
        if (grid[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] !=
            before[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]) {
          changed.insert({x, y});
        }
      }
    }
    const std::set<std::pair<int, int>> takes(c.takes.begin(), c.takes.end());
    EXPECT_EQ(changed, takes);
  }
}

TEST_F(Labels, APlaceWithoutRoomKeepsItsDiamond) {
  // 40 < 50 and 12 < 15: the left bottom quadrant, free, so the label goes up.
  place(PLACES_A, 10, "First", 240, 12);   // takes cell [2][0], its label starts at (240, 19)
  place(PLACES_A, 10, "Second", 205, 8);   // the same cell and quadrant, in the bottom row
  ASSERT_EQ(draw(), DrawingEnd::Returned);
  // Both markers are drawn, even though the second place finds no room: its cell is taken and the
  // bottom row has no cell below.
  EXPECT_EQ(scene.at(240, 12), CLR_DARKGREEN);
  EXPECT_EQ(scene.at(205, 8), CLR_DARKGREEN);
  EXPECT_GT(labelAbove(240, 12), 10);
  // The box ends at x 238, just left of the first place's label, which starts at x 240.
  EXPECT_EQ(count(205, 13, 238, 30, CLR_DARKRED), 0) << "no label for the second place";
}

TEST_F(Labels, RouteLabelsWhereAPlaceLabelIsOrOnTheEdgeAreNotDrawn) {
  // 310 / 100 = 3 and 301 / 30 = 10; 301 % 30 = 1 puts it in the bottom quadrant, so only that
  // cell is taken.
  place(PLACES_A, 10, "Town", 310, 301);    // takes place-label cell [3][10]
  routeLabel(330, 304, 15, "US15");         // in that cell
  routeLabel(600, 404, 15, "US15");         // in a free cell
  routeLabel(6, 500, 15, "US15");           // on the left edge
  routeLabel(7, 600, 15, "US15");           // just inside it
  routeLabel(800, 762, 15, "US15");         // on the top edge
  routeLabel(900, 761, 16, "SR16");         // just inside it
  ASSERT_EQ(draw(), DrawingEnd::Returned);
  // The route label whose cell holds a place label is left out; the one at (600, 404) is drawn.
  EXPECT_EQ(count(330, 300, 380, 316, CLR_BLACK), 0);
  EXPECT_GT(count(600, 400, 650, 416, CLR_BLACK), 10);
  // By these checks, x 6 and y 762 count as the edge, while x 7 and y 761 are inside.
  EXPECT_EQ(count(0, 495, 60, 512, CLR_BLACK), 0);
  EXPECT_GT(count(7, 595, 60, 612, CLR_BLACK), 10);
  EXPECT_EQ(count(800, 755, 860, 767, CLR_BLACK), 0);
  EXPECT_GT(count(900, 755, 960, 767, CLR_BLACK), 5) << "the label at 761";
  // Markers on the edge are drawn.
  place(PLACES_B, 10, "West", 6, 200);
  place(PLACES_B, 10, "East", 1018, 200);
  // A marker at x 6 or x 1018 is drawn; one at x 5 is not.
  place(PLACES_B, 10, "Outside", 5, 250);
  // Only the second file is read on this pass: the town in the first file is written again but not
  // drawn.
  scene.restart(5);
  ASSERT_EQ(draw({PLACES_B}), DrawingEnd::Returned);
  EXPECT_EQ(scene.at(6, 200), CLR_DARKGREEN);
  EXPECT_EQ(scene.at(1018, 200), CLR_DARKGREEN);
  EXPECT_EQ(count(0, 245, 12, 255, CLR_DARKGREEN), 0);
}

// Roads drawn before the labels run through a place name and a route number: the letters are all
// there, as on an empty map, and no road pel touches them.
TEST_F(Labels, LabelsStandClearOfTheRoadsUnderThem) {
  place(PLACES_A, 10, "Hartwell Tavern", 310, 301);  // text from (310, 308) up
  routeLabel(600, 404, 83, "I83");
  struct Box { int x0, y0, x1, y1, colour; };
  const Box boxes[] = {{300, 300, 400, 325, CLR_DARKRED}, {590, 395, 640, 420, CLR_BLACK}};
  ASSERT_EQ(draw(), DrawingEnd::Returned);
  // The labels on an empty map, as the pels each letter should have.
  std::vector<LabelPels> clean;
  for (const Box& b : boxes) clean.push_back(labelPels(*scene.surface, b.x0, b.y0, b.x1, b.y1, b.colour));

  scene.restart(5);
  platform::Surface& s = *scene.surface;
  s.setColor(platform::CLR_DARKBLUE);
  s.setLineWidth(platform::LINEWIDTH_THICK);
  // Thick dark blue roads through both labels: a horizontal line and a slanted one across the
  // town's name, and a cross over the route number, all drawn before the label pass.
  for (const auto& [from, to] : {std::pair<platform::Point, platform::Point>{{250, 311}, {450, 311}},
                                 {{330, 290}, {345, 330}}, {{580, 407}, {660, 407}}, {{606, 380}, {606, 430}}}) {
    s.move(from);
    s.line(to);
  }
  // The label boxes checked below are those this pass left in the workspace.
  ASSERT_EQ(draw(), DrawingEnd::Returned);
  for (std::size_t i = 0; i < std::size(boxes); ++i) {
    SCOPED_TRACE(i);
    const Box& b = boxes[i];
    const LabelPels crossed = labelPels(s, b.x0, b.y0, b.x1, b.y1, b.colour);
    EXPECT_GT(clean[i].text.size(), 10u);
    EXPECT_EQ(crossed.text, clean[i].text) << "every letter whole";
    EXPECT_EQ(crossed.touched, 0) << "no road pel beside a letter";
    // The track and marker drawn later leave the label's box alone: it holds every letter.
    const auto& boxes = workspace().labelBoxes;
    for (const auto& [x, y] : crossed.text) {
      // The box sides are strict: a letter pel on a box edge counts as outside it.
      EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [&, x = x, y = y](const LabelBox& b) {
        return b.left < x && x < b.right && b.bottom < y && y < b.top;
      })) << x << "," << y;
    }
  }
  // The road is cleared only where the label stands; 260 is left of the town's label.
  EXPECT_EQ(scene.at(260, 311), platform::CLR_DARKBLUE) << "the road away from the label stays";
}

TEST_F(Labels, FontsAreNeededOnlyForWhatIsDrawn) {
  place(PLACES_A, 10, "Town", 310, 301);
  // Only Helv fonts: enough for place names, none for route labels.
  const std::vector<platform::FontMetrics> helv = fontsOf({"Helv"});
  fonts = helv;
  ASSERT_EQ(draw(), DrawingEnd::Returned) << "no route label: no Courier or Tms font needed";
  EXPECT_EQ(scene.rig.service.mapDrawState, MapDrawDrawing);

  // The town's file and the Helv fonts stay; a route label now needs a Courier or Tms font, and
  // there is none.
  scene.restart(5);
  routeLabel(600, 404, 15, "US15");
  // The pass ends with the state Failed and no message, and the place label drawn before the
  // failure is kept.
  EXPECT_EQ(draw(), DrawingEnd::Ended);
  EXPECT_EQ(scene.rig.service.mapDrawState, MapDrawFailed);
  EXPECT_TRUE(platform::messageLog().empty());
  EXPECT_GT(labelAbove(310, 301), 10) << "what was drawn stays";

  scene.restart(5);
  // With no font for place names, nothing is drawn, not even the marker.
  const std::vector<platform::FontMetrics> courier = fontsOf({"Courier"});
  fonts = courier;
  EXPECT_EQ(draw(), DrawingEnd::Ended) << "no font for place names";
  EXPECT_EQ(scene.rig.service.mapDrawState, MapDrawFailed);
  EXPECT_TRUE(platform::messageLog().empty());
  EXPECT_EQ(scene.at(310, 301), CLR_PALEGRAY);
}

TEST(HundredKLabelFont, TheWidthLimitWidensUntilAFontFits) {
  auto font = [](std::string face, int width) {
    platform::FontMetrics f;
    f.szFacename = std::move(face);
    f.lAveCharWidth = width;
    return f;
  };
  // Indices 0 to 5; "Tms" matches "Tms Rmn", so faces are matched by how they begin.
  const std::vector<platform::FontMetrics> fonts = {font("Helv", 7), font("Helv", 6), font("Courier", 5),
                                                    font("Tms Rmn", 6), font("Tms Rmn", 5), font("Helv", 4)};
  struct Case {
    std::size_t count;  // fonts offered
    std::vector<std::string_view> prefixes;
    int limit;
    int chosen;
  };
  // The narrowest matching width up to the limit wins, and the earlier font wins a tie. With five
  // fonts and Helv or Tms, width 4 is absent, so at 5 Courier (index 2) does not match and Tms Rmn
  // (index 4) is chosen.
  const Case cases[] = {
      {6, {"Helv", "Tms"}, 6, 5},     // width 4 comes first, wherever it stands
      {5, {"Helv", "Tms"}, 6, 4},     // then 5: Tms Rmn before a wider Helv
      {2, {"Helv", "Tms"}, 6, 1},     // then 6
      {1, {"Helv", "Tms"}, 6, -1},    // 7 is past the limit
      {1, {"Helv", "Tms"}, 8, 0},     // but not past 8
      {5, {"Courier", "Tms"}, 8, 2},  // Courier 5 before Tms Rmn 5
      {2, {"Courier", "Tms"}, 8, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " fonts, limit " << c.limit);
    // Only the first count fonts are offered.
    EXPECT_EQ(mapdraw::findHundredKLabelFont(std::span(fonts).first(c.count), c.prefixes, c.limit), c.chosen);
  }
  // Only the first 99 fonts are looked at.
  std::vector<platform::FontMetrics> many(99, font("Courier", 4));
  // The Helv font is the hundredth, index 99, so it is not looked at and no font is found, though
  // it would fit.
  many.push_back(font("Helv", 4));
  EXPECT_EQ(mapdraw::findHundredKLabelFont(many, std::vector<std::string_view>{"Helv"}, 6), -1);
}

TEST_F(Labels, WaypointsAreCirclesOfTheShownIndexWithTheirTags) {
  mapdraw::DrawingSettings& s = scene.rig.settings;
  s.waypointOn = 1;
  scene.rig.service.shownResolutionIndex = 2;
  // Zone 18 is the view's zone, so this waypoint lands on pel (500, 400).
  const auto [lat, lon] = geographicOfPel(500, 400, 18);
  waypoint("Picnic", lat, lon);
  const auto [otherLat, otherLon] = geographicOfPel(300, 200, 17);
  waypoint("Elsewhere", otherLat, otherLon);  // zone 17: its numbers would land at (300, 200)
  const auto [edgeLat, edgeLon] = geographicOfPel(1018, 600, 18);
  waypoint("Edge", edgeLat, edgeLon);
  ASSERT_EQ(draw(), DrawingEnd::Returned);

  // At shown index 2 the circle reaches 2 pels from its centre: red at 2, grey at 3 and at the
  // centre itself.
  EXPECT_EQ(scene.at(500, 400), CLR_PALEGRAY) << "an outline";
  EXPECT_EQ(scene.at(502, 400), CLR_RED);
  EXPECT_EQ(scene.at(500, 402), CLR_RED);
  EXPECT_EQ(scene.at(500, 398), CLR_RED);
  EXPECT_EQ(scene.at(500, 403), CLR_PALEGRAY);
  EXPECT_EQ(scene.at(503, 400), CLR_PALEGRAY);
  EXPECT_GT(count(505, 400, 560, 412, CLR_RED), 10) << "the tag";
  EXPECT_EQ(count(290, 190, 360, 215, CLR_RED), 0) << "another zone";
  // The left side of a circle centred at x 1018.
  EXPECT_EQ(scene.at(1016, 600), CLR_RED) << "on the edge";

  // At shown index 4 the circle reaches 4 pels; 402 lies inside it and stays grey.
  scene.rig.service.shownResolutionIndex = 4;
  scene.restart(5);
  ASSERT_EQ(draw(), DrawingEnd::Returned);
  EXPECT_EQ(scene.at(500, 404), CLR_RED);
  EXPECT_EQ(scene.at(500, 402), CLR_PALEGRAY);

  // Settings outlive restart, so switching waypoints off is the only change for the last pass.
  s.waypointOn = 0;
  scene.restart(5);
  ASSERT_EQ(draw(), DrawingEnd::Returned);
  EXPECT_EQ(count(490, 390, 560, 412, CLR_RED), 0);
}

// Every noted place is a waypoint, the hundred-and-first and those after it too.
TEST_F(Labels, WaypointsAfterTheHundredthAreDrawn) {
  // 501 waypoints in all: 100 off the map, then one at (500, 400), then 400 at (700, 200).
  scene.rig.settings.waypointOn = 1;
  scene.rig.service.shownResolutionIndex = 2;
  const auto [farLat, farLon] = geographicOfPel(300, 200, 17);  // another zone: not on this map
  for (int i = 0; i < 100; ++i) waypoint("Far", farLat, farLon);
  const auto [lat, lon] = geographicOfPel(500, 400, 18);
  waypoint("Hundred and one", lat, lon);
  const auto [lastLat, lastLon] = geographicOfPel(700, 200, 18);
  for (int i = 0; i < 400; ++i) waypoint("Last", lastLat, lastLon);
  ASSERT_EQ(draw(), DrawingEnd::Returned);
  EXPECT_EQ(scene.at(502, 400), CLR_RED);
  EXPECT_EQ(scene.at(702, 200), CLR_RED);
}

// The options are taken when a drawing starts, but a note taken while it runs (its dialog was open
// as the drawing ahead began) is on the map it makes: the waypoints are read when they are drawn.
TEST_F(Labels, ANoteTakenWhileTheDrawingRunsIsDrawn) {
  scene.rig.settings.waypointOn = 1;
  scene.rig.service.shownResolutionIndex = 2;
  // The files and the context are made before the note is taken; the empty file list leaves only
  // the waypoints to draw.
  scene.write();
  mapdraw::MapDrawContext context = scene.context();
  context.fonts = fonts;
  const auto [lat, lon] = geographicOfPel(500, 400, 18);
  waypoint("Noted meanwhile", lat, lon);
  const mapdraw::PlaceNameFileList none;
  ASSERT_EQ(mapdraw::runDrawingStep(
                [&] { mapdraw::drawHundredKLabels(context, none, mapdraw::viewPlacement(scene.view())); }),
            DrawingEnd::Returned);
  // The note shows, so the pass reads the places while it draws rather than at its start.
  EXPECT_EQ(scene.at(502, 400), CLR_RED);
}

// The second file holds two good records, two with positions that are no number or far off, and 30
// filler bytes after them; the first file is not written at all.
TEST_F(Labels, PlaceNameFilesMissingOrCutShort) {
  place(PLACES_B, 10, "Whole", 210, 95);
  place(PLACES_B, 10, "Also whole", 410, 95);
  // Positions that are no number or far beyond the map land nowhere.
  scene.places(PLACES_B).place(10, "Nowhere", std::nan(""), 1e300);
  scene.places(PLACES_B).place(10, "Far", -1e300, std::numeric_limits<double>::infinity());
  // A copy, so the scene's writer keeps its whole records; the cut bytes go to the disk through
  // raw in place of them.
  dexgen::PlaceNameFileWriter cut = scene.places(PLACES_B);
  cut.bytes.resize(cut.bytes.size() + 30, 0x41);  // part of a third record
  scene.raw(PLACES_B, std::string(asText(cut.bytes)));
  scene.missing(PLACES_A);
  ASSERT_EQ(draw({PLACES_A, PLACES_B}), DrawingEnd::Returned);
  // A missing file or a cut record ends nothing: the state stays Drawing and no message is shown.
  EXPECT_EQ(scene.rig.service.mapDrawState, MapDrawDrawing);
  EXPECT_TRUE(platform::messageLog().empty());
  EXPECT_EQ(scene.at(210, 95), CLR_DARKGREEN);
  EXPECT_EQ(scene.at(410, 95), CLR_DARKGREEN);
  // The box of 31 by 31 pels holds the first diamond, so the whole view having twice its dark
  // green pels means two equal diamonds and nothing else in that colour.
  EXPECT_EQ(count(0, 0, 1023, 767, CLR_DARKGREEN), 2 * count(195, 80, 225, 110, CLR_DARKGREEN))
      << "two diamonds, nothing from the part record";
}

TEST_F(Labels, AStopRequestAfterAPlaceRecordEndsTheDrawing) {
  place(PLACES_A, 10, "First", 210, 95);
  place(PLACES_A, 10, "Second", 410, 95);
  // Set before the pass: it ends after the first record and leaves the state Idle, not the Failed
  // of a missing font.
  scene.rig.service.mapDrawStopRequest = 1;
  EXPECT_EQ(draw(), DrawingEnd::Ended);
  scene.rig.service.mapDrawStopRequest = 0;
  EXPECT_EQ(scene.rig.service.mapDrawState, MapDrawIdle);
  // The first place is drawn before the request is seen; the second never is.
  EXPECT_EQ(scene.at(210, 95), CLR_DARKGREEN);
  EXPECT_EQ(scene.at(410, 95), CLR_PALEGRAY);
}

}  // namespace
