// The main of every test program that needs no window system (quendrel_test_main).
#include <gtest/gtest.h>

#include "tests/support/test_main.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return testsupport::runAllTests();
}
