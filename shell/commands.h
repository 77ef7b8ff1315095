#pragma once
#include <string>

// What Trace on and Simmulation on tell when their file cannot be used; each text is followed by
// the file's path.
inline constexpr const char* TRACE_TITLE = "Trace";
inline constexpr const char* TRACE_NOT_OPENED_TEXT = "Unable to open or create the trace file ";
inline constexpr const char* SIMULATION_TITLE = "Simulation";
inline constexpr const char* SIMULATION_NOT_OPENED_TEXT = "Unable to open the simulation file ";
inline constexpr const char* SIMULATION_MISSING_TEXT =
    "No simulation file on any drive C: to S:. To play a journey back, put it in ";
inline constexpr const char* SIMULATION_EMPTY_TEXT = "The simulation file ";
inline constexpr const char* SIMULATION_EMPTY_HINT =
    " is empty: there is no journey to play back. Put a recorded trace (tracfile.txt) in its place.";
inline constexpr const char* SIMULATION_MISSING_HINT =
    ". A trace file (tracfile.txt, recorded with Trace on) copied to simmfile.txt will do, as will a GPX "
    "track turned into one with the gpx tool.";

struct ProgramState;

// The menu commands of the main window.
void runMenuCommand(int id);
// WM_CHAR: the arrow keys that change the resolution level (acted on at release).
void handleKey(unsigned keyFlags, unsigned virtualKey);
// A left click on the main client at pels (x, y), lower-left origin.
void handleClick(int x, int y);

// Whether the marked menu item id shows its mark: the item names the program's state now.
bool menuItemChecked(const ProgramState& s, int id);
// About Quendrel's text: the version, then each present map drive with what its SOURCES.txt says
// of where its maps come from and under which licence.
std::string aboutText();
// A dialog's Help button: the help of dialog id in a box.
void showDialogHelp(int dialogId);
