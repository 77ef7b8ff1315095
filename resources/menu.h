#pragma once
// Menu resource 1: the submenus and items of the main window with their texts and command ids.
#include <span>

#include "platform/window.h"

// Command ids of the menu.
enum MenuCommand : int {
  IDM_EXIT = 265,
  IDM_GPS = 267,
  IDM_RESET = 268,
  IDM_COMM = 270,
  IDM_SOUND_ON = 241,
  IDM_SOUND_OFF = 242,
  IDM_DATA_ON = 801,
  IDM_DATA_OFF = 802,
  IDM_WAYPOINT_ON = 775,
  IDM_WAYPOINT_OFF = 776,
  IDM_CONTOUR_ON = 803,
  IDM_CONTOUR_OFF = 804,
  IDM_PLACES_OPTION = 1000,
  IDM_TRACE_ON = 272,
  IDM_TRACE_OFF = 273,
  IDM_SIMULATION_ON = 290,
  IDM_SIMULATION_OFF = 299,
  IDM_RESOLUTION_1 = 321,
  IDM_RESOLUTION_6 = 326,
  IDM_TRAVEL = 285,
  IDM_GETTYSBURG = 286,
  IDM_ANTIETAM = 287,
  IDM_VIRGINIA = 288,
  IDM_PARKS = 289,
  IDM_OPEN_WINDOW = 805,
  IDM_CLOSE_WINDOW = 806,
  IDM_FAST_DRAW = 541,
  IDM_NORMAL_DRAW = 542,
  IDM_HELP_KEYS = 1201,
  IDM_ABOUT = 1202,
};

// The groups of menu items that are one choice, each item marked when it is the program's state.
enum MenuGroup : int {
  GROUP_SOUND = 1,
  GROUP_DATA,
  GROUP_WAYPOINT,
  GROUP_CONTOUR,
  GROUP_TRACE,
  GROUP_SIMULATION,
  GROUP_RESOLUTION,
  GROUP_COLLECTION,
  GROUP_WINDOW,
  GROUP_DRAW,
};

std::span<const platform::MenuRow> mainMenu();
