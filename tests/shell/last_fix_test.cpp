/*
 * Tests that the last GPS fix is written to the profile's ZE_ZAV section on reset and read back as
 * the view centre at the next start, that a missing or unusable position leaves the starting view
 * (with a warning on standard error unless neither key is there), and that a saved window
 * placement is taken only from a whole, valid line. Each fixture test resets the shared
 * programState() before and after, so no fix or centre carries over.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/profile.h"
#include "platform/window.h"
#include "shell/gps_mode.h"
#include "shell/main_window.h"
#include "shell/program_state.h"
#include "tests/support/temp_profile.h"

namespace {

using test_support::TempProfile;

// The program's own starting view.
constexpr double START_LATITUDE_MICRO = 39937720.0;
// The starting centre in micro-degrees, 39.93772 and -77.10432 times 1,000,000; a rejected profile
// must leave these exact values, so they are compared with EXPECT_EQ rather than within a
// tolerance.
constexpr double START_LONGITUDE_MICRO = -77104320.0;

class LastFix : public ::testing::Test {
 protected:
  // Idle, no fix yet, the starting view centred at the program's own start.
  void SetUp() override { resetProgramState(programState()); }
  void TearDown() override { resetProgramState(programState()); }
};

TEST_F(LastFix, ResetKeepsItAndTheNextStartBeginsThere) {
  TempProfile profile("[ZE_ZAV]\nCOMM_PORT=COM1\n");
  ProgramState& s = programState();
  // Concord, Massachusetts.
  gps::recordFix(s, Fix{.latitude = 42.460142, .longitude = -71.349625, .receivedMs = monotonicMs()});
  // Reset is expected to store both coordinates as six-decimal text and to keep unrelated keys
  // such as COMM_PORT.
  resetCommand(programState());
  EXPECT_EQ(platform::profileQueryString("ZE_ZAV", "LAST_LATITUDE", ""), "42.460142");
  EXPECT_EQ(platform::profileQueryString("ZE_ZAV", "LAST_LONGITUDE", ""), "-71.349625");
  EXPECT_EQ(platform::profileQueryString("ZE_ZAV", "COMM_PORT", ""), "COM1");

  // Reading back turns 42.460142 degrees into 42,460,142 micro-degrees, checked to within 1e-3.
  startAtLastFix(programState());
  EXPECT_NEAR(s.centreLatitudeMicro, 42460142.0, 1e-3);
  EXPECT_NEAR(s.centreLongitudeMicro, -71349625.0, 1e-3);
}

TEST_F(LastFix, WithoutAFixNothingIsWritten) {
  const std::string before = "[ZE_ZAV]\nLAST_LATITUDE=42.5\nLAST_LONGITUDE=-71.3\n";
  TempProfile profile(before);
  // With no fix recorded, the profile must stay byte for byte as it was, old position included.
  keepLastFix(programState());
  EXPECT_EQ(profile.content(), before);
}

TEST_F(LastFix, TheStartingViewStaysWithoutAPositionInTheProfile) {
  struct Case {
    const char* profile;
    bool warned;  // a line on standard error names the values
  };
  // Neither key means a first run and no warning. One key missing, unparsable text, a latitude
  // past 90, a longitude past 180, a comma decimal, 0/0 and nan are all refused with a warning.
  const Case cases[] = {
      {"[ZE_ZAV]\nCOMM_PORT=COM3\n", false},  // a first run
      {"[ZE_ZAV]\nLAST_LATITUDE=42.5\n", true},
      {"[ZE_ZAV]\nLAST_LATITUDE=abc\nLAST_LONGITUDE=-71.3\n", true},
      {"[ZE_ZAV]\nLAST_LATITUDE=91\nLAST_LONGITUDE=-71.3\n", true},
      {"[ZE_ZAV]\nLAST_LATITUDE=42.5\nLAST_LONGITUDE=-181\n", true},
      {"[ZE_ZAV]\nLAST_LATITUDE=42,5\nLAST_LONGITUDE=-71.3\n", true},
      {"[ZE_ZAV]\nLAST_LATITUDE=0\nLAST_LONGITUDE=0\n", true},
      {"[ZE_ZAV]\nLAST_LATITUDE=nan\nLAST_LONGITUDE=-71.3\n", true},
  };
  ProgramState& s = programState();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    TempProfile profile(c.profile);
    ::testing::internal::CaptureStderr();
    startAtLastFix(programState());
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.centreLatitudeMicro.load(), START_LATITUDE_MICRO);
    EXPECT_EQ(s.centreLongitudeMicro.load(), START_LONGITUDE_MICRO);
    // A warning is recognised by the key name and its equals sign appearing in the captured text.
    EXPECT_EQ(errors.find("LAST_LATITUDE=") != std::string::npos, c.warned) << errors;
  }
}

}  // namespace

namespace {

// Five fields are x, y, width, height and a 0/1 maximised flag; negative x and y are accepted, but
// four or six fields, a zero width, a negative height, a flag of 2, a word or empty text give
// nullopt.
TEST(WindowPlacementProfile, OnlyAWholePlacementIsTakenFromTheProfile) {
  struct Case {
    const char* text;
    std::optional<platform::WindowPlacement> expected;
  };
  const Case cases[] = {
      {"40 60 900 700 0", platform::WindowPlacement{40, 60, 900, 700, false}},
      {"-8 -30 1280 990 1", platform::WindowPlacement{-8, -30, 1280, 990, true}},
      {"40 60 900 700", std::nullopt},
      {"40 60 900 700 0 5", std::nullopt},
      {"40 60 0 700 0", std::nullopt},
      {"40 60 900 -700 0", std::nullopt},
      {"40 60 900 700 2", std::nullopt},
      {"forty 60 900 700 0", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseWindowPlacement(c.text), c.expected);
  }
}

// The profile made last is the one read: without a WindowPlacement key no placement is returned.
TEST(WindowPlacementProfile, TheNextStartFindsThePlacementKept) {
  TempProfile profile("[ZE_ZAV]\nWindowPlacement=12 34 1000 700 1\n");
  EXPECT_EQ(savedWindowPlacement(), (platform::WindowPlacement{12, 34, 1000, 700, true}));
  TempProfile none("[ZE_ZAV]\nCOMM_PORT=COM1\n");
  EXPECT_EQ(savedWindowPlacement(), std::nullopt);
}

}  // namespace
