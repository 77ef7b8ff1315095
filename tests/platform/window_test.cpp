#include "platform/window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <optional>
#include <vector>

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

// The sizes the main window's procedure was told of.
std::vector<std::pair<int, int>> toldSizes;

long recordingProc(platform::WindowHandle, unsigned message, platform::MParam, platform::MParam mp2) {
  if (message == platform::WM_SIZE) toldSizes.emplace_back(platform::paramLow(mp2), platform::paramHigh(mp2));
  return 0;
}
long childProc(platform::WindowHandle, unsigned, platform::MParam, platform::MParam) { return 0; }

// Runs the window thread's events for a while, as the message loop would.
void runEventsFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(MainWindowSize, AResizeIsToldOnceItHasRestedAndChildWindowsKeepTheirCorner) {
  platform::WindowHandle client = platform::createMainWindow("test", {}, recordingProc, std::nullopt, 640, 480);
  ASSERT_TRUE(client);
  // The map window's place: the lower-left corner of the client.
  platform::WindowHandle child = platform::createChildWindow(client, 0, 0, 240, 192, childProc);
  ASSERT_TRUE(child);
  runEventsFor(400);
  toldSizes.clear();

  // A drag of the frame's edge: many sizes in a row, the last one kept.
  const platform::Rect before = platform::windowRect(client);
  for (int step = 1; step <= 5; ++step) {
    platform::setMainClientSize(before.right + 40 * step, before.top + 30 * step);
    runEventsFor(20);
  }
  runEventsFor(400);
  const platform::Rect after = platform::windowRect(client);
  EXPECT_EQ(after.right, before.right + 200);
  EXPECT_EQ(after.top, before.top + 150);
  ASSERT_EQ(toldSizes.size(), 1u) << "one size, once the drag has rested";
  EXPECT_EQ(toldSizes[0], std::make_pair(after.right, after.top));

  // The child window still stands at the lower-left corner.
  const platform::Rect childFrame = platform::windowFrameRect(child);
  EXPECT_EQ(childFrame.left, 0);
  EXPECT_EQ(childFrame.bottom, 0);
}

}  // namespace
