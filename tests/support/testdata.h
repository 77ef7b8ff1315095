#pragma once
// The real data from outside the team (receiver logs, DLG transfers, OpenStreetMap extracts) is
// never in the repository. It is found in one place: $QUENDREL_TESTDATA when set, else
// ../shared/testdata beside the checkout. A test that needs it and does not find it skips, saying
// what is missing; with QUENDREL_REQUIRE_TESTDATA=1 (CI) it fails instead.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace test_support {

// The test-data folder as configured, whether or not it exists.
std::filesystem::path testdataRoot();

// The path of a file or folder inside the test data (for example "nmea/garmin38.log").
std::filesystem::path testdataPath(const std::string& relative);

// Empty when the test data's relative path exists; otherwise the one line that says what is
// missing and how to provide it.
std::string missingTestdata(const std::string& relative);

// True when a missing test-data folder must fail the run instead of skipping it.
bool testdataRequired();

}  // namespace test_support

// Skips the current test (or fails it under QUENDREL_REQUIRE_TESTDATA=1) when the real test data
// at `relative` is absent. Use at the top of a TEST body or SetUp().
#define QUENDREL_NEEDS_TESTDATA(relative)                                       \
  do {                                                                          \
    const std::string quendrelMissing_ = test_support::missingTestdata(relative); \
    if (!quendrelMissing_.empty()) {                                            \
      if (test_support::testdataRequired()) FAIL() << quendrelMissing_;         \
      GTEST_SKIP() << quendrelMissing_;                                         \
    }                                                                           \
  } while (false)
