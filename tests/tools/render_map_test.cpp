/*
 * Runs the built render_map tool as a child process against a temporary drive C and checks the
 * PNGs it writes, its exit code and the lines it prints. SetUp creates four empty catalogue files
 * under c:\100K and a two-million data set holding one boundary line and one closed lake with a
 * seed point, all placed by pel through at(). run writes `data` to the drive before every launch,
 * so a test that changes `data` (such as `missing`) affects the next run. The pixel lookups flip
 * y, so the tests address the picture from the bottom up.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "mapdraw/view_geometry.h"
#include "tests/mapdraw/two_million_fixture.h"
#include "tests/support/process.h"

namespace {

using namespace test_support;

// TOOL_PATH is supplied at build time as the path of the tool under test.
const std::string TOOL = TOOL_PATH;

constexpr double LATITUDE = 38.5;
constexpr double LONGITUDE = -78.5;

// Micro-degrees of the given pel in the level-2 view around (LATITUDE, LONGITUDE).
mapdata::DexPoint at(int x, int y) {
  // Worked from the code: x = 1023 gives originX - 0.5 * 1e6 / scaleX, half a pel inside originX,
  // and y = 0 gives originY + 0.5 pel, so originX is the right edge and originY the bottom edge.
  // The added 0.5 aims at a pel's centre, so truncating to integers never lands on a pel's border.
  const mapdraw::OverviewView v = mapdraw::overviewView(450000.0, 1024, 768, LATITUDE * 1e6, LONGITUDE * 1e6);
  return {static_cast<std::int32_t>(v.originX - (1024 - x - 0.5) * 1e6 / v.scaleX),
          static_cast<std::int32_t>(v.originY + (y + 0.5) * 1e6 / v.scaleY)};
}

class RenderMap : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureGui();
    // The catalogue files only need to exist; NoCatalogueNoDrawing deletes this folder to get the
    // missing-master message.
    for (const char* name : {"MAPHYXXX.DEX", "MAPMTXXX.DEX", "MAPRDXXX.DEX", "MAPRRXXX.DEX"}) {
      drives.write(std::string("c:\\100K\\") + name, "");
    }
    // A horizontal boundary across pel row 400, from x 100 to x 900, which
    // DrawsTheOverviewOfALevel samples at (500, 400).
    data.lines("VA", BD).line(1600000, 0, 0, 3, 3, std::vector<mapdata::DexPoint>{at(100, 400), at(900, 400)});
    auto& hy = data.lines("VA", HY);
    // A square ring from pel 200 to 300 on each axis; the first point is repeated at the end to
    // close it.
    hy.line(4210000, 0, 0, 0, 0,
            std::vector<mapdata::DexPoint>{at(200, 200), at(300, 200), at(300, 300), at(200, 300), at(200, 200)});
    const mapdata::DexPoint seed = at(250, 250);
    // The seed sits inside the ring at (250, 250), the pel the tests expect blue when filled and
    // grey under --fast.
    hy.point(seed.x, seed.y, 0, 1);
  }

  testsupport::ProcessResult run(const std::vector<std::string>& args) {
    data.writeTo(drives);
    // Only drive C is mapped for the child, through the environment variable.
    return testsupport::runProcess(TOOL, args, {{"QUENDREL_DRIVES", "C=" + drives.root('C').string()}});
  }

  // Output files are placed at drive C's host root, so they are removed with the temporary drive.
  std::string out(const char* name) const { return (drives.root('C') / name).string(); }

  TempDrives drives{'C'};
  TwoMillionData data;
};

TEST_F(RenderMap, DrawsTheOverviewOfALevel) {
  const auto result = run({"--level", "2", "--center", "38.5,-78.5", "--out", out("map.png")});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "state 4\n");
  QImage image(QString::fromStdString(out("map.png")));
  ASSERT_EQ(image.width(), 1024);
  ASSERT_EQ(image.height(), 768);
  // The mask drops the alpha byte, and 767 - y turns the bottom-up y into a QImage row.
  auto pel = [&](int x, int y) { return image.pixel(x, 767 - y) & 0xffffff; };
  EXPECT_EQ(pel(500, 400), 0xffffffu) << "the boundary";
  EXPECT_EQ(pel(250, 250), 0x0000ffu) << "the lake, filled";
  // (500, 600) lies away from the boundary and the lake, so it shows the background grey.
  EXPECT_EQ(pel(500, 600), 0xccccccu);
}

// At device scale 2 the picture has twice the pels each way: the boundary twice as many device
// rows, the lake filled up to its outline.
TEST_F(RenderMap, DrawsAtDeviceScaleTwo) {
  const auto result = run({"--level", "2", "--center", "38.5,-78.5", "--out", out("map.png"), "--scale", "2"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  QImage image(QString::fromStdString(out("map.png")));
  ASSERT_EQ(image.width(), 2048);
  ASSERT_EQ(image.height(), 1536);
  auto pel = [&](int x, int y) { return image.pixel(x, 1535 - y) & 0xffffff; };
  // The boundary is a thick line: two pels, four device rows.
  EXPECT_EQ(pel(1000, 799), 0xccccccu);
  // At scale 2 the boundary's row 400 starts at device row 800; rows 799 and 804 on either side
  // must stay background.
  for (int y = 800; y < 804; ++y) EXPECT_EQ(pel(1000, y), 0xffffffu) << "the boundary at " << y;
  EXPECT_EQ(pel(1000, 804), 0xccccccu);
  // (500, 500) is the seed's (250, 250) doubled.
  EXPECT_EQ(pel(500, 500), 0x0000ffu) << "the lake, filled";
  // (700, 500) is x 350 at scale 1, beyond the lake's east edge at 300.
  EXPECT_EQ(pel(700, 500), 0xccccccu) << "and nothing beyond its shore";
}

TEST_F(RenderMap, FastDrawLeavesTheLakeUnfilled) {
  const auto result = run({"--level", "2", "--center", "38.5,-78.5", "--out", out("map.png"), "--fast"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  QImage image(QString::fromStdString(out("map.png")));
  // The same seed pel as in the full draw, which here must stay the background grey.
  EXPECT_EQ(image.pixel(250, 767 - 250) & 0xffffff, 0xccccccu);
}

TEST_F(RenderMap, MapWindowOverviewIsWrittenToo) {
  const auto result =
      run({"--level", "4", "--center", "38.5,-78.5", "--out", out("map.png"), "--map-window", out("window.png")});
  QImage window(QString::fromStdString(out("window.png")));
  ASSERT_EQ(window.width(), 1024);
  // The window image is read without flipping y; any pel the tool left undrawn is expected green.
  EXPECT_EQ(window.pixel(100, 100) & 0xffffff, 0x00ff00u) << "green where nothing was drawn";
  // Either final state is accepted for level 4.
  EXPECT_TRUE(result.out.ends_with("state 5\n") || result.out.ends_with("state 4\n")) << result.out;
}

TEST_F(RenderMap, MessagesAndTheFinalState) {
  struct Case {
    const char* name;
    const char* missing;
    std::string output;
  };
  // A missing overview file is no overview map there, said plainly, not a file that failed.
  const Case cases[] = {
      {"a missing 2000K file", "VABDLE01.DEX",
       "message: Overview map (levels 1 to 3): No overview map of this area on the drives.\nstate 5\n"},
      {"missing route names", "MDTRARDM.DEX",
       "message: Overview map (levels 1 to 3): No overview map of this area on the drives.\nstate 5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before run, so the writeTo inside run sees it; both cases expect exit 1, the same
    // message and state 5.
    data.missing = {c.missing};
    const auto result = run({"--level", "2", "--center", "38.5,-78.5", "--out", out("map.png")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, c.output);
  }
}

TEST_F(RenderMap, NoCatalogueNoDrawing) {
  // Removing the folder takes all four catalogue files with it.
  std::filesystem::remove_all(drives.root('C') / "100K");
  const auto result = run({"--level", "2", "--center", "38.5,-78.5", "--out", out("map.png")});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "message: Digital Line Graphs 17: Unable to find MAP MASTER file.\nstate 2\n");
}

TEST_F(RenderMap, BadArguments) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {},
           {"--level", "7", "--center", "38.5,-78.5", "--out", "x.png"},
           {"--level", "2", "--center", "38.5", "--out", "x.png"},
           {"--level", "2", "--center", "38.5,-78.5"},
           {"--level", "2", "--center", "38.5,-78.5", "--out", "x.png", "--scale", "0"},
           {"--level", "2", "--center", "38.5,-78.5", "--out", "x.png", "--scale", "5"},
           {"--level", "2", "--center", "38.5,-78.5", "--out", "x.png", "--scale", "2x"},
       }) {
    // Run without any drive mapping; each malformed command, including level 7 and the scales 0, 5
    // and 2x, must exit 2 with the usage text on standard error.
    const auto result = testsupport::runProcess(TOOL, args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("usage: render_map"), std::string::npos);
  }
}

}  // namespace
