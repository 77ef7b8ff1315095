#include "shell/commands.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <string>

#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "resources/help.h"
#include "resources/menu.h"
#include "shell/comm_setup_dialog.h"
#include "shell/display.h"
#include "shell/gps_mode.h"
#include "shell/main_window.h"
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

void tellFileNotOpened(const char* text, const std::string& where, const char* title) {
  platform::messageBox(text + where + ".", title, platform::MB_ERROR_STYLE);
}

// Trace on: the trace file is opened for appending; what it holds is kept. On a fresh
// installation it exists nowhere and is made, so that the first journey is recorded. A drive
// that cannot take it (the shipped demo drive, a read-only one) has it kept in the user's data
// folder. A second Trace on replaces (and closes) the file opened before.
void traceOnCommand(ProgramState& s) {
  int drive = platform::FindFileOnDrives(TRACE_FILE_SEARCH);
  if (drive == 0) drive = driveForNewFiles();
  const auto trace = platform::travellerFile(drive, platform::TRACE_FILE);
  platform::File file;
  if (!trace || !platform::prepareToWrite(*trace, platform::CarryOver::Nothing) ||
      !file.openHost(trace->kept, platform::OpenMode::ReadWrite)) {
    tellFileNotOpened(TRACE_NOT_OPENED_TEXT, trace ? trace->kept.string() : shownPath(onDrive(TRACE_FILE_TEMPLATE, drive)),
                      TRACE_TITLE);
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

// Simulation on: the simulation file of the first drive that holds one, else that of the drive of
// the maps; on a drive whose files are kept in the user's data folder, the one there comes first.
void simulationOnCommand(ProgramState& s) {
  int drive = platform::FindFileOnDrives(SIMULATION_FILE_SEARCH);
  if (drive == 0) drive = driveForNewFiles();
  const auto simulation = platform::travellerFile(drive, platform::SIMULATION_FILE);
  std::error_code ec;
  if (!simulation || !std::filesystem::is_regular_file(simulation->readFrom(), ec)) {
    // A new user learns what playback needs and where it goes on this machine.
    std::string text = SIMULATION_MISSING_TEXT;
    if (simulation && simulation->inDataFolder()) {
      text += simulation->kept.string();
    } else {
      const std::string where = shownPath(onDrive(SIMULATION_FILE_TEMPLATE, drive));
      text += where;
      if (const auto root = platform::driveRoot(drive)) text += " (drive " + where.substr(0, 2) + " is the folder " + root->string() + ")";
    }
    text += SIMULATION_MISSING_HINT;
    platform::messageBox(text, SIMULATION_TITLE, platform::MB_INFORMATION_STYLE);
    return;
  }
  const std::filesystem::path path = simulation->readFrom();
  platform::File file;
  if (!file.openHost(path, platform::OpenMode::ReadOnly)) {
    tellFileNotOpened(SIMULATION_NOT_OPENED_TEXT, path.string(), SIMULATION_TITLE);
    return;
  }
  if (file.size() == 0) {
    // Nothing would play, and nothing would say why.
    platform::messageBox(SIMULATION_EMPTY_TEXT + path.string() + SIMULATION_EMPTY_HINT, SIMULATION_TITLE,
                         platform::MB_INFORMATION_STYLE);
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

// What a drive says of its maps' sources and licences; the shipped demo drive says it in Markdown.
constexpr const char* DRIVE_SOURCES_FILES[] = {"SOURCES.txt", "SOURCES.md"};

std::string driveSources(const std::filesystem::path& root) {
  for (const char* name : DRIVE_SOURCES_FILES) {
    std::ifstream in(root / name);
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    std::string sources = text.str();
    while (!sources.empty() && (sources.back() == '\n' || sources.back() == '\r')) sources.pop_back();
    return sources;
  }
  return "(no SOURCES.txt: the drive does not say where its maps come from)";
}

}  // namespace

std::string aboutText() {
  std::string text = std::string("Quendrel, version ") + PROGRAM_VERSION + ": a GPS moving-map touring program.\n";
  bool anyDrive = false;
  for (int drive = platform::FIRST_DRIVE; drive <= platform::LAST_DRIVE; ++drive) {
    const auto root = platform::driveRoot(drive);
    if (!root) continue;
    anyDrive = true;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(platform::driveLetter(drive))));
    text += std::string("\nDrive ") + letter + ": (" + root->string() + ")\n";
    text += driveSources(*root) + "\n";
  }
  if (!anyDrive) text += "\nNo map drive is present.\n";
  return text;
}

void showDialogHelp(int dialogId) {
  if (const char* help = dialogHelp(dialogId))
    platform::messageBox(help, dialogHelpTitle(dialogId), platform::MB_INFORMATION_STYLE);
}

bool menuItemChecked(const ProgramState& s, int id) {
  if (id >= IDM_RESOLUTION_1 && id <= IDM_RESOLUTION_6) return s.selectedResolution == id - IDM_RESOLUTION_1 + 1;
  if (id >= IDM_TRAVEL && id <= IDM_PARKS) return s.collection == static_cast<Collection>(id - IDM_TRAVEL + CollectionTravel);
  switch (id) {
    case IDM_SOUND_ON: return s.soundEnabled != 0;
    case IDM_SOUND_OFF: return s.soundEnabled == 0;
    case IDM_DATA_ON: return s.dataPanelOn != 0;
    case IDM_DATA_OFF: return s.dataPanelOn == 0;
    case IDM_WAYPOINT_ON: return s.waypointOn != 0;
    case IDM_WAYPOINT_OFF: return s.waypointOn == 0;
    case IDM_CONTOUR_ON: return s.contourOn != 0;
    case IDM_CONTOUR_OFF: return s.contourOn == 0;
    case IDM_TRACE_ON: return s.traceOn != 0;
    case IDM_TRACE_OFF: return s.traceOn == 0;
    case IDM_SIMULATION_ON: return s.simulationOn != 0;
    case IDM_SIMULATION_OFF: return s.simulationOn == 0;
    case IDM_OPEN_WINDOW: return s.mapWindowOpen != 0;
    case IDM_CLOSE_WINDOW: return s.mapWindowOpen == 0;
    case IDM_FAST_DRAW: return s.fastDraw != 0;
    case IDM_NORMAL_DRAW: return s.fastDraw == 0;
    default: return false;
  }
}

void runMenuCommand(int id) {
  ProgramState& s = programState();
  if (id >= IDM_RESOLUTION_1 && id <= IDM_RESOLUTION_6) {
    resolutionCommand(s, id - IDM_RESOLUTION_1 + 1);
    return;
  }
  switch (id) {
    case IDM_EXIT:
      keepLastFix(s);
      keepWindowPlacement();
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
    case IDM_HELP_KEYS:
      platform::messageBox(KEYS_AND_MENUS_HELP, HELP_TITLE, platform::MB_INFORMATION_STYLE);
      break;
    case IDM_ABOUT:
      platform::messageBox(aboutText(), ABOUT_TITLE, platform::MB_INFORMATION_STYLE);
      break;
    default:
      break;
  }
}

void handleKey(unsigned keyFlags, unsigned virtualKey) { resolutionKey(programState(), keyFlags, virtualKey); }

void handleClick(int x, int y) { handlePlaceClick(x, y); }
