// The main of the test programs that open windows and dialogs (quendrel_test_gui_main, chosen by
// quendrel_test's GUI option): the program's window system is set up once, before any case runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/window.h"
#include "tests/support/test_main.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  platform::initWindowSystem(argc, argv);
  const int result = testsupport::runAllTests();
  // The application object cannot be destroyed among the exit-time destructors (Qt's own are
  // gone by then), so the run ends without them.
  std::fflush(nullptr);
  std::_Exit(result);
}
