#include "shell/commands.h"

#include <mutex>
#include <string>

#include "platform/files.h"
#include "platform/window.h"
#include "resources/menu.h"
#include "shell/comm_setup_dialog.h"
#include "shell/display.h"
#include "shell/gps_mode.h"
#include "shell/map_view.h"
#include "shell/places_dialogs.h"
#include "shell/program_state.h"

namespace {

// Where the trace and simulation files are looked for, and the templates whose drive letter is
// replaced by the drive they were found on.
constexpr const char* TRACE_FILE_SEARCH = "\\100k\\zodizudo\\tracfile.txt";
constexpr const char* TRACE_FILE_TEMPLATE = "k:\\100k\\zodizudo\\tracfile.txt";
constexpr const char* SIMULATION_FILE_SEARCH = "\\100k\\zodizudo\\simmfile.txt";
constexpr const char* SIMULATION_FILE_TEMPLATE = "k:\\100k\\zodizudo\\simmfile.txt";

constexpr int SIMULATION_CYCLE_PAUSE_MS = 500;
constexpr int NORMAL_CYCLE_PAUSE_MS = 1000;

// Finds searchPath on C: to S: (leaving that drive current) and opens the template on it;
// a closed file when it is on no drive or cannot be opened.
platform::File openOnFoundDrive(const char* searchPath, const char* pathTemplate, platform::OpenMode mode) {
  platform::File file;
  const int drive = platform::FindFileOnDrives(searchPath);
  if (drive == 0) return file;
  std::string path = pathTemplate;
  path[0] = platform::driveLetter(drive);
  file.open(path, mode);
  return file;
}

// Trace on: the trace file is opened for appending; what it holds is kept. A second Trace on
// replaces (and closes) the file opened before.
void traceOnCommand(ProgramState& s) {
  platform::File file = openOnFoundDrive(TRACE_FILE_SEARCH, TRACE_FILE_TEMPLATE, platform::OpenMode::ReadWrite);
  if (!file.isOpen()) return;
  std::lock_guard lock(s.fileMutex);
  s.traceFile = std::move(file);
  s.traceOn = 1;
}

void traceOffCommand(ProgramState& s) {
  s.traceOn = 0;
  std::lock_guard lock(s.fileMutex);
  s.traceFile.close();
}

void simulationOnCommand(ProgramState& s) {
  platform::File file =
      openOnFoundDrive(SIMULATION_FILE_SEARCH, SIMULATION_FILE_TEMPLATE, platform::OpenMode::ReadOnly);
  if (!file.isOpen()) return;
  std::lock_guard lock(s.fileMutex);
  s.simulationFile = std::move(file);
  s.simulationPlayback = {};
  s.simulationOn = 1;
  s.cyclePause = SIMULATION_CYCLE_PAUSE_MS;
}

void simulationOffCommand(ProgramState& s) {
  s.simulationOn = 0;
  {
    std::lock_guard lock(s.fileMutex);
    s.simulationFile.close();
  }
  s.cyclePause = NORMAL_CYCLE_PAUSE_MS;
}

}  // namespace

void runMenuCommand(int id) {
  ProgramState& s = programState();
  if (id >= IDM_RESOLUTION_1 && id <= IDM_RESOLUTION_6) {
    resolutionCommand(id - IDM_RESOLUTION_1 + 1);
    return;
  }
  switch (id) {
    case IDM_EXIT:
      keepLastFix();
      platform::exitProcess(0);
    case IDM_COMM:
      commSetupCommand(s.mainClientWindow);
      break;
    case IDM_TRACE_ON:
      traceOnCommand(s);
      break;
    case IDM_TRACE_OFF:
      traceOffCommand(s);
      break;
    case IDM_SIMULATION_ON:
      simulationOnCommand(s);
      break;
    case IDM_SIMULATION_OFF:
      simulationOffCommand(s);
      break;
    case IDM_GPS:
      gpsStart();
      break;
    case IDM_RESET:
      resetCommand();
      break;
    case IDM_TRAVEL:
    case IDM_GETTYSBURG:
    case IDM_ANTIETAM:
    case IDM_VIRGINIA:
    case IDM_PARKS:
      collectionCommand(id - IDM_TRAVEL + 1);
      break;
    case IDM_SOUND_ON:
      s.soundEnabled = 1;
      break;
    case IDM_SOUND_OFF:
      soundOffCommand();
      break;
    case IDM_PLACES_OPTION:
      placesOptionCommand();
      break;
    case IDM_WAYPOINT_ON:
      s.waypointOn = 1;
      break;
    case IDM_WAYPOINT_OFF:
      s.waypointOn = 0;
      break;
    case IDM_CONTOUR_ON:
      s.contourOn = 1;
      break;
    case IDM_CONTOUR_OFF:
      s.contourOn = 0;
      break;
    case IDM_DATA_ON:
      dataOnCommand();
      break;
    case IDM_DATA_OFF:
      dataOffCommand();
      break;
    case IDM_OPEN_WINDOW:
      openMapWindowCommand();
      break;
    case IDM_CLOSE_WINDOW:
      closeMapWindow();
      break;
    case IDM_FAST_DRAW:
      s.fastDraw = 1;
      break;
    case IDM_NORMAL_DRAW:
      s.fastDraw = 0;
      break;
    default:
      break;
  }
}

void handleKey(unsigned keyFlags, unsigned virtualKey) { resolutionKey(keyFlags, virtualKey); }

void handleClick(int x, int y) { handlePlaceClick(x, y); }
