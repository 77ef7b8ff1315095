// The program in a real window, as a user sees it: an X server (Xvfb, a 1280 by 1024 screen) and a
// window manager (openbox) started by the test, the program on a copy of the demo drive with a
// receiver played by nmea_replay. The window must open wholly on the screen, a maximised window
// must be filled by its map, a scale factor of 2 must draw sharp lines, and a site card must be
// shown whole.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int SCREEN_WIDTH = 1280;
constexpr int SCREEN_HEIGHT = 1024;

// The program on a path of the environment's PATH, or empty.
std::string onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// An X server with a window manager, for as long as the object lives.
class RealDisplay {
 public:
  // Empty when the server or the window manager cannot be started; why() says why.
  RealDisplay() {
    const std::string xvfb = onPath("Xvfb");
    const std::string openbox = onPath("openbox");
    const std::string xprop = onPath("xprop");
    if (xvfb.empty() || openbox.empty() || xprop.empty()) {
      why_ = "Xvfb, openbox and xprop are needed (Debian: xvfb openbox x11-utils; make deps installs them)";
      return;
    }
    const std::string screen = std::to_string(SCREEN_WIDTH) + "x" + std::to_string(SCREEN_HEIGHT) + "x24";
    // -displayfd 1: the server picks a free display and writes its number on standard output.
    server_ = std::make_unique<testsupport::BackgroundProcess>(
        xvfb, std::vector<std::string>{"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"}, true);
    const std::string number = server_->firstLine(std::chrono::seconds(20));
    if (number.empty()) {
      why_ = "Xvfb named no display";
      return;
    }
    display_ = ":" + number;
    manager_ = std::make_unique<testsupport::BackgroundProcess>(
        onPath("env"), std::vector<std::string>{"DISPLAY=" + display_, openbox, "--sm-disable"}, true);
    // The window manager is running once it has named itself on the root window.
    for (int i = 0; i < 200; ++i) {
      const testsupport::ProcessResult check =
          testsupport::runProcess(xprop, {"-display", display_, "-root", "_NET_SUPPORTING_WM_CHECK"});
      if (check.out.find("window id") != std::string::npos) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why_ = "openbox did not start on " + display_;
    display_.clear();
  }

  const std::string& display() const { return display_; }
  const std::string& why() const { return why_; }

 private:
  std::unique_ptr<testsupport::BackgroundProcess> server_;
  std::unique_ptr<testsupport::BackgroundProcess> manager_;
  std::string display_;
  std::string why_;
};

// "script: geometry frame X Y W H client W H screen W H ratio R"
struct Geometry {
  int frameX = 0, frameY = 0, frameWidth = 0, frameHeight = 0;
  int clientWidth = 0, clientHeight = 0;
  int screenWidth = 0, screenHeight = 0;
  double ratio = 0.0;
};
std::vector<Geometry> geometries(const std::string& err) {
  std::vector<Geometry> found;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    Geometry g;
    if (std::sscanf(line.c_str(), "script: geometry frame %d %d %d %d client %d %d screen %d %d ratio %lf", &g.frameX,
                    &g.frameY, &g.frameWidth, &g.frameHeight, &g.clientWidth, &g.clientHeight, &g.screenWidth,
                    &g.screenHeight, &g.ratio) == 9) {
      found.push_back(g);
    }
  }
  return found;
}

// A run of the program on a copy of the demo drive, in a real window.
struct WindowRun {
  testsupport::TempFolder dir{"quendrel-window-"};
  testsupport::ProcessResult result;

  QImage snapshot(const std::string& name) const {
    return QImage(QString::fromStdString((dir / name).string()));
  }

  // The journey's lines (lat lon knots [wait]) and the script, with @DIR@ standing for the folder.
  void run(const RealDisplay& display, const std::string& journey, const std::string& script,
           std::map<std::string, std::string> env = {}) {
    const char* source = std::getenv("QUENDREL_SOURCE_DIR");
    ASSERT_TRUE(source) << "QUENDREL_SOURCE_DIR names the source tree";
    fs::copy(fs::path(source) / "data" / "demo", dir / "c", fs::copy_options::recursive);
    std::ofstream(dir / "journey.txt") << journey;
    std::string text = script;
    for (std::size_t at; (at = text.find("@DIR@")) != std::string::npos;) text.replace(at, 5, dir.string());
    std::ofstream(dir / "script.txt") << text;
    env["DISPLAY"] = display.display();
    env["QUENDREL_AUDIO"] = "null";
    result = testsupport::runProgramOnJourney(dir.string(), {"--rate", "1"}, std::chrono::seconds(240), env);
  }
};

// Standing by the Old Manse in Concord, on the demo's 100K map, for longer than a run lasts.
constexpr const char* STANDING_IN_CONCORD = "42.4670 -71.3480 1 900\n42.4671 -71.3480 0\n";

// The window's own colour, where nothing is painted (Qt's default palette).
bool windowColour(QRgb p) {
  const int r = qRed(p), g = qGreen(p), b = qBlue(p);
  return r == g && g == b && r >= 0xe0 && r <= 0xf0;
}

int windowColourPels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += windowColour(image.pixel(x, y));
  return n;
}

class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (display.display().empty()) GTEST_SKIP() << display.why();
  }
  RealDisplay display;
};

TEST_F(RealWindow, OpensWhollyOnTheScreenAndAMaximisedWindowIsFilledByItsMap) {
  WindowRun run;
  run.run(display, STANDING_IN_CONCORD,
          "wait 1000\n"
          "geometry\n"
          "menu 325\n"  // level 5
          "menu 267\n"  // GPS
          "wait-published 60000\n"
          "snapshot @DIR@/default.png\n"
          // The map of the new size is asked for once the size has rested, and shown when no
          // drawing is left to publish (a map of the old size may be published first).
          "maximize\n"
          "wait 1000\n"
          "wait-drawn 60000\n"
          "wait 300\n"
          "geometry\n"
          "snapshot @DIR@/maximised.png\n"
          "menu 268\n"
          "menu 265\n");
  ASSERT_FALSE(run.result.timedOut) << run.result.err;
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  const std::vector<Geometry> g = geometries(run.result.err);
  ASSERT_EQ(g.size(), 2u) << run.result.err;

  // Opened wholly on the screen, with its frame, at the map's least size.
  const Geometry& first = g[0];
  EXPECT_EQ(first.screenWidth, SCREEN_WIDTH);
  EXPECT_EQ(first.screenHeight, SCREEN_HEIGHT);
  EXPECT_GE(first.frameX, 0);
  EXPECT_GE(first.frameY, 0);
  EXPECT_LE(first.frameX + first.frameWidth, SCREEN_WIDTH);
  EXPECT_LE(first.frameY + first.frameHeight, SCREEN_HEIGHT);
  EXPECT_GT(first.frameHeight, first.clientHeight) << "the window manager's frame and the menu are around it";
  EXPECT_EQ(first.clientWidth, 1024);
  EXPECT_EQ(first.clientHeight, 768);

  const QImage atFirst = run.snapshot("default.png");
  ASSERT_FALSE(atFirst.isNull()) << run.result.err;
  EXPECT_EQ(windowColourPels(atFirst), 0) << "the map covers the whole client";

  // Maximised: the client takes the screen's width and the map fills it, no band above or beside.
  const Geometry& maximised = g[1];
  EXPECT_EQ(maximised.clientWidth, SCREEN_WIDTH);
  EXPECT_GT(maximised.clientHeight, SCREEN_HEIGHT - 100);
  const QImage big = run.snapshot("maximised.png");
  ASSERT_FALSE(big.isNull()) << run.result.err;
  EXPECT_EQ(big.width(), maximised.clientWidth);
  EXPECT_EQ(big.height(), maximised.clientHeight);
  // A map of the old size would leave the window's colour in a band above it and beside it.
  EXPECT_EQ(windowColourPels(big), 0) << "the map fills the maximised window";
}

// Of the 2 by 2 blocks of device pels (at even places) that hold anything but the map's ground,
// the share that is not one colour: none when the map is drawn at half the pels and doubled.
double mixedBlockShare(const QImage& image) {
  int drawn = 0, mixed = 0;
  for (int y = 0; y + 1 < image.height(); y += 2)
    for (int x = 0; x + 1 < image.width(); x += 2) {
      const QRgb a = image.pixel(x, y), b = image.pixel(x + 1, y), c = image.pixel(x, y + 1), d = image.pixel(x + 1, y + 1);
      const QRgb ground = 0xffcccccc;
      if (a == ground && b == ground && c == ground && d == ground) continue;
      ++drawn;
      mixed += !(a == b && b == c && c == d);
    }
  return drawn ? static_cast<double>(mixed) / drawn : 0.0;
}

TEST_F(RealWindow, AtAScaleFactorOfTwoTheMapIsDrawnAtTheDevicesPels) {
  WindowRun run;
  run.run(display, STANDING_IN_CONCORD,
          "wait 500\n"
          "menu 325\n"
          "menu 267\n"
          "wait-published 60000\n"
          "geometry\n"
          "snapshot @DIR@/ratio2.png\n"
          "menu 268\n"
          "menu 265\n",
          {{"QT_SCALE_FACTOR", "2"}});
  ASSERT_FALSE(run.result.timedOut) << run.result.err;
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  const std::vector<Geometry> g = geometries(run.result.err);
  ASSERT_EQ(g.size(), 1u) << run.result.err;
  EXPECT_EQ(g[0].ratio, 2.0);
  const QImage image = run.snapshot("ratio2.png");
  ASSERT_FALSE(image.isNull()) << run.result.err;
  EXPECT_EQ(image.width(), 2 * g[0].clientWidth) << "the snapshot holds the device's pels";
  // Lines and letters at the device's pels: their edges fall inside the 2 by 2 blocks.
  EXPECT_GT(mixedBlockShare(image), 0.15);
}

TEST_F(RealWindow, ASiteCardIsShownWholeAtTheDefaultSize) {
  // Walking up to the North Bridge, the first site of the demo's Parks tour, and staying there;
  // a snapshot a second.
  constexpr int SHOTS = 50;
  WindowRun run;
  std::ostringstream script;
  script << "wait 500\nmenu 289\nmenu 267\n";  // Parks, then GPS
  for (int i = 0; i < SHOTS; ++i) script << "wait 1000\nsnapshot @DIR@/s" << i << ".png\n";
  script << "menu 268\nmenu 265\n";
  run.run(display, "42.4688 -71.3506 4\n42.4690 -71.3509 1 900\n42.4691 -71.3509 0\n", script.str());
  ASSERT_FALSE(run.result.timedOut) << run.result.err;
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;

  const QImage card(QString::fromStdString((run.dir / "c" / "100K" / "zodizudo" / "pict1001.bmp").string()));
  ASSERT_FALSE(card.isNull());
  // Where a whole card stands in the window: the largest box of its shape, centred.
  std::optional<double> best;
  for (int i = 0; i < SHOTS; ++i) {
    const QImage shot = run.snapshot("s" + std::to_string(i) + ".png");
    if (shot.isNull()) continue;
    const double scale = std::min(static_cast<double>(shot.width()) / card.width(),
                                  static_cast<double>(shot.height()) / card.height());
    const int w = static_cast<int>(card.width() * scale + 0.5), h = static_cast<int>(card.height() * scale + 0.5);
    const int x0 = (shot.width() - w) / 2, y0 = (shot.height() - h) / 2;
    const QImage expected = card.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double difference = 0.0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const QRgb a = shot.pixel(x0 + x, y0 + y), b = expected.pixel(x, y);
        difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
      }
    difference /= 3.0 * w * h;
    if (!best || difference < *best) best = difference;
  }
  ASSERT_TRUE(best) << run.result.err;
  // Every pel of the card, its last line and its edges included, where it belongs.
  EXPECT_LT(*best, 4.0) << run.result.err;
}

}  // namespace
