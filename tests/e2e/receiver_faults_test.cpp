// A receiver that misbehaves, end to end: the real program offscreen in GPS mode with Trace on,
// a traveller driving east played by nmea_replay on a pseudo-terminal named by a link (as udev
// names a USB receiver), and the receiver going wrong part way: pulled out and plugged in again,
// random bytes, a line that never ends, a burst of a megabyte, and a receiver sending at 9600
// bit/s to a port set to 4800 until it is set right. The trace file holds every fix the program
// took: none may lie off the journey or go back along it, and fixes from after the fault show
// that it follows the traveller again.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/crossroads_drive.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

// The journey: from the crossroads east at 30 knots for 48 s of journey time, one fix a second of
// it, played at two fixes a second (twice real time), so that the traveller moves on at every fix.
constexpr double START_LAT = 42.46;
constexpr double START_LON = -71.35;
constexpr double KNOTS = 30.0;
constexpr int JOURNEY_SECONDS = 48;  // and fixes
constexpr int FIXES_PER_SECOND = 2;
// Metres per degree of longitude at the start: the journey ends where 48 s at 30 knots lead, near
// enough on any model of the earth that a fix number stands for its place to a small part of a
// fix's step, which is all the checks below ask.
constexpr double METRES_PER_DEGREE_EAST = 111195.0 * 0.73728;  // cos(42.46 degrees)
const double END_LON = START_LON + KNOTS * 0.514444 * JOURNEY_SECONDS / METRES_PER_DEGREE_EAST;
// The longitude of the fix the journey reaches at the given fix number.
double longitudeAt(int fix) { return START_LON + (END_LON - START_LON) * fix / JOURNEY_SECONDS; }

constexpr const char* READ_FAILED = "message: DosRead: Can't read communications port.";

struct TracedFix {
  double latitude, longitude;
};

// The fixes of the trace file, zero fixes (no position) left out.
std::vector<TracedFix> tracedFixes(const fs::path& file) {
  std::vector<TracedFix> fixes;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    double latitude = 0, longitude = 0;
    if (std::sscanf(line.c_str(), "%lf%lf", &latitude, &longitude) == 2 && latitude != 0 && longitude != 0)
      fixes.push_back({latitude, longitude});
  }
  return fixes;
}

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct Case {
  const char* name;
  std::vector<std::string> replay;  // nmea_replay's options beyond the journey
  int portBaud;                     // BAUD_RATE of the profile
  // The last fix sent whole before the fault and the first after it: the fixes between never
  // reach the program whole, so none of their positions may be traced.
  int lastWholeFix, goodAgainFix;
  int faultSeconds;  // how long the fault lasts on the line, at most
  int minReadFailures, maxReadFailures;
};

class ReceiverFaults : public ::testing::TestWithParam<Case> {};

TEST_P(ReceiverFaults, KeepsRunningShowsNoWrongPositionAndFollowsAgain) {
  const Case& c = GetParam();
  const fs::path dir = testsupport::makeTempDir("quendrel-receiver-");
  test_support::writeCrossroadsDrive(dir / "c", START_LAT, START_LON);
  {
    std::ofstream journey(dir / "journey.txt");
    journey.precision(10);
    journey << START_LAT << " " << START_LON << " " << KNOTS << "\n" << START_LAT << " " << END_LON << " 0\n";
  }
  std::ofstream(dir / "profile.ini") << "[ZE_ZAV]\nCOMM_PORT=COM3\nBAUD_RATE=" << c.portBaud << "\nNMEA_FORMAT=2\n";

  std::vector<std::string> replay = {"--rate", std::to_string(FIXES_PER_SECOND), "--link", (dir / "gps").string()};
  replay.insert(replay.end(), c.replay.begin(), c.replay.end());

  // The whole journey and the fault, then a few seconds more for the last fixes to be taken; the
  // moment by which good sentences have come back for a while is marked among the messages.
  const int journeyMs = JOURNEY_SECONDS * 1000 / FIXES_PER_SECOND + c.faultSeconds * 1000 + 6000;
  const int goodAgainMs = c.goodAgainFix * 1000 / FIXES_PER_SECOND + c.faultSeconds * 1000 + 1000;
  std::ofstream(dir / "script.txt") << "menu 325\n"  // a 100K level, chosen while idle
                                       "menu 272\n"  // Trace on
                                       "menu 267\n"  // GPS
                                       "wait " << goodAgainMs << "\n"
                                       "echo good again\n"
                                       "wait " << journeyMs - goodAgainMs << "\n"
                                       "echo journey over\n"
                                       "menu 268\n"  // Reset
                                       "menu 265\n";
  const testsupport::JourneyRun run =
      testsupport::runProgramOnJourney(dir.string(), replay, std::chrono::seconds(120), {{"QUENDREL_TRACE_TIMES", "1"}});
  EXPECT_EQ(run.device, (dir / "gps").string()) << "the program is given the link, not the terminal";
  ASSERT_FALSE(run.timedOut) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("script: journey over"), std::string::npos) << "the program kept running: " << run.err;

  const int readFailures = countOf(run.err, READ_FAILED);
  EXPECT_GE(readFailures, c.minReadFailures) << run.err;
  // Each says which receiver: the port and the device it is.
  EXPECT_EQ(countOf(run.err, std::string(READ_FAILED) + "\nPort COM3 (the device " + run.device + ") stopped answering"),
            readFailures)
      << run.err;
  EXPECT_LE(readFailures, c.maxReadFailures) << "at most once a second: " << run.err;

  const auto fixes = tracedFixes(dir / "c" / "100K" / "zodizudo" / "tracfile.txt");
  ASSERT_FALSE(fixes.empty()) << run.err;
  // Every fix lies on the road driven, and none goes back along it: a fix read from damaged text
  // would stand off the road or behind the traveller.
  const double slack = 1e-4;  // the four decimals of minutes the sentences carry, and more
  for (std::size_t i = 0; i < fixes.size(); ++i) {
    SCOPED_TRACE("fix " + std::to_string(i));
    EXPECT_NEAR(fixes[i].latitude, START_LAT, slack);
    EXPECT_GE(fixes[i].longitude, START_LON - slack);
    EXPECT_LE(fixes[i].longitude, END_LON + slack);
    if (i > 0) {
      EXPECT_GE(fixes[i].longitude, fixes[i - 1].longitude - 1e-6);
    }
  }
  // Nothing of what was lost or garbled became a position.
  for (const auto& fix : fixes) {
    EXPECT_FALSE(fix.longitude > longitudeAt(c.lastWholeFix) + slack && fix.longitude < longitudeAt(c.goodAgainFix) - slack)
        << "a fix at " << fix.longitude << " between fixes " << c.lastWholeFix << " and " << c.goodAgainFix;
  }
  // Followed again: fixes from well after the good sentences came back were taken.
  const int laterFix = c.goodAgainFix + 6;
  ASSERT_LT(laterFix, JOURNEY_SECONDS);
  int later = 0;
  for (const auto& fix : fixes) later += fix.longitude >= longitudeAt(laterFix);
  EXPECT_GE(later, 3) << "fixes from fix " << laterFix << " on; the last traced: " << fixes.back().longitude
                      << ", the journey ends at " << END_LON << "\n"
                      << run.err;
  // And the marker is placed on the map again, at one fix after another.
  const std::size_t goodAgain = run.err.find("script: good again");
  const std::size_t over = run.err.find("script: journey over");
  ASSERT_NE(goodAgain, std::string::npos);
  const int markers = countOf(run.err.substr(goodAgain, over - goodAgain), "time marker ");
  EXPECT_GE(markers, 2) << run.err;
  std::printf("%s: %d read failures told, %zu fixes traced, the last at %.5f; %d markers placed after good sentences came back\n",
              c.name, readFailures, fixes.size(), fixes.back().longitude, markers);
  if (!HasFailure()) fs::remove_all(dir);
}

// The journey has 48 fixes (24 s at two a second); the faults begin at fix 16, 8 s in.
const Case CASES[] = {
    // Pulled out for 4 s: the program says it cannot read, once a second at most, opens the
    // device again by its name and reads the new one, which sends the fix of that moment (24).
    {"unplugged", {"--fault", "unplug@16:4"}, 4800, 15, 24, 4, 1, 6},
    // 2000 random bytes, 4 s at 4800 bit/s, between two fixes.
    {"noise", {"--fault", "noise@16:2000"}, 4800, 15, 16, 5, 0, 0},
    // A line of 3000 characters that never ends, beginning "$GPGLL,".
    {"endless_line", {"--fault", "endless@16:3000"}, 4800, 15, 16, 7, 0, 0},
    // A megabyte of the fix's sentences at once, faster than any line: what the terminal cannot
    // hold is dropped as a receiver's overrun would be.
    {"burst", {"--fault", "burst@16:1048576"}, 4800, 15, 16, 5, 0, 0},
    // The receiver sends fixes 16 to 31 at 9600 bit/s to the port set to 4800: each byte arrives
    // as a 4800-bit/s UART samples it (garbled, framing errors as zero bytes).
    {"speed_mismatch", {"--uart", "--fault", "speed@16:9600", "--fault", "speed@32:4800"}, 4800, 15, 32, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Receiver, ReceiverFaults, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
