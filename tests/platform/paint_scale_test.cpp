// The window layer on a screen of device pixel ratio 2 (QT_SCALE_FACTOR=2, set before the GUI
// test main makes the application): the paint surface has the widget's device pels, so a map
// surface of scale 2 reaches the screen pel for pel.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/surface.h"
#include "platform/window.h"

namespace platform {
QWidget* clientWidgetOf(WindowHandle window);
}

namespace {

using namespace platform;

const bool screenScaled = [] {
  setenv("QT_SCALE_FACTOR", "2", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return true;
}();

struct Painted {
  int scale = 0, width = 0, height = 0;
};
Painted painted;
std::shared_ptr<Surface> shownMap;

long paintMap(WindowHandle window, unsigned message, MParam, MParam) {
  if (message != WM_PAINT) return 0;
  Surface* target = paintSurface(window);
  if (target == nullptr || !shownMap) return 0;
  painted = {target->scale(), target->width(), target->height()};
  const std::array<Point, 3> points{{{0, 0}, {target->width(), target->height()}, {0, 0}}};
  target->bitBlt(*shownMap, points);
  return 0;
}

TEST(PaintScale, TheDisplayScaleIsTheScreensPixelRatio) {
  ASSERT_TRUE(screenScaled);
  EXPECT_EQ(displayScale(), 2);
}

TEST(PaintScale, AMapOfTheScreensScaleIsPaintedPelForPel) {
  shownMap = filledSurface(120, 90, CLR_PALEGRAY, 2);
  shownMap->setColor(CLR_BLUE);
  shownMap->move({5, 5});
  shownMap->line({110, 47});
  const WindowHandle client = createMainWindow("paint scale", {}, paintMap, std::nullopt, 120, 90);
  QWidget* widget = clientWidgetOf(client);
  ASSERT_NE(widget, nullptr);
  const QImage shot = widget->grab().toImage();
  EXPECT_EQ(painted.scale, 2);
  EXPECT_EQ(painted.width, widget->width());
  EXPECT_EQ(painted.height, widget->height());
  ASSERT_EQ(shot.width(), 2 * widget->width());
  ASSERT_EQ(shot.height(), 2 * widget->height());
  // Device pels counted upward from the lower-left corner, in both pictures.
  const QImage& map = shownMap->image();
  int blue = 0;
  for (int y = 0; y < std::min(shot.height(), map.height()); ++y) {
    for (int x = 0; x < std::min(shot.width(), map.width()); ++x) {
      const QRgb want = map.pixel(x, map.height() - 1 - y) & 0xFFFFFF, got = shot.pixel(x, shot.height() - 1 - y) & 0xFFFFFF;
      ASSERT_EQ(got, want) << "device pel " << x << "," << y;
      blue += got == 0x0000FF;
    }
  }
  EXPECT_GT(blue, 400) << "the line is on the screen";
  destroyWindow(frameOf(client));
}

}  // namespace
