#include "shell/commands.h"

#include <cctype>
#include <mutex>
#include <string>

#include "platform/files.h"
#include "platform/message_box.h"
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

// The template with its drive letter replaced by the drive's.
std::string onDrive(const char* pathTemplate, int drive) {
  std::string path = pathTemplate;
  path[0] = platform::driveLetter(drive);
  return path;
}

// A path as the user reads it in a message: "D:\100k\...".
std::string shownPath(std::string path) {
  path[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  return path;
}

// Where a new trace file goes: beside the maps, else on C:. The search moves no drive.
int driveForNewFiles() {
  const int catalogue = platform::driveHoldingFile(MAP_CATALOGUE_SEARCH_PATH);
  return catalogue != 0 ? catalogue : platform::FIRST_DRIVE;
}

void tellFileNotOpened(const char* text, const std::string& path, const char* title) {
  platform::messageBox(text + shownPath(path) + ".", title, platform::MB_ERROR_STYLE);
}

// Trace on: the trace file is opened for appending; what it holds is kept. On a fresh
// installation it exists nowhere and is made, so that the first journey is recorded. A second
// Trace on replaces (and closes) the file opened before.
void traceOnCommand(ProgramState& s) {
  int drive = platform::FindFileOnDrives(TRACE_FILE_SEARCH);
  const bool isNew = drive == 0;
  if (isNew) drive = driveForNewFiles();
  const std::string path = onDrive(TRACE_FILE_TEMPLATE, drive);
  platform::File file;
  if ((isNew && !platform::makeFoldersFor(path)) || !file.open(path, platform::OpenMode::ReadWrite)) {
    tellFileNotOpened(TRACE_NOT_OPENED_TEXT, path, TRACE_TITLE);
    return;
  }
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
  const int drive = platform::FindFileOnDrives(SIMULATION_FILE_SEARCH);
  if (drive == 0) {
    // A new user learns what playback needs and where the drive is on this machine.
    const int suggested = driveForNewFiles();
    const auto root = platform::driveRoot(suggested);
    const std::string where = shownPath(onDrive(SIMULATION_FILE_TEMPLATE, suggested));
    std::string text = SIMULATION_MISSING_TEXT + where;
    if (root) text += " (drive " + where.substr(0, 2) + " is the folder " + root->string() + ")";
    text += SIMULATION_MISSING_HINT;
    platform::messageBox(text, SIMULATION_TITLE, platform::MB_INFORMATION_STYLE);
    return;
  }
  const std::string path = onDrive(SIMULATION_FILE_TEMPLATE, drive);
  platform::File file;
  if (!file.open(path, platform::OpenMode::ReadOnly)) {
    tellFileNotOpened(SIMULATION_NOT_OPENED_TEXT, path, SIMULATION_TITLE);
    return;
  }
  std::lock_guard lock(s.fileMutex);
  s.simulationFile = std::move(file);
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
    resolutionCommand(s, id - IDM_RESOLUTION_1 + 1);
    return;
  }
  switch (id) {
    case IDM_EXIT:
      keepLastFix(s);
      platform::endProgram(0);
      return;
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
      gpsStart(s);
      break;
    case IDM_RESET:
      resetCommand(s);
      break;
    case IDM_TRAVEL:
    case IDM_GETTYSBURG:
    case IDM_ANTIETAM:
    case IDM_VIRGINIA:
    case IDM_PARKS:
      collectionCommand(s, static_cast<Collection>(id - IDM_TRAVEL + CollectionTravel));
      break;
    case IDM_SOUND_ON:
      s.soundEnabled = 1;
      break;
    case IDM_SOUND_OFF:
      soundOffCommand(s);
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
      closeMapWindow(s);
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

void handleKey(unsigned keyFlags, unsigned virtualKey) { resolutionKey(programState(), keyFlags, virtualKey); }

void handleClick(int x, int y) { handlePlaceClick(x, y); }
