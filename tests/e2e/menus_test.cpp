// The menu says what state the program is in, and the keys, the wheel and the Help menu do what a
// user of today expects.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
  testsupport::TempFolder dir{"quendrel-menus-"};
  testsupport::ProcessResult result;
};

void runScript(ProgramRun& run, const std::string& script, const std::map<std::string, std::string>& env = {},
               std::chrono::seconds timeout = std::chrono::seconds(60)) {
  fs::create_directories(run.dir / "c");
  std::ofstream(run.dir / "script.txt") << script;
  run.result = testsupport::runProgramOnScript(run.dir.string(), "", timeout, env);
}

// The ids of every "script: marks ..." line, in order.
std::vector<std::string> marksLines(const std::string& err) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("script: marks")) lines.push_back(line.substr(std::string("script: marks").size()));
  return lines;
}

}  // namespace

// Each step changes the state by a command, a key or the wheel; the marks shown after it are the
// state's, one item of each group.
TEST(Menus, MarksFollowCommandsKeysAndTheWheel) {
  struct Step {
    const char* action;
    const char* marks;  // the marked ids in menu order
  };
  const Step steps[] = {
      {"", " 241 802 776 804 273 299 324 285 806 542"},  // as a new program starts
      {"menu 242", " 242 802 776 804 273 299 324 285 806 542"},
      {"menu 801", " 242 801 776 804 273 299 324 285 806 542"},
      {"menu 775", " 242 801 775 804 273 299 324 285 806 542"},
      {"menu 803", " 242 801 775 803 273 299 324 285 806 542"},
      {"menu 272", " 242 801 775 803 272 299 324 285 806 542"},
      {"menu 541", " 242 801 775 803 272 299 324 285 806 541"},
      // The map window opens only while the maps are followed: the mark stays on Close Window.
      {"menu 805", " 242 801 775 803 272 299 324 285 806 541"},
      {"menu 322", " 242 801 775 803 272 299 322 285 806 541"},
      {"key up", " 242 801 775 803 272 299 323 285 806 541"},
      {"wheel up 2", " 242 801 775 803 272 299 325 285 806 541"},
      {"wheel down", " 242 801 775 803 272 299 324 285 806 541"},
      {"key down\nkey down\nkey down\nkey down", " 242 801 775 803 272 299 321 285 806 541"},
      {"wheel down", " 242 801 775 803 272 299 321 285 806 541"},  // no level below 1
      {"menu 806\nmenu 802\nmenu 241\nmenu 273\nmenu 542\nmenu 776\nmenu 804\nmenu 326",
       " 241 802 776 804 273 299 326 285 806 542"},
      {"menu 268", " 241 802 776 804 273 299 326 285 806 542"},  // Reset keeps the settings
  };
  std::string script;
  for (const Step& step : steps) script += std::string(step.action) + "\nmarks\n";
  ProgramRun run;
  runScript(run, script + "menu 265\n");
  ASSERT_FALSE(run.result.timedOut) << run.result.err;
  const std::vector<std::string> lines = marksLines(run.result.err);
  ASSERT_EQ(lines.size(), std::size(steps)) << run.result.err;
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], steps[i].marks) << "after " << steps[i].action;
}

TEST(Menus, ControlQEndsTheProgramAsFileExitDoes) {
  ProgramRun run;
  runScript(run, "press Ctrl+Q\nwait 3000\necho still running\n", {}, std::chrono::seconds(20));
  ASSERT_FALSE(run.result.timedOut) << run.result.err;
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(run.result.err.find("script: still running"), std::string::npos) << run.result.err;
}

TEST(Menus, F1AndHelpKeysShowTheKeysAndMenus) {
  for (const char* ask : {"press F1", "menu 1201"}) {
    SCOPED_TRACE(ask);
    ProgramRun run;
    runScript(run, std::string(ask) + "\nmenu 265\n");
    ASSERT_FALSE(run.result.timedOut) << run.result.err;
    const std::string& err = run.result.err;
    EXPECT_NE(err.find("message: Quendrel - Help: Keys"), std::string::npos) << err;
    EXPECT_NE(err.find("Ctrl+Q: end the program"), std::string::npos) << err;
    EXPECT_NE(err.find("mouse wheel"), std::string::npos) << err;
  }
}

// Every present drive is named with what its SOURCES.txt says; a drive without one says so.
TEST(Menus, AboutNamesTheVersionAndEveryDrivesSources) {
  ProgramRun run;
  const fs::path c = run.dir / "c", d = run.dir / "d";
  fs::create_directories(c);
  fs::create_directories(d);
  std::ofstream(c / "SOURCES.txt") << "\xC2\xA9 OpenStreetMap contributors, Open Database License 1.0\n"
                                   << "harrisburg.osm.pbf of 2026-03-01: sheets HARRISBU\n";
  const std::string drives = "C=" + c.string() + ";D=" + d.string() + ";E=" + (run.dir / "absent").string();
  runScript(run, "menu 1202\nmenu 265\n", {{"QUENDREL_DRIVES", drives}});
  ASSERT_FALSE(run.result.timedOut) << run.result.err;
  const std::string& err = run.result.err;
  const std::string expected = "message: About Quendrel: Quendrel, version 1.0: a GPS moving-map touring program.\n\n"
                               "Drive C: (" + c.string() + ")\n"
                               "\xC2\xA9 OpenStreetMap contributors, Open Database License 1.0\n"
                               "harrisburg.osm.pbf of 2026-03-01: sheets HARRISBU\n\n"
                               "Drive D: (" + d.string() + ")\n"
                               "(no SOURCES.txt: the drive does not say where its maps come from)\n";
  EXPECT_NE(err.find(expected), std::string::npos) << err;
  EXPECT_EQ(err.find("Drive E:"), std::string::npos) << err;
}

// A dialog's Help button tells what the dialog is for, and the dialog stays open for its answer.
TEST(Menus, TheDialogsHelpButtonShowsItsHelp) {
  ProgramRun run;
  runScript(run, "dialog press 998\ndialog 1001=1 press 1\nmenu 1000\nmenu 265\n");
  ASSERT_FALSE(run.result.timedOut) << run.result.err;
  const std::string& err = run.result.err;
  EXPECT_NE(err.find("message: Place Names Display Options - Help: Check the kinds of place names"), std::string::npos)
      << err;
  EXPECT_EQ(err.find("no further answer"), std::string::npos) << err;
}
