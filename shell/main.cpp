// Quendrel: a GPS moving-map touring program.
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/sanitizer_build.h"
#include "platform/window.h"
#include "resources/menu.h"
#include "shell/gps_mode.h"
#include "shell/main_window.h"
#include "shell/program_state.h"

int main(int argc, char** argv) {
  platform::initWindowSystem(argc, argv);
  std::string script;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
      script = argv[++i];
    } else if (std::strcmp(argv[i], "--messages") == 0) {
      platform::setPrintMessages(true);
    }
  }
  ProgramState& s = programState();
  platform::loadDriveMap();
  platform::WindowHandle client = platform::createMainWindow(MAIN_WINDOW_TITLE, mainMenu(), MainWindowProc, savedWindowPlacement(),
                                                                   PREFERRED_CLIENT_WIDTH, PREFERRED_CLIENT_HEIGHT);
  if (!client) return 0;
  if (!script.empty()) platform::startScript(script, client, mapDrawingIdle, [&s] { return shownMapSnapshot(s).publications; });
  const int code = platform::runMessageLoop();
  keepLastFix(s);
  keepWindowPlacement();
  // The workers end with the process, as they do after File / Exit.
  if (!platform::SANITIZER_BUILD) platform::exitProcess(code);
  // Under the sanitizers: workers joined and windows gone first, so that what is still held at
  // the exit is a leak the leak checker reports.
  resetCommand(s);
  platform::closeWindowSystem();
  return code;
}
