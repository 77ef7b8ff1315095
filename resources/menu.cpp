#include "resources/menu.h"

#include <array>

namespace {

constexpr std::array<platform::MenuRow, 43> menuRows{{
    {0, "~File", 0},
    {1, "~Exit", IDM_EXIT, 0, "Ctrl+Q"},
    {0, "M~ode", 0},
    {1, "~GPS", IDM_GPS},
    {1, "~Reset", IDM_RESET},
    {0, "~Setup", 0},
    {1, "~Comm", IDM_COMM},
    {1, "Sound ~On", IDM_SOUND_ON, GROUP_SOUND},
    {1, "S~ound Off", IDM_SOUND_OFF, GROUP_SOUND},
    {1, "~Data On", IDM_DATA_ON, GROUP_DATA},
    {1, "D~ata Off", IDM_DATA_OFF, GROUP_DATA},
    {1, "~Waypoint On", IDM_WAYPOINT_ON, GROUP_WAYPOINT},
    {1, "Wa~ypoint Off", IDM_WAYPOINT_OFF, GROUP_WAYPOINT},
    {1, "Co~ntour On", IDM_CONTOUR_ON, GROUP_CONTOUR},
    {1, "Con~tour Off", IDM_CONTOUR_OFF, GROUP_CONTOUR},
    {1, "~Places option", IDM_PLACES_OPTION},
    {0, "~Instrumentation", 0},
    {1, "~Trace on", IDM_TRACE_ON, GROUP_TRACE},
    {1, "T~race off", IDM_TRACE_OFF, GROUP_TRACE},
    {1, "~Simmulation on", IDM_SIMULATION_ON, GROUP_SIMULATION},
    {1, "S~immulation off", IDM_SIMULATION_OFF, GROUP_SIMULATION},
    {0, "~Map", 0},
    {1, "~Resolution", 0},
    {2, "~6 High", 326, GROUP_RESOLUTION},
    {2, "~5", 325, GROUP_RESOLUTION},
    {2, "~4", 324, GROUP_RESOLUTION},
    {2, "~3", 323, GROUP_RESOLUTION},
    {2, "~2", 322, GROUP_RESOLUTION},
    {2, "~1 Low", 321, GROUP_RESOLUTION},
    {1, "~Collection", 0},
    {2, "~Travel", IDM_TRAVEL, GROUP_COLLECTION},
    {2, "~Gettysburg", IDM_GETTYSBURG, GROUP_COLLECTION},
    {2, "~Antietam", IDM_ANTIETAM, GROUP_COLLECTION},
    {2, "~Virginia", IDM_VIRGINIA, GROUP_COLLECTION},
    {2, "~Parks", IDM_PARKS, GROUP_COLLECTION},
    {1, "~Window", 0},
    {2, "~Open Window", IDM_OPEN_WINDOW, GROUP_WINDOW},
    {2, "~Close Window", IDM_CLOSE_WINDOW, GROUP_WINDOW},
    {1, "~Fast Draw", IDM_FAST_DRAW, GROUP_DRAW},
    {1, "~Normal Draw", IDM_NORMAL_DRAW, GROUP_DRAW},
    {0, "~Help", 0},
    {1, "~Keys and menus", IDM_HELP_KEYS, 0, "F1"},
    {1, "~About Quendrel", IDM_ABOUT},
}};

}  // namespace

std::span<const platform::MenuRow> mainMenu() { return menuRows; }
