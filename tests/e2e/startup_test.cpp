#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
  testsupport::TempFolder dir{"quendrel-e2e-"};
  testsupport::ProcessResult result;
};

// Runs the program on an empty drive C: with no receiver; "@DIR@" in the script stands for the
// run's own temporary folder.
void runScript(ProgramRun& run, const std::string& script, std::chrono::seconds timeout = std::chrono::seconds(60)) {
  fs::create_directories(run.dir / "c");
  std::string text = script;
  for (std::size_t at; (at = text.find("@DIR@")) != std::string::npos;) text.replace(at, 5, run.dir.string());
  std::ofstream(run.dir / "script.txt") << text;
  run.result = testsupport::runProgramOnScript(run.dir.string(), "", timeout);
}

}  // namespace

TEST(Startup, SnapshotThenExitFromTheFileMenu) {
  ProgramRun run;
  runScript(run, "wait 100\nsnapshot @DIR@/snaps/start.png\nmenu 265\nwait 5000\n");
  const fs::path snap = run.dir / "snaps" / "start.png";
  ASSERT_FALSE(run.result.timedOut) << "the program did not end through File / Exit";
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  QImage image(QString::fromStdString(snap.string()));
  ASSERT_FALSE(image.isNull()) << run.result.err;
  // A first run: as much of a 1024 by 768 client as the offscreen screen (800 by 800) holds with
  // the frame around it.
  EXPECT_GT(image.width(), 700);
  EXPECT_LE(image.width(), 800);
  EXPECT_GT(image.height(), 700);
  EXPECT_LE(image.height(), 768);
  // No map is shown yet: the client keeps the system window colour, not the black of a new bitmap.
  EXPECT_NE(image.pixel(320, image.height() / 2) & 0xffffff, 0u);
}

TEST(Startup, ScriptWithoutQuitKeepsRunning) {
  // A script that ends without quit leaves the program to its user: it must still be running
  // well after the last command, and the snapshot of that command was taken.
  ProgramRun run;
  runScript(run, "snapshot @DIR@/last.png\n", std::chrono::seconds(5));
  EXPECT_TRUE(run.result.timedOut) << "exit code " << run.result.exitCode << "\n" << run.result.err;
  EXPECT_TRUE(fs::exists(run.dir / "last.png")) << run.result.err;
}

// A wait that ends by its timeout is said in a fixed line, the script goes on after it, and the
// test launcher fails the run: the commands after it were written for a program in another state.
TEST(Startup, ATimedOutWaitIsReportedAndFailsTheRun) {
  // Idle, nothing is ever published.
  ProgramRun run;
  EXPECT_NONFATAL_FAILURE(runScript(run, "echo before\nwait-published 300\necho after\nmenu 265\n"),
                          "script: wait-published timed out");
  ASSERT_FALSE(run.result.timedOut);
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  const std::string& err = run.result.err;
  const std::size_t before = err.find("script: before"), timedOut = err.find("script: wait-published timed out"),
                    after = err.find("script: after");
  ASSERT_NE(timedOut, std::string::npos) << err;
  EXPECT_LT(before, timedOut) << err;
  EXPECT_NE(after, std::string::npos) << err;
  EXPECT_LT(timedOut, after) << err;
  EXPECT_EQ(testsupport::timedOutWaits(err), std::vector<std::string>{"script: wait-published timed out"});
}

TEST(Startup, FaultyScriptLineEndsTheProgramWithStatusTwo) {
  struct Case {
    const char* line;
    const char* why;
  };
  const Case cases[] = {
      {"dialog abc=1 press 1", "expected id=value"},
      {"dialog 1=2 press", "press needs a button id"},
      {"dialog 1=2 press x9", "press needs a button id"},
      {"menu 26x5", "menu needs an id"},
      {"click 10", "click needs x and y"},
      {"wait 12ms", "wait needs milliseconds"},
      {"wait-drawn soon", "wait-drawn takes milliseconds"},
      {"wait-published 5s", "wait-published takes milliseconds"},
      {"wait-title", "wait-title needs a title"},
      {"key left", "key takes up or down"},
      {"press", "press needs a key"},
      {"press Ctrl+", "press needs a key"},
      {"wheel left", "wheel takes up or down"},
      {"wheel up two", "wheel takes a number of notches"},
      {"bogus 1", "unknown command"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ProgramRun run;
    runScript(run, std::string("echo before\n") + c.line + "\necho after\nwait 5000\nmenu 265\n");
    ASSERT_FALSE(run.result.timedOut);
    EXPECT_EQ(run.result.exitCode, 2) << run.result.err;
    const std::string expected = std::string("script: line 2: ") + c.line + ": " + c.why + "\n";
    EXPECT_NE(run.result.err.find(expected), std::string::npos) << run.result.err;
    EXPECT_NE(run.result.err.find("script: before"), std::string::npos) << run.result.err;
    EXPECT_EQ(run.result.err.find("script: after"), std::string::npos) << run.result.err;
    }
}
