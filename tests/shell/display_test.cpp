/*
 * Checks how the main view is painted and how the position read-out is built. Each paint test
 * fills a window surface with a marker colour, calls paintMainView with a map or picture, and
 * reads pels back through rgbAt, whose y counts up from the bottom. Every pel of the coded map
 * tells which map pel it came from, so one read shows the scroll that was applied. The tests share
 * the global programState: PaintTest resets it around each test, and most other tests reset it
 * themselves or set back the fields they change. The read-out tests call the formatting, unit,
 * font and panel functions directly, and the last test opens and closes the map window over a real
 * client window.
 */
#include "shell/display.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "platform/surface.h"
#include "platform/window.h"
#include "shell/map_view.h"
#include "shell/program_state.h"
#include "tests/support/temp_profile.h"

namespace {

// The traveller's pel on the shown map, as the window takes it with the surface.
platform::Point marker(const ProgramState& s) {
  // Takes a snapshot of the shown map and keeps only the marker's coordinates, which paintMainView
  // then follows.
  const ShownMap shown = shownMapSnapshot(s);
  return {shown.markerX, shown.markerY};
}

using platform::Point;

// Every test window is filled with this colour first, so any pel that still reads as it was not
// written by the paint.
constexpr std::uint32_t UNPAINTED = 0x123456;

std::uint32_t rgbAt(const platform::Surface& s, int x, int y) {
  // Flips y so that y = 0 is the lowest image row: for a height of 480, y = 0 reads row 479. The
  // mask drops the alpha byte so results compare with plain RGB values.
  return s.image().pixel(x, s.height() - 1 - y) & 0xffffffu;
}

// A map whose every pel tells where it lies: x in the upper bits, y in the lower.
std::uint32_t mapRgb(int x, int y) { return (static_cast<std::uint32_t>(x) << 10) | static_cast<std::uint32_t>(y); }

// With the default 1024 by 768 size, x < 1024 shifted by 10 takes at most 20 bits and y < 768 fits
// in the lower 10, so every pel's code is distinct and survives rgbAt's 24-bit mask.
std::shared_ptr<platform::Surface> codedMap(int width = 1024, int height = 768) {
  auto s = std::make_shared<platform::Surface>(width, height);
  std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = mapRgb(x, y);
    s->setRow(y, row);
  }
  return s;
}

std::unique_ptr<platform::Surface> window(int width, int height) {
  auto target = std::make_unique<platform::Surface>(width, height);
  // The alpha byte is set opaque while the RGB bits are the sentinel, so rgbAt on an untouched pel
  // returns exactly UNPAINTED.
  target->image().fill(0xff000000u | UNPAINTED);
  return target;
}

// The band runs from scroll + window/4 to scroll + 3·window/4, ends included: with scroll 100 and
// window 640 it is 260 to 580. Outside the band, scroll becomes pel − window/2, clamped to 0 …
// bitmap − window. For example, 700 − 320 = 380 stays, 1000 − 320 = 680 clamps to 1024 − 640 =
// 384, and 259 − 320 clamps to 0. In the odd case 500 − 240.5 = 259.5 truncates to 259.
TEST(FollowScroll, KeepsThePelInTheMiddleHalfWithinTheBitmap) {
  struct Case {
    const char* name;
    int pel, scroll, window, bitmap, expected;
  };
  const Case cases[] = {
      {"inside the middle half: stays", 300, 100, 640, 1024, 100},
      {"on the band's lower edge: stays", 260, 100, 640, 1024, 100},
      {"on the band's upper edge: stays", 580, 100, 640, 1024, 100},
      {"just below the band: re-centred", 259, 100, 640, 1024, 0},
      {"beyond the band: re-centred", 700, 100, 640, 1024, 380},
      {"near the right edge: stops at bitmap minus window", 1000, 0, 640, 1024, 384},
      {"near the left edge: stops at 0", 10, 300, 640, 1024, 0},
      {"window larger than the bitmap: 0", 600, 0, 1280, 1024, 0},
      {"odd window: half of it in floating point, truncated", 500, 0, 481, 768, 259},
  };
  for (const Case& c : cases) {
    // Names the failing row of the table in the failure message.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(followScroll(c.pel, c.scroll, c.window, c.bitmap), c.expected);
  }
}

class PaintTest : public ::testing::Test {
 protected:
  // Starts from a reset state in follow mode, so the scroll checks below see fresh viewScrollX and
  // viewScrollY values.
  void SetUp() override {
    resetProgramState(programState());
    programState().mainViewMode = MainViewFollow;
  }
  // Resets again so the tests outside the fixture, which read the same global state, do not
  // inherit the scroll, mode or panel flag set here.
  void TearDown() override { resetProgramState(programState()); }
  // A fresh coded map for each test; the read-out test changes its colour.
  std::shared_ptr<platform::Surface> map = codedMap();
};

TEST_F(PaintTest, TheWindowFollowsThePositionAndStopsAtTheBitmapEdges) {
  ProgramState& s = programState();
  auto targetWindow = window(640, 480);
  platform::Surface& target = *targetWindow;
  const platform::Rect client{0, 0, 640, 480};

  // Marker (512, 384) in a 640 by 480 client gives a scroll of 512 − 320 = 192 and 384 − 240 =
  // 144. The bottom-left window pel then shows map pel (192, 144), and the top-right pel shows
  // (192 + 639, 144 + 479).
  moveShownMarker(s, 512, 384);
  paintMainView(target, client, *map, marker(s), nullptr, std::nullopt);
  EXPECT_EQ(s.viewScrollX.load(), 192);
  EXPECT_EQ(s.viewScrollY.load(), 144);
  EXPECT_EQ(rgbAt(target, 0, 0), mapRgb(192, 144));
  EXPECT_EQ(rgbAt(target, 639, 479), mapRgb(831, 623));

  // Within the middle half: no scroll.
  moveShownMarker(s, 600, 400);
  // With scroll (192, 144) the bands are x 352 … 672 and y 264 … 504; (600, 400) lies inside both,
  // so the scroll is kept.
  paintMainView(target, client, *map, marker(s), nullptr, std::nullopt);
  EXPECT_EQ(s.viewScrollX.load(), 192);
  EXPECT_EQ(s.viewScrollY.load(), 144);

  // 1020 − 320 = 700 clamps to 384 and 760 − 240 = 520 clamps to 768 − 480 = 288, so the top-right
  // window pel shows the map's last pel (1023, 767).
  moveShownMarker(s, 1020, 760);
  paintMainView(target, client, *map, marker(s), nullptr, std::nullopt);
  EXPECT_EQ(rgbAt(target, 639, 479), mapRgb(1023, 767));
}

// The 1024 by 768 map fills only the lower-left part of the 1280 by 1024 window, so pel (1100,
// 900) past the map's corner is left unpainted.
TEST_F(PaintTest, AWindowLargerThanTheBitmapShowsItFromTheCorner) {
  ProgramState& s = programState();
  auto targetWindow = window(1280, 1024);
  platform::Surface& target = *targetWindow;
  moveShownMarker(s, 900, 700);
  paintMainView(target, {0, 0, 1280, 1024}, *map, marker(s), nullptr, std::nullopt);
  EXPECT_EQ(s.viewScrollX.load(), 0);
  EXPECT_EQ(s.viewScrollY.load(), 0);
  EXPECT_EQ(rgbAt(target, 0, 0), mapRgb(0, 0));
  EXPECT_EQ(rgbAt(target, 1100, 900), UNPAINTED);
}

// The last argument is a rectangle given as left, bottom, right, top, with right and top
// exclusive. Pels inside it are skipped, so 239 and 191 are inside while 240 and 192 are painted.
// The rest of the client still shows the map at scroll (192, 144).
TEST_F(PaintTest, NothingIsPaintedUnderTheMapWindow) {
  ProgramState& s = programState();
  moveShownMarker(s, 512, 384);
  const platform::Rect client{0, 0, 640, 480};
  {
    SCOPED_TRACE("map window on the left");
    auto targetWindow = window(640, 480);
    platform::Surface& target = *targetWindow;
    paintMainView(target, client, *map, marker(s), nullptr, platform::Rect{0, 0, 240, 192});
    EXPECT_EQ(rgbAt(target, 0, 0), UNPAINTED);
    EXPECT_EQ(rgbAt(target, 239, 191), UNPAINTED);
    EXPECT_EQ(rgbAt(target, 240, 0), mapRgb(192 + 240, 144));
    EXPECT_EQ(rgbAt(target, 0, 192), mapRgb(192, 144 + 192));
    EXPECT_EQ(rgbAt(target, 639, 479), mapRgb(192 + 639, 144 + 479));
  }
  {
    SCOPED_TRACE("map window on the right");
    auto targetWindow = window(640, 480);
    platform::Surface& target = *targetWindow;
    paintMainView(target, client, *map, marker(s), nullptr, platform::Rect{400, 0, 640, 192});
    EXPECT_EQ(rgbAt(target, 400, 0), UNPAINTED);
    EXPECT_EQ(rgbAt(target, 639, 191), UNPAINTED);
    EXPECT_EQ(rgbAt(target, 0, 0), mapRgb(192, 144));
    EXPECT_EQ(rgbAt(target, 399, 191), mapRgb(192 + 399, 144 + 191));
    EXPECT_EQ(rgbAt(target, 639, 192), mapRgb(192 + 639, 144 + 192));
  }
}

// A picture of one colour with a dark square of 5 by 5 pels centred on mark: a site or the marker.
std::shared_ptr<platform::Surface> markedPicture(int width, int height, Point mark) {
  // The background's blue byte, 0xa0, is the value darkCentre treats as zero darkness, and black
  // counts as full darkness.
  auto s = std::make_shared<platform::Surface>(width, height);
  std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool dark = std::abs(x - mark.x) <= 2 && std::abs(y - mark.y) <= 2;
      row[static_cast<std::size_t>(x)] = dark ? 0x000000u : 0xe0e0a0u;
    }
    s->setRow(y, row);
  }
  return s;
}

// The middle of the dark pels of the target, weighted by how dark they are.
struct Centre {
  double x = 0.0, y = 0.0, weight = 0.0;
};
Centre darkCentre(const platform::Surface& target) {
  Centre c;
  for (int y = 0; y < target.height(); ++y) {
    for (int x = 0; x < target.width(); ++x) {
      const std::uint32_t rgb = rgbAt(target, x, y);
      if (rgb == UNPAINTED) continue;
      // Darkness runs from 0 for the background's blue 0xa0 to 1 for black; blended edge pels from
      // scaling get weights in between. The 0.05 cut ignores pels that are almost background.
      const double darkness = 1.0 - static_cast<double>(rgb & 0xff) / 0xa0;
      if (darkness <= 0.05) continue;
      c.x += darkness * x;
      c.y += darkness * y;
      c.weight += darkness;
    }
  }
  // With no dark pel the weight stays 0 and the centre is returned as (0, 0); the caller asserts
  // the weight before using it.
  if (c.weight > 0) {
    c.x /= c.weight;
    c.y /= c.weight;
  }
  return c;
}

// The picture is scaled by the smaller of the two window-to-picture ratios and centred, leaving
// bands on the other axis. For example, 640 by 480 into 1280 by 600 scales by 600 / 480 = 1.25 to
// 800 wide, centred at (1280 − 800) / 2 = 240. A 1000 by 800 picture into 1024 by 768 scales by
// 0.96 to 960 wide, from 32. A 1600 by 1200 card into 640 by 480 shrinks by 0.4.
TEST_F(PaintTest, APictureIsShownWholeWithItsShapeKeptAndItsMarksInTheirPlaces) {
  struct Case {
    const char* name;
    int pictureWidth, pictureHeight;
    Point mark;
    int windowWidth, windowHeight;
    bool followMode;  // a picture map is shown in the follow mode: still whole
    // The box the picture fills, lower-left and upper-right (exclusive).
    Point lowerLeft, upperRight;
  };
  const Case cases[] = {
      {"a title of the window's shape, enlarged", 640, 480, {160, 120}, 1024, 768, false, {0, 0}, {1024, 768}},
      {"a wider window: bands left and right", 640, 480, {160, 120}, 1280, 600, false, {240, 0}, {1040, 600}},
      {"a taller window: bands below and above", 640, 480, {500, 400}, 800, 900, false, {0, 150}, {800, 750}},
      {"a picture map at the default size", 1000, 800, {250, 600}, 1024, 768, true, {32, 0}, {992, 768}},
      {"the same picture map maximised", 1000, 800, {250, 600}, 1280, 990, true, {21, 0}, {1259, 990}},
      {"a card larger than the window: shrunk", 1600, 1200, {800, 600}, 640, 480, false, {0, 0}, {640, 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramState& s = programState();
    s.mainViewMode = c.followMode ? MainViewFollow : MainViewWholePicture;
    // A nonzero scroll before the paint shows that painting a picture sets it back to 0 in either
    // mode.
    s.viewScrollX = 50;
    auto picture = markedPicture(c.pictureWidth, c.pictureHeight, c.mark);
    auto target = window(c.windowWidth, c.windowHeight);
    // The trailing true is passed in every picture paint in these tests and in none of the map
    // paints.
    paintMainView(*target, {0, 0, c.windowWidth, c.windowHeight}, *picture, marker(s), nullptr, std::nullopt, true);
    EXPECT_EQ(s.viewScrollX.load(), 0);

    // Painted inside the box, and the bands left as the window was.
    EXPECT_NE(rgbAt(*target, c.lowerLeft.x, c.lowerLeft.y), UNPAINTED);
    // The box's upper-right corner is exclusive, so the last painted pel is one in from it.
    EXPECT_NE(rgbAt(*target, c.upperRight.x - 1, c.upperRight.y - 1), UNPAINTED);
    // Each band is checked only when the box leaves one on that side, at the middle of the other
    // axis.
    if (c.lowerLeft.x > 0) {
      EXPECT_EQ(rgbAt(*target, c.lowerLeft.x - 1, c.windowHeight / 2), UNPAINTED);
    }
    if (c.upperRight.x < c.windowWidth) {
      EXPECT_EQ(rgbAt(*target, c.upperRight.x, c.windowHeight / 2), UNPAINTED);
    }
    if (c.lowerLeft.y > 0) {
      EXPECT_EQ(rgbAt(*target, c.windowWidth / 2, c.lowerLeft.y - 1), UNPAINTED);
    }
    if (c.upperRight.y < c.windowHeight) {
      EXPECT_EQ(rgbAt(*target, c.windowWidth / 2, c.upperRight.y), UNPAINTED);
    }

    // The mark where it lies on the picture, scaled with it.
    const double scale = static_cast<double>(c.upperRight.x - c.lowerLeft.x) / c.pictureWidth;
    const Centre centre = darkCentre(*target);
    ASSERT_GT(centre.weight, 0.0);
    // Moves the mark's pel centre (mark + 0.5) by the scale, then steps back half a pel to a pel
    // index. In the wider window that is 240 + 160.5 × 1.25 − 0.5 ≈ 440.1, within one pel.
    EXPECT_NEAR(centre.x, c.lowerLeft.x + (c.mark.x + 0.5) * scale - 0.5, 1.0);
    EXPECT_NEAR(centre.y, c.lowerLeft.y + (c.mark.y + 0.5) * scale - 0.5, 1.0);
  }
}

// 64 by 48 into 96 by 72 is a scale of exactly 1.5 on both axes, so the picture fills the window
// with no bands.
TEST_F(PaintTest, APictureIsScaledSmoothlyNotPelByPel) {
  // A picture of one-pel stripes, black and white, enlarged one and a half times: drawn pel by pel
  // every window pel would be black or white; smoothly, greys lie between.
  ProgramState& s = programState();
  s.mainViewMode = MainViewWholePicture;
  auto picture = std::make_shared<platform::Surface>(64, 48);
  std::vector<std::uint32_t> row(64);
  for (int x = 0; x < 64; ++x) row[static_cast<std::size_t>(x)] = x % 2 ? 0xffffffu : 0x000000u;
  for (int y = 0; y < 48; ++y) picture->setRow(y, row);
  auto target = window(96, 72);
  paintMainView(*target, {0, 0, 96, 72}, *picture, marker(s), nullptr, std::nullopt, true);
  int greys = 0;
  for (int x = 0; x < 96; ++x) {
    const std::uint32_t v = rgbAt(*target, x, 36) & 0xff;
    // Counts values well away from both black and white, in the middle row, y = 36.
    if (v > 0x20 && v < 0xe0) ++greys;
  }
  EXPECT_GT(greys, 20);
}

// The map's colour is set to red so that the read-out text the panel shows can be found as pure
// red pels on the white panel.
TEST_F(PaintTest, TheReadOutPanelShowsTheFixInTheMapsColour) {
  ProgramState& s = programState();
  auto panel = std::make_shared<platform::Surface>(DATA_PANEL_WIDTH, DATA_PANEL_HEIGHT);
  panel->image().fill(0xffffffffu);
  map->setColor(platform::CLR_RED);
  gps::recordFix(s, {.latitude = 39.9377,
                     .longitude = -77.10432,
                     .speed = 12.5,
                     .fixMode = FixMode::ThreeD,
                     .satellitesUsed = 8,
                     .satellitesInView = 11,
                     .receivedMs = monotonicMs()});
  const auto redIn = [](const platform::Surface& t, int left, int right) {
    int red = 0;
    for (int x = left; x < right; ++x)
      for (int y = 0; y < DATA_PANEL_HEIGHT; ++y) red += rgbAt(t, x, y) == 0xff0000u;
    return red;
  };

  auto offWindow = window(640, 480);
  platform::Surface& off = *offWindow;
  paintMainView(off, {0, 0, 640, 480}, *map, marker(s), panel.get(), std::nullopt);
  // After the reset the panel flag is off, so the paint shows the map at (1, 1) even though a
  // panel surface is passed.
  EXPECT_NE(rgbAt(off, 1, 1), 0xffffffu) << "the panel is shown only while it is on";

  s.dataPanelOn = 1;
  auto onWindow = window(640, 480);
  platform::Surface& on = *onWindow;
  paintMainView(on, {0, 0, 640, 480}, *map, marker(s), panel.get(), std::nullopt);
  EXPECT_EQ(rgbAt(on, 1, 1), 0xffffffu);
  // With the panel on, its white covers the corners checked here, and columns 5 to 55 hold no red,
  // so no value is drawn there.
  EXPECT_EQ(rgbAt(on, DATA_PANEL_WIDTH - 1, 23), 0xffffffu);
  EXPECT_EQ(redIn(on, 5, 55), 0);

  // The values are the fix's, to their decimals and widths: each column of the panel is the
  // picture of the expected text drawn on its own in the map's colour, and a near miss (one
  // digit off) would not be.
  struct Value {
    const char* name;
    Point at;
    int left, right;
    const char* text;
    const char* nearMiss;
  };
  // Latitude 39.9377 rounds to 39.938 and is padded to 8 characters. The km/h figure is 12.5 knots
  // × 1.852 = 23.15, shown in 5 characters with 1 decimal as " 23.2". Each near miss changes one
  // digit or character of the expected text.
  const Value values[] = {
      {"latitude 39.9377 in 8 with 3 decimals", {60, 5}, 55, 140, "  39.938", "  39.937"},
      {"longitude -77.10432 in 9 with 3 decimals", {210, 5}, 205, 290, "  -77.104", "  -77.105"},
      {"speed 12.5 in 5 with 2 decimals, in knots", {345, 5}, 340, 398, "12.50 kn", "12.05 kn"},
      {"and in km/h in 5 with 1 decimal", {400, 5}, 398, 468, " 23.2 km/h", " 23.1 km/h"},
      {"the fix's mode and satellites", {500, 5}, 495, DATA_PANEL_WIDTH, "3D 8 of 11 sats", "2D 8 of 11 sats"},
  };
  // Draws the expected text alone, in red on white, at the same point, so a column span of the
  // painted window can be compared with it pel for pel.
  const auto textPicture = [](Point at, const char* text) {
    auto picture = window(640, 480);
    picture->image().fill(0xffffffffu);
    picture->setColor(platform::CLR_RED);
    picture->charStringAt(at, text);
    return picture;
  };
  const auto differing = [](const platform::Surface& a, const platform::Surface& b, int left, int right) {
    int n = 0;
    for (int x = left; x < right; ++x)
      for (int y = 0; y < DATA_PANEL_HEIGHT; ++y) n += rgbAt(a, x, y) != rgbAt(b, x, y);
    return n;
  };
  for (const Value& v : values) {
    SCOPED_TRACE(v.name);
    const auto expected = textPicture(v.at, v.text);
    EXPECT_GT(redIn(*expected, v.left, v.right), 0);
    EXPECT_EQ(differing(on, *expected, v.left, v.right), 0);
    // Makes sure the comparison can fail at all: a text one digit off gives a different picture in
    // the same columns.
    EXPECT_GT(differing(*textPicture(v.at, v.nearMiss), *expected, v.left, v.right), 0) << "the picture tells digits apart";
  }
}

// Between blocks and after a Reset the read-out keeps the last position; once the receiver has
// sent none for a while it says so instead of showing numbers that are no longer true.
TEST(Readout, TheLastPositionUntilItGrowsOld) {
  ProgramState& s = programState();
  resetProgramState(s);
  const std::int64_t now = 1000000;
  // Joins the five fields with '|' so that one string compare checks them all.
  const auto texts = [&](std::int64_t at) {
    const ReadoutTexts r = readoutTexts(s, at);
    return r.latitude + "|" + r.longitude + "|" + r.speed + "|" + r.speedOther + "|" + r.fix;
  };
  // Before any fix, every number is a placeholder of its field's width, and the fix text is empty.
  EXPECT_EQ(texts(now), "  no fix|   no fix|   -- kn|   -- km/h|") << "no position yet";
  gps::recordFix(s, {.latitude = 39.9377, .longitude = -77.10432, .speed = 12.5, .fixMode = FixMode::TwoD,
                     .satellitesUsed = 4, .receivedMs = now});
  EXPECT_EQ(texts(now), "  39.938|  -77.104|12.50 kn| 23.2 km/h|2D 4 sats");
  // A fix still counts one millisecond before FIX_STALE_MS has passed since receivedMs, and is
  // dropped at exactly FIX_STALE_MS.
  EXPECT_EQ(texts(now + FIX_STALE_MS - 1), "  39.938|  -77.104|12.50 kn| 23.2 km/h|2D 4 sats");
  EXPECT_EQ(texts(now + FIX_STALE_MS), "  no fix|   no fix|   -- kn|   -- km/h|");
  resetProgramState(s);
}

// Knots, and beside them the unit the profile asks for.
TEST(Readout, TheSpeedInKnotsAndInTheProfilesUnit) {
  ProgramState& s = programState();
  resetProgramState(s);
  const std::int64_t now = 1000000;
  struct Case {
    double knots;
    SpeedUnit unit;
    const char* speed;
    const char* other;
  };
  // Mph is knots × 1.15078: 12.5 gives 14.38, shown as 14.4, and 60 gives 69.05, shown as 69.0.
  // 99.99 knots × 1.852 = 185.18 fills all 5 characters of the km/h field as "185.2".
  const Case cases[] = {
      {12.5, SpeedUnit::KilometresPerHour, "12.50 kn", " 23.2 km/h"},
      {12.5, SpeedUnit::MilesPerHour, "12.50 kn", " 14.4 mph"},
      {0.0, SpeedUnit::KilometresPerHour, " 0.00 kn", "  0.0 km/h"},
      {60.0, SpeedUnit::MilesPerHour, "60.00 kn", " 69.0 mph"},
      {99.99, SpeedUnit::KilometresPerHour, "99.99 kn", "185.2 km/h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    s.speedUnit = c.unit;
    gps::recordFix(s, {.latitude = 39.9, .longitude = -77.1, .speed = c.knots, .receivedMs = now});
    const ReadoutTexts r = readoutTexts(s, now);
    EXPECT_EQ(r.speed, c.speed);
    EXPECT_EQ(r.speedOther, c.other);
  }
  resetProgramState(s);
}

TEST(Readout, TheProfileNamesTheSecondUnit) {
  struct Case {
    const char* profile;
    SpeedUnit unit;
  };
  // Only SPEED_UNIT=mph in the [ZE_ZAV] section switches to mph. An empty profile, an unrecognised
  // value such as knots, or the key in another section all leave km/h.
  const Case cases[] = {
      {"", SpeedUnit::KilometresPerHour},
      {"[ZE_ZAV]\nSPEED_UNIT=mph\n", SpeedUnit::MilesPerHour},
      {"[ZE_ZAV]\nSPEED_UNIT=km/h\n", SpeedUnit::KilometresPerHour},
      {"[ZE_ZAV]\nSPEED_UNIT=knots\n", SpeedUnit::KilometresPerHour},
      {"[Other]\nSPEED_UNIT=mph\n", SpeedUnit::KilometresPerHour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    // Each case writes its own temporary profile, which lasts only for that iteration.
    test_support::TempProfile profile(c.profile);
    EXPECT_EQ(speedUnitFromProfile(), c.unit);
  }
}

TEST(Readout, TheFixsQualityAsFarAsTheReceiverTellsIt) {
  struct Case {
    FixMode mode;
    int used, inView;
    const char* text;
  };
  constexpr int UNKNOWN = SATELLITES_UNKNOWN;
  // The mode comes first when it is known. Satellites read "N of M sats" when both counts are
  // known, "N sats" with only the used count, and "M in view" with only the in-view count. With
  // neither count and an unknown mode the text is empty.
  const Case cases[] = {
      {FixMode::Unknown, UNKNOWN, UNKNOWN, ""},
      {FixMode::NoFix, 0, 3, "No fix 0 of 3 sats"},
      {FixMode::TwoD, 3, UNKNOWN, "2D 3 sats"},
      {FixMode::ThreeD, 12, 24, "3D 12 of 24 sats"},
      {FixMode::ThreeD, UNKNOWN, UNKNOWN, "3D"},
      {FixMode::Unknown, 7, UNKNOWN, "7 sats"},
      {FixMode::Unknown, UNKNOWN, 9, "9 in view"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fixQualityText({.latitude = 1, .longitude = 1, .fixMode = c.mode, .satellitesUsed = c.used,
                              .satellitesInView = c.inView}),
              c.text);
  }
}

TEST(Readout, FixedWidthValuesCutAtTheirEnd) {
  struct Case {
    double value;
    int width, decimals;
    const char* text;
  };
  // Short results are padded on the left to the width. A result longer than the width is cut at
  // its end, not rounded again: 123.456 with 2 decimals is "123.46", cut to 5 as "123.4", and
  // 12345.678 is cut to 8 as "12345.67".
  const Case cases[] = {
      {39.9377, 8, 3, "  39.938"}, {-77.10432, 9, 3, "  -77.104"}, {123.456, 5, 2, "123.4"},
      {0.0, 5, 2, " 0.00"},        {-123.4567, 8, 3, "-123.457"},  {12345.678, 8, 3, "12345.67"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatReadout(c.value, c.width, c.decimals), c.text);
  }
}

// Only the face name and the average width are set, the two fields that chooseReadoutFont is
// tested on here.
platform::FontMetrics font(const char* face, int width) {
  platform::FontMetrics f;
  f.szFacename = face;
  f.lAveCharWidth = width;
  return f;
}

TEST(ReadoutFont, TheNarrowestHelvOrTmsFontInTheOrderGiven) {
  struct Case {
    const char* name;
    std::vector<platform::FontMetrics> fonts;
    std::optional<int> chosen;
  };
  // The result is an index into the list. A Helv or Tms Rmn font 4 wide beats one 5 wide wherever
  // it stands, and at equal width the first wins. Widths up to 6 are accepted and 7 is not.
  // Courier is passed over at any width, and an empty list gives no choice.
  const Case cases[] = {
      {"width 4 before width 5", {font("Helv", 5), font("Tms Rmn", 4), font("Helv", 4)}, 1},
      {"none at 4: the first at 5", {font("Helv", 8), font("Tms Rmn", 6), font("Helv", 5)}, 2},
      {"only 6 wide", {font("Helv", 8), font("Tms Rmn", 6)}, 1},
      {"Courier never", {font("Courier", 4), font("Helv", 6)}, 1},
      {"nothing narrow enough", {font("Helv", 7), font("Courier", 4)}, std::nullopt},
      {"no fonts", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chooseReadoutFont(c.fonts), c.chosen);
  }
}

TEST(DataPanel, OnDrawsTheFrameAndLabelsOnceOffRemovesIt) {
  ProgramState& s = programState();
  dataOnCommand();
  // The panel surface is shared state, so it is read under surfaceMutex, as the later checks of
  // dataPs are.
  SharedSurface panel;
  {
    std::lock_guard lock(s.surfaceMutex);
    panel = s.dataPs;
  }
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(s.dataPanelOn.load(), 1);
  EXPECT_EQ(panel->width(), DATA_PANEL_WIDTH);
  EXPECT_EQ(panel->height(), 24);
  // White inside at (1, 1), with pale grey at (3, 12) and (200, 20) and at the right side, marks
  // the frame. The black counts show label text in the spans of the first and the fix label.
  EXPECT_EQ(panel->queryPel({1, 1}), platform::CLR_WHITE);
  EXPECT_EQ(panel->queryPel({3, 12}), platform::CLR_PALEGRAY);
  EXPECT_EQ(panel->queryPel({200, 20}), platform::CLR_PALEGRAY);
  int black = 0;
  for (int x = 4; x < 60; ++x)
    for (int y = 4; y < 20; ++y) black += panel->queryPel({x, y}) == platform::CLR_BLACK;
  EXPECT_GT(black, 0) << "the label \"Latitude =\"";
  int fixLabel = 0;
  for (int x = 470; x < 500; ++x)
    for (int y = 4; y < 20; ++y) fixLabel += panel->queryPel({x, y}) == platform::CLR_BLACK;
  EXPECT_GT(fixLabel, 0) << "the label \"Fix =\"";
  EXPECT_EQ(panel->queryPel({DATA_PANEL_WIDTH - 3, 12}), platform::CLR_PALEGRAY) << "the frame's right side";

  // A second Data On must not replace the panel; Data Off drops it and clears the flag.
  dataOnCommand();
  {
    std::lock_guard lock(s.surfaceMutex);
    EXPECT_EQ(s.dataPs, panel) << "a second Data On keeps the panel";
  }
  dataOffCommand();
  {
    std::lock_guard lock(s.surfaceMutex);
    EXPECT_EQ(s.dataPs, nullptr);
  }
  EXPECT_EQ(s.dataPanelOn.load(), 0);
}

// A window procedure that returns 0 for every message, enough for a client window that only needs
// to exist.
long plainProc(platform::WindowHandle, unsigned, platform::MParam, platform::MParam) { return 0; }

TEST(MapWindow, OpensOnlyOverAShownHundredKMapOfTheTravelCollection) {
  ProgramState& s = programState();
  // Static, so the client window is created once per process and reused if this test runs again.
  static platform::WindowHandle client = platform::createMainWindow("test", {}, plainProc, std::nullopt, 640, 480);
  ASSERT_NE(client, nullptr);
  s.mainClientWindow = client;
  s.viewWidthPels = 1024;
  s.viewHeightPels = 768;
  struct Case {
    const char* name;
    TourState tourState;
    Collection collection;
    int shownIndex;
    bool opens;
  };
  // The map window opens only while tracking, in the travel collection, with resolution index 3
  // shown. Idle, the Gettysburg collection and index 2 all leave it shut.
  const Case cases[] = {
      {"GPS mode off", TourIdle, CollectionTravel, 5, false},
      {"Gettysburg", TourTracking, CollectionGettysburg, 5, false},
      {"an overview shown", TourTracking, CollectionTravel, 2, false},
      {"a 100K map shown", TourTracking, CollectionTravel, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.tourState = c.tourState;
    s.collection = c.collection;
    s.shownResolutionIndex = c.shownIndex;
    openMapWindowCommand();
    EXPECT_EQ(s.mapWindowOpen.load(), c.opens ? 1 : 0);
    if (!c.opens) continue;
    ASSERT_TRUE(platform::windowExists(s.mapFrameWindow));
    // The frame sits at the client's lower-left corner, 240 by 192, the same size as the
    // map-window rectangle in the paint tests.
    const platform::Rect frame = platform::windowFrameRect(s.mapFrameWindow);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.bottom, 0);
    EXPECT_EQ(frame.right, 240);
    EXPECT_EQ(frame.top, 192);
    EXPECT_EQ(s.mapWindowBlt[2][0], 392);
    EXPECT_EQ(s.mapWindowBlt[2][1], 288);
    {
      std::lock_guard lock(s.mapWindowMutex);
      ASSERT_NE(s.mapWindowPs, nullptr);
      // Read under mapWindowMutex; the pel at (512, 384), the middle of the 1024 by 768 view, is
      // expected green.
      EXPECT_EQ(s.mapWindowPs->queryPel({512, 384}), platform::CLR_GREEN);
    }
    // Open again while open: the same window.
    const platform::WindowHandle open = s.mapFrameWindow;
    // A second open while the window is open keeps the same frame window handle.
    openMapWindowCommand();
    EXPECT_EQ(s.mapFrameWindow.load(), open);
  }
  // Closing clears the flag and destroys the frame. Setting tourState back to idle keeps later
  // tests out of tracking mode.
  closeMapWindow(programState());
  EXPECT_EQ(s.mapWindowOpen.load(), 0);
  EXPECT_FALSE(platform::windowExists(s.mapFrameWindow));
  s.tourState = TourIdle;
}

}  // namespace
