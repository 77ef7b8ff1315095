// A recorded receiver log as the GPS source: COM3 mapped to "file:" a real receiver's log, which
// the program plays at the line's speed as if the receiver were plugged in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/process.h"
#include "tests/support/testdata.h"

namespace fs = std::filesystem;

namespace {

// The value of key in the profile text, or empty.
std::string profileValue(const std::string& profile, const std::string& key) {
  std::istringstream lines(profile);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return {};
}

}  // namespace

TEST(ReplaySource, TheProgramFollowsARecordedLog) {
  QUENDREL_NEEDS_TESTDATA("nmea");
  const testsupport::TempFolder dir("quendrel-replay-source-");
  fs::create_directories(dir / "c");
  // Format 3 reads this receiver's five-decimal minutes; at 4800 bit/s its 4.6 KB take about ten
  // seconds. No maps: the position is followed all the same.
  std::ofstream(dir / "profile.ini") << "[ZE_ZAV]\nCOMM_PORT=COM3\nBAUD_RATE=4800\nNMEA_FORMAT=3\n";
  std::ofstream(dir / "script.txt") << "menu 267\n"  // GPS
                                       "wait 12000\n"
                                       "menu 268\n"  // Reset: keeps the last fix in the profile
                                       "menu 265\n";
  const std::string log = test_support::testdataPath("nmea/gr601-w.log");
  const testsupport::ProcessResult run =
      testsupport::runProgramOnScript(dir.string(), "file:" + log, std::chrono::seconds(90));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("Can't read communications port."), std::string::npos) << run.err;

  std::ifstream in(dir / "profile.ini");
  const std::string profile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The receiver stood near 40 02.105' N, 75 31.206' W ("$GPGLL,4002.10504,N,07531.20566,W").
  const std::string latitude = profileValue(profile, "LAST_LATITUDE");
  const std::string longitude = profileValue(profile, "LAST_LONGITUDE");
  ASSERT_FALSE(latitude.empty()) << profile << run.err;
  EXPECT_NEAR(std::atof(latitude.c_str()), 40.0351, 0.005) << profile;
  EXPECT_NEAR(std::atof(longitude.c_str()), -75.5201, 0.005) << profile;
}
