#include "platform/window.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using platform::WindowPlacement;

// A screen of 1280 by 1024 with a panel of 30 pels along its top.
constexpr WindowPlacement SCREEN{0, 30, 1280, 994, false};
constexpr int FRAME_WIDTH = 8;    // the borders, left and right together
constexpr int FRAME_HEIGHT = 56;  // title bar, menu and bottom border

TEST(WindowPlacement, TheWindowOpensWhollyOnTheScreen) {
  struct Case {
    const char* name;
    std::optional<WindowPlacement> saved;
    WindowPlacement expected;
  };
  const Case cases[] = {
      {"first run: the preferred size, centred", std::nullopt, {124, 115, 1024, 768, false}},
      {"a saved place that fits is kept", WindowPlacement{40, 60, 900, 700, false}, {40, 60, 900, 700, false}},
      {"kept maximised", WindowPlacement{40, 60, 900, 700, true}, {40, 60, 900, 700, true}},
      {"off the right and bottom: moved in", WindowPlacement{900, 800, 900, 700, false}, {372, 268, 900, 700, false}},
      {"off the left and top (a screen that shrank): moved in", WindowPlacement{-300, -50, 640, 480, false},
       {0, 30, 640, 480, false}},
      {"larger than the screen: shrunk to it", WindowPlacement{0, 0, 2000, 1500, false}, {0, 30, 1272, 938, false}},
      {"a saved size of nothing: as a first run", WindowPlacement{10, 10, 0, 480, false}, {124, 115, 1024, 768, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowPlacement p = platform::placementOnScreen(c.saved, SCREEN, 1024, 768, FRAME_WIDTH, FRAME_HEIGHT);
    EXPECT_EQ(p, c.expected);
    // Wholly on the screen, frame included.
    EXPECT_GE(p.x, SCREEN.x);
    EXPECT_GE(p.y, SCREEN.y);
    EXPECT_LE(p.x + p.width + FRAME_WIDTH, SCREEN.x + SCREEN.width);
    EXPECT_LE(p.y + p.height + FRAME_HEIGHT, SCREEN.y + SCREEN.height);
  }
}

TEST(WindowPlacement, OnAScreenSmallerThanThePreferredSizeTheWindowTakesAllOfIt) {
  const WindowPlacement small{0, 0, 800, 600, false};
  const WindowPlacement p = platform::placementOnScreen(std::nullopt, small, 1024, 768, FRAME_WIDTH, FRAME_HEIGHT);
  EXPECT_EQ(p, (WindowPlacement{0, 0, 792, 544, false}));
}

}  // namespace
