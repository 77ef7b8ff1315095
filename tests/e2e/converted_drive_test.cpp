// A drive made by a converter alone: the USGS DLG transfers of the Concord, Massachusetts
// quadrangle turned into 100K maps by tools/dlg2dex, and no 2000K overview. GPS mode starts on
// it at a level that has maps around the traveller, and a level without maps says so in plain
// words, once, without stopping anything.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/process.h"
#include "tests/support/snapshot.h"
#include "tests/support/testdata.h"

namespace fs = std::filesystem;

namespace {

// Concord, by the Old North Bridge, inside the quadrangle.
constexpr double LATITUDE = 42.4601;
constexpr double LONGITUDE = -71.3496;

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The title lines the script's "title" command wrote, in order.
std::vector<std::string> titles(const std::string& err) {
  std::vector<std::string> found;
  const std::string mark = "script: title ";
  for (std::size_t at = err.find(mark); at != std::string::npos; at = err.find(mark, at + 1)) {
    const std::size_t start = at + mark.size();
    found.push_back(err.substr(start, err.find('\n', start) - start));
  }
  return found;
}

// A traveller who starts GPS mode with the level chosen left at its first-run value, level 2 of
// the overview, which this drive does not have. With his last fix in Concord kept in the profile,
// the first map is the nearest level with maps there, level 4, and nothing is said; on a first
// run the first drawing is made at Gettysburg, where no level has maps, and says there is no
// overview map, and his first fix brings the map of Concord at level 4. Choosing level 3 then
// says there is no overview map of Concord, once, and leaves the map of Concord shown.
TEST(ConvertedDrive, GpsStartsAtTheNearestLevelWithMapsAndALevelWithoutSaysSo) {
  QUENDREL_NEEDS_TESTDATA("dlg/concord-ma");
  char kept[128];
  std::snprintf(kept, sizeof kept, "[ZE_ZAV]\nLAST_LATITUDE=%.6f\nLAST_LONGITUDE=%.6f\n", LATITUDE, LONGITUDE);
  struct Case {
    const char* name;
    std::string profile;
    int boxesBeforeLevel3;
  };
  const Case cases[] = {{"the last fix kept", kept, 0}, {"a first run", "", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testsupport::TempFolder dir("quendrel-converted-");
    const fs::path transfers = test_support::testdataPath("dlg/concord-ma");
    fs::create_directories(dir / "c");
    const testsupport::ProcessResult converted = testsupport::runProcess(
        testsupport::builtProgram("dlg2dex"),
        {"--drive", (dir / "c").string(), (transfers / "HY01CATD.DDF").string(), (transfers / "RD01CATD.DDF").string(),
         (transfers / "RR01CATD.DDF").string(), (transfers / "MT01CATD.DDF").string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.out << converted.err;
    ASSERT_FALSE(fs::exists(dir / "c" / "2000K")) << "a converted drive has no overview";

    std::ofstream(dir / "profile.ini") << c.profile;
    {
      // Standing in Concord for longer than the run lasts.
      char line[128];
      std::snprintf(line, sizeof line, "%.6f %.6f 1 600\n%.6f %.6f 0\n", LATITUDE, LONGITUDE, LATITUDE + 0.001,
                    LONGITUDE);
      std::ofstream(dir / "journey.txt") << line;
    }
    std::ofstream(dir / "script.txt") << "menu 267\n"  // GPS
                                         "wait-published 60000\n"
                                         "title\n"
                                         "snapshot " << (dir / "start.png").string() << "\n"
                                         "echo level 3\n"
                                         "menu 323\n"
                                         "wait-drawn 60000\n"
                                         "wait 500\n"
                                         "title\n"
                                         "snapshot " << (dir / "after.png").string() << "\n"
                                         "menu 268\n"  // Reset
                                         "menu 265\n";
    const testsupport::ProcessResult run =
        testsupport::runProgramOnJourney(dir.string(), {"--step", "1"}, std::chrono::seconds(150));
    ASSERT_FALSE(run.timedOut) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;

    // No DOS path and no processing error: plain boxes, each failure told once.
    EXPECT_EQ(run.err.find("Unable to open"), std::string::npos) << run.err;
    const std::size_t level3 = run.err.find("script: level 3");
    ASSERT_NE(level3, std::string::npos) << run.err;
    EXPECT_EQ(countOf(run.err.substr(0, level3), "message:"), c.boxesBeforeLevel3) << run.err;
    EXPECT_EQ(countOf(run.err.substr(level3), "message:"), 1) << run.err;
    EXPECT_EQ(countOf(run.err, "message: Overview map (levels 1 to 3): No overview map of this area on the drives."),
              c.boxesBeforeLevel3 + 1)
        << run.err;

    // The first map is level 4, drawn from the converted sheet, and the title says so; it stays.
    const std::vector<std::string> said = titles(run.err);
    ASSERT_EQ(said.size(), 2u) << run.err;
    EXPECT_EQ(said[0], "Quendrel - Digital Line Graph - Map Resolution 4");
    EXPECT_EQ(said[1], "Quendrel - Digital Line Graph - Map Resolution 4");
    for (const char* name : {"start.png", "after.png"}) {
      SCOPED_TRACE(name);
      const QImage map(QString::fromStdString((dir / name).string()));
      ASSERT_FALSE(map.isNull()) << run.err;
      EXPECT_GT(test_support::drawnPels(map), 500) << "the roads and water of Concord";
    }
  }
}

}  // namespace
