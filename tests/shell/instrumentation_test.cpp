// The Instrumentation commands: Trace on/off and Simmulation on/off.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/files.h"
#include "platform/message_box.h"
#include "resources/menu.h"
#include "shell/commands.h"
#include "shell/program_state.h"
#include "tests/support/temp_data_folder.h"
#include "tests/support/temp_drive.h"

namespace {

using test_support::TempDrives;

constexpr int DRIVE_D = 4;
constexpr int DRIVE_E = 5;

std::string readHost(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// What the position thread does with the trace file: append at its end.
void appendToTrace(const std::string& text) {
  ProgramState& s = programState();
  std::lock_guard lock(s.fileMutex);
  ASSERT_GE(s.traceFile.seekEnd(), 0);
  ASSERT_EQ(s.traceFile.write(text.data(), text.size()), static_cast<long>(text.size()));
}

class Instrumentation : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }

  static void reset() {
    resetProgramState(programState());
    platform::clearMessageLog();
  }
};

// On a fresh installation the trace file exists nowhere: Trace on makes it beside the maps (on
// C: when there are none), folders and all, and records into it. The current drive, which the
// tour files and notes are read from, stays where it was.
TEST_F(Instrumentation, TraceOnMakesTheTraceFileWhenItExistsNowhere) {
  struct Case {
    const char* what;
    const char* catalogue;  // where the map catalogue lies, or nullptr
    const char* expected;   // where the trace file is made
  };
  const Case cases[] = {
      {"beside the maps", "e:\\100K\\MAPHYXXX.DEX", "e:\\100K\\zodizudo\\tracfile.txt"},
      {"no maps: on C:", nullptr, "c:\\100k\\zodizudo\\tracfile.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    TempDrives drives({'C', 'D', 'E'});
    if (c.catalogue) drives.write(c.catalogue, "catalogue");
    platform::setCurrentDrive(DRIVE_D);
    runMenuCommand(IDM_TRACE_ON);
    EXPECT_TRUE(platform::messageLog().empty());
    ASSERT_EQ(programState().traceOn, 1);
    EXPECT_EQ(platform::currentDrive(), DRIVE_D);
    appendToTrace("record\r\n");
    EXPECT_EQ(readHost(drives.hostPath(c.expected)), "record\r\n");
  }
}

TEST_F(Instrumentation, ATraceFileThatCannotBeMadeIsTold) {
  TempDrives drives({'D'});  // no C: and no maps
  runMenuCommand(IDM_TRACE_ON);
  EXPECT_EQ(programState().traceOn, 0);
  EXPECT_FALSE(programState().traceFile.isOpen());
  const auto log = platform::messageLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, std::string(TRACE_NOT_OPENED_TEXT) + "C:\\100k\\zodizudo\\tracfile.txt.");
  EXPECT_EQ(log[0].title, TRACE_TITLE);
  EXPECT_EQ(log[0].style, platform::MB_ERROR_STYLE);
}

TEST_F(Instrumentation, TraceOnOpensTheFileOnTheDriveThatHoldsIt) {
  TempDrives drives({'C', 'D', 'E'});
  const auto file = drives.write("e:\\100K\\ZODIZUDO\\TRACFILE.TXT", "");
  runMenuCommand(IDM_TRACE_ON);
  ASSERT_EQ(programState().traceOn, 1);
  EXPECT_EQ(platform::currentDrive(), DRIVE_E);
  appendToTrace("record\r\n");
  EXPECT_EQ(readHost(file), "record\r\n");
  EXPECT_TRUE(platform::messageLog().empty());
}

TEST_F(Instrumentation, TraceOnTakesTheFirstDriveThatHoldsTheFile) {
  TempDrives drives({'C', 'D', 'E'});
  const auto onD = drives.write("d:\\100k\\zodizudo\\tracfile.txt", "");
  const auto onE = drives.write("e:\\100k\\zodizudo\\tracfile.txt", "");
  runMenuCommand(IDM_TRACE_ON);
  EXPECT_EQ(platform::currentDrive(), DRIVE_D);
  appendToTrace("x");
  EXPECT_EQ(readHost(onD), "x");
  EXPECT_EQ(readHost(onE), "");
}

TEST_F(Instrumentation, TraceOnKeepsWhatTheFileHolds) {
  TempDrives drives({'C'});
  const std::string earlier = " 39.93772-77.10432  0.00000 12.34000\r\n";
  const auto file = drives.write("c:\\100k\\zodizudo\\tracfile.txt", earlier);
  runMenuCommand(IDM_TRACE_ON);
  ASSERT_EQ(programState().traceOn, 1);
  EXPECT_EQ(readHost(file), earlier);
  appendToTrace("next\r\n");
  EXPECT_EQ(readHost(file), earlier + "next\r\n");
}

TEST_F(Instrumentation, TraceOffStopsAndClosesTheTrace) {
  TempDrives drives({'C'});
  drives.write("c:\\100k\\zodizudo\\tracfile.txt", "");
  runMenuCommand(IDM_TRACE_ON);
  runMenuCommand(IDM_TRACE_ON);  // a second Trace on keeps one open file
  ASSERT_TRUE(programState().traceFile.isOpen());
  runMenuCommand(IDM_TRACE_OFF);
  EXPECT_EQ(programState().traceOn, 0);
  EXPECT_FALSE(programState().traceFile.isOpen());
}

TEST_F(Instrumentation, SimulationOnOpensTheFileReadOnlyFromItsStartAndHalvesTheCycle) {
  TempDrives drives({'C', 'D'});
  const std::string records = " 39.93772-77.10432 12.40000 10.00000\r\n";
  const auto file = drives.write("d:\\100k\\zodizudo\\simmfile.txt", records);
  ProgramState& s = programState();
  runMenuCommand(IDM_SIMULATION_ON);
  ASSERT_EQ(s.simulationOn, 1);
  EXPECT_EQ(s.cyclePause, 500);
  EXPECT_EQ(platform::currentDrive(), DRIVE_D);
  {
    std::lock_guard lock(s.fileMutex);
    char record[38] = {};
    EXPECT_EQ(s.simulationFile.read(record, sizeof record), 38);
    EXPECT_EQ(std::string(record, sizeof record), records);
    EXPECT_LT(s.simulationFile.write("x", 1), 0);  // playback never writes into the file
  }
  EXPECT_EQ(readHost(file), records);

  runMenuCommand(IDM_SIMULATION_OFF);
  EXPECT_EQ(s.simulationOn, 0);
  EXPECT_EQ(s.cyclePause, 1000);
  EXPECT_FALSE(s.simulationFile.isOpen());
}

// Without a simulation file nothing plays, and the user is told what to put where: on the drive
// of the maps, whose folder on this machine is named.
TEST_F(Instrumentation, SimulationOnWithoutAFileSaysWhatToPutWhere) {
  TempDrives drives({'C', 'D'});
  drives.write("c:\\100k\\zodizudo\\tracfile.txt", "");  // a trace file is no simulation file
  drives.write("d:\\100k\\maphyxxx.dex", "catalogue");
  runMenuCommand(IDM_SIMULATION_ON);
  EXPECT_EQ(programState().simulationOn, 0);
  EXPECT_EQ(programState().cyclePause, 1000);
  EXPECT_FALSE(programState().simulationFile.isOpen());
  EXPECT_EQ(platform::currentDrive(), 3);
  const auto log = platform::messageLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].title, SIMULATION_TITLE);
  EXPECT_EQ(log[0].style, platform::MB_INFORMATION_STYLE);
  EXPECT_EQ(log[0].text, std::string(SIMULATION_MISSING_TEXT) + "D:\\100k\\zodizudo\\simmfile.txt (drive D: is the folder " +
                             drives.root('D').string() + ")" + SIMULATION_MISSING_HINT);
}

// An empty simulation file would play nothing and say nothing: the user is told which file it is.
TEST_F(Instrumentation, AnEmptySimulationFileIsTold) {
  TempDrives drives({'C'});
  const auto file = drives.write("c:\\100k\\zodizudo\\simmfile.txt", "");
  runMenuCommand(IDM_SIMULATION_ON);
  EXPECT_EQ(programState().simulationOn, 0);
  EXPECT_EQ(programState().cyclePause, 1000);
  EXPECT_FALSE(programState().simulationFile.isOpen());
  const auto log = platform::messageLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].title, SIMULATION_TITLE);
  EXPECT_EQ(log[0].style, platform::MB_INFORMATION_STYLE);
  EXPECT_EQ(log[0].text, SIMULATION_EMPTY_TEXT + file.string() + SIMULATION_EMPTY_HINT);
}

// On the shipped demo drive the trace goes to the user's data folder, and a simulation file put
// there is played in place of the demo's.
TEST_F(Instrumentation, OnTheDemoDriveTraceAndSimulationUseTheDataFolder) {
  test_support::TempDataFolder data;
  TempDrives keep({'D'});
  const auto demo = std::filesystem::path(std::getenv("QUENDREL_SOURCE_DIR")) / "data" / "demo";
  const auto demoTrace = demo / "100K" / "zodizudo" / "tracfile.txt";
  const std::string before = readHost(demoTrace);
  platform::setDriveMap({{'C', demo}});
  runMenuCommand(IDM_TRACE_ON);
  EXPECT_TRUE(platform::messageLog().empty());
  ASSERT_EQ(programState().traceOn, 1);
  appendToTrace("record\r\n");
  EXPECT_EQ(readHost(data.tourFile("tracfile.txt")), "record\r\n");
  EXPECT_EQ(readHost(demoTrace), before);
  runMenuCommand(IDM_TRACE_OFF);

  const std::string records = " 42.46850-71.35110  3.20000 12.00000\r\n";
  std::ofstream(data.tourFile("simmfile.txt"), std::ios::binary) << records;
  runMenuCommand(IDM_SIMULATION_ON);
  EXPECT_TRUE(platform::messageLog().empty());
  ASSERT_EQ(programState().simulationOn, 1);
  std::lock_guard lock(programState().fileMutex);
  char record[38] = {};
  EXPECT_EQ(programState().simulationFile.read(record, sizeof record), 38);
  EXPECT_EQ(std::string(record, sizeof record), records);
}

TEST_F(Instrumentation, SimulationOffRestoresTheNormalCycleAfterAResolutionChangedIt) {
  programState().simulationOn = 1;
  programState().cyclePause = 31;
  runMenuCommand(IDM_SIMULATION_OFF);
  EXPECT_EQ(programState().simulationOn, 0);
  EXPECT_EQ(programState().cyclePause, 1000);
}

}  // namespace
