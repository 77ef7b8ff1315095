#pragma once
// What the test programs' main functions share: running the cases and the exit status CTest reads.
namespace testsupport {

// The exit status of a test program none of whose cases failed but some skipped (a case without
// its real test data, say). CTest shows such a program as skipped (SKIP_RETURN_CODE in
// cmake/Quendrel.cmake), so a run tells what did not run instead of passing it silently.
inline constexpr int SKIPPED_EXIT_CODE = 77;

// Runs every registered case (after testing::InitGoogleTest) and returns the program's exit
// status: 1 when a case failed, SKIPPED_EXIT_CODE when none failed and some skipped, else 0.
int runAllTests();

}  // namespace testsupport
