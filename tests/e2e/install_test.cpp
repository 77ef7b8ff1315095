// The program as a user installs it: cmake --install into a staging folder, then the installed
// program started offscreen with nothing configured, on the installed demo drive.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/process.h"
#include "tests/support/snapshot.h"

namespace fs = std::filesystem;

namespace {

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(Install, InstalledProgramStartsOnTheInstalledDemoDrive) {
  const testsupport::TempFolder dir("quendrel-install-");
  const fs::path stage = dir / "stage";
  const fs::path prefix = stage / "usr";
  const auto install = testsupport::runProcess(CMAKE_COMMAND, {"--install", QUENDREL_BUILD_DIR, "--prefix", "/usr"},
                                               {{"DESTDIR", stage.string()}}, std::chrono::minutes(5));
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;

  for (const char* file : {"bin/quendrel", "bin/render_map", "bin/nmea_replay", "bin/dlg2dex", "bin/utm",
                           "share/quendrel/demo/100K/MAPHYXXX.DEX", "share/quendrel/demo/2000K/VATRLE01.DEX",
                           "share/quendrel/demo/100K/zodizudo/sitefile.cfg", "share/applications/quendrel.desktop",
                           "share/icons/hicolor/scalable/apps/quendrel.svg"}) {
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
  }
  std::ifstream desktop(prefix / "share/applications/quendrel.desktop");
  const std::string entry((std::istreambuf_iterator<char>(desktop)), std::istreambuf_iterator<char>());
  EXPECT_NE(entry.find("\nExec=quendrel\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nIcon=quendrel\n"), std::string::npos) << entry;

  // A receiver parked on Monument Street in Concord, on the installed replayer.
  std::ofstream(dir / "journey.txt") << "42.4684 -71.3488 1 600\n42.4684 -71.3487 1\n";

  // Nothing configured: no drive map, a profile without drives, no data folder of the user's.
  unsetenv("QUENDREL_DRIVES");
  std::ofstream(dir / "script.txt") << "menu 325\nmenu 267\nwait-published 60000\n"
                                    << "snapshot " << (dir / "map.png").string() << "\nmenu 268\nmenu 265\n";
  // No folder c in the run's folder: the launcher leaves the drive map out.
  const auto run = testsupport::runProgramOnJourney(dir.string(), {"--rate", "4"}, std::chrono::seconds(120),
                                                    {{"XDG_DATA_HOME", (dir / "data").string()}},
                                                    (prefix / "bin").string());
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Told once, naming the installed drive, not the source tree's.
  EXPECT_EQ(countOf(run.err, "using the demo drive"), 1) << run.err;
  EXPECT_NE(run.err.find("using the demo drive " + (prefix / "share/quendrel/demo").string() + " as C:"),
            std::string::npos)
      << run.err;
  const QImage map(QString::fromStdString((dir / "map.png").string()));
  ASSERT_FALSE(map.isNull()) << run.err;
  EXPECT_GT(test_support::drawnPels(map), 500) << "no Concord map drawn from the installed drive";
}
