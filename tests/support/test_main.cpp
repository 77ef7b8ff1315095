#include "tests/support/test_main.h"

#include <gtest/gtest.h>

namespace testsupport {

int runAllTests() {
  const int result = RUN_ALL_TESTS();
  if (result != 0) return result;
  return ::testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? SKIPPED_EXIT_CODE : 0;
}

}  // namespace testsupport
