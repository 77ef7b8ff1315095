#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>

#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
  fs::path dir;
  testsupport::ProcessResult result;
};

ProgramRun runScript(const std::string& script) {
  ProgramRun run;
  run.dir = testsupport::makeTempDir("quendrel-e2e-");
  fs::create_directories(run.dir / "c");
  // "@DIR@" in the script stands for the run's own temporary folder.
  std::string text = script;
  for (std::size_t at; (at = text.find("@DIR@")) != std::string::npos;) text.replace(at, 5, run.dir.string());
  std::ofstream(run.dir / "script.txt") << text;
  run.result = testsupport::runProcess(
      testsupport::builtProgram("quendrel"),
      {"-platform", "offscreen", "--messages", "--script", (run.dir / "script.txt").string()},
      {{"QUENDREL_PROFILE", (run.dir / "profile.ini").string()}, {"QUENDREL_DRIVES", "C=" + (run.dir / "c").string()}},
      std::chrono::seconds(60));
  return run;
}

}  // namespace

TEST(Startup, SnapshotThenExitFromTheFileMenu) {
  ProgramRun run = runScript("wait 100\nsnapshot @DIR@/snaps/start.png\nmenu 265\nwait 5000\n");
  const fs::path snap = run.dir / "snaps" / "start.png";
  ASSERT_FALSE(run.result.timedOut) << "the program did not end through File / Exit";
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  QImage image(QString::fromStdString(snap.string()));
  ASSERT_FALSE(image.isNull()) << run.result.err;
  EXPECT_EQ(image.width(), 640);
  EXPECT_GT(image.height(), 400);
  // No map is shown yet: the client keeps the system window colour, not the black of a new bitmap.
  EXPECT_NE(image.pixel(320, image.height() / 2) & 0xffffff, 0u);
  fs::remove_all(run.dir);
}

TEST(Startup, ScriptWithoutQuitKeepsRunning) {
  // A script that ends without quit leaves the program to its user: it must still be running
  // well after the last command, and the snapshot of that command was taken.
  const fs::path dir = testsupport::makeTempDir("quendrel-e2e-");
  fs::create_directories(dir / "c");
  std::ofstream(dir / "script.txt") << "snapshot " << (dir / "last.png").string() << "\n";
  const auto result = testsupport::runProcess(
      testsupport::builtProgram("quendrel"), {"-platform", "offscreen", "--script", (dir / "script.txt").string()},
      {{"QUENDREL_PROFILE", (dir / "profile.ini").string()}, {"QUENDREL_DRIVES", "C=" + (dir / "c").string()}},
      std::chrono::seconds(5));
  EXPECT_TRUE(result.timedOut) << "exit code " << result.exitCode << "\n" << result.err;
  EXPECT_TRUE(fs::exists(dir / "last.png")) << result.err;
  fs::remove_all(dir);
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
      {"key left", "key takes up or down"},
      {"bogus 1", "unknown command"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ProgramRun run = runScript(std::string("echo before\n") + c.line + "\necho after\nwait 5000\nmenu 265\n");
    ASSERT_FALSE(run.result.timedOut);
    EXPECT_EQ(run.result.exitCode, 2) << run.result.err;
    const std::string expected = std::string("script: line 2: ") + c.line + ": " + c.why + "\n";
    EXPECT_NE(run.result.err.find(expected), std::string::npos) << run.result.err;
    EXPECT_NE(run.result.err.find("script: before"), std::string::npos) << run.result.err;
    EXPECT_EQ(run.result.err.find("script: after"), std::string::npos) << run.result.err;
    fs::remove_all(run.dir);
  }
}
