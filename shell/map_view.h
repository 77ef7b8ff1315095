#pragma once
// The map view set-up: which piece of the earth the next drawing covers (made by the series of the
// level, mapdraw/map_series.h), and the redraw requests of the resolution commands and the arrow
// keys.
#include <string_view>

#include "shell/program_state.h"

inline constexpr std::string_view MAP_CATALOGUE_SEARCH_PATH = "\\100k\\maphyxxx.dex";
inline constexpr std::string_view MAP_CATALOGUE_MISSING_TEXT = "Unable to find MAP MASTER file.";
inline constexpr std::string_view MAP_CATALOGUE_MISSING_TITLE = "Digital Line Graphs 17";

// Position cycle pauses (milliseconds) of the resolution levels 1 to 6 while a simulation plays.
inline constexpr int SIMULATION_CYCLE_PAUSE_BY_LEVEL[6] = {31, 62, 125, 250, 500, 1000};

// The map bitmap's size for a main window client of the size: the client's, never smaller than
// MAP_BITMAP_WIDTH by MAP_BITMAP_HEIGHT (a smaller window scrolls over the map).
struct MapBitmapSize {
  int width = MAP_BITMAP_WIDTH, height = MAP_BITMAP_HEIGHT;
  bool operator==(const MapBitmapSize&) const = default;
};
MapBitmapSize mapBitmapSizeFor(int clientWidth, int clientHeight);

// The view of the level at resolutionIndex around the view centre, and the view size to go with
// it: that of the main window's client (mapBitmapSizeFor).
MapView setUpMapView(ProgramState& s, int resolutionIndex);

// WM_SIZE of the main window: the maps from now on are of the client's new size; a Travel map
// shown or being drawn is drawn again at the same level and scale, so the map fills the window.
void mainWindowResized(ProgramState& s, int clientWidth, int clientHeight);

// GPS start with the Travel collection, once the catalogue is loaded: the level chosen
// (shownResolutionIndex) becomes the selected one, and its view is set up, or, when that level has
// no maps around the view centre, that of the nearest level that has
// (mapdraw::nearestLevelWithMaps). The window title names the level drawn once it is shown.
MapView setUpMapViewAtGpsStart(ProgramState& s);

// GPS start: finds the map catalogue on C: to S: and loads it with the drive letter of the path
// templates. Shows "Unable to find MAP MASTER file." and returns false when it is on no drive.
bool findAndLoadMapCatalogue(ProgramState& s);

enum class StopKind {
  Forced,       // menu commands: the drawing thread ends within its current record
  Cooperative,  // arrow keys: the drawing thread ends after the record in hand
};

// Stops the running drawing, sets up the view of level (1 to 6) and a new surface, and starts
// the drawing thread.
void requestRedraw(ProgramState& s, int level, StopKind stop);

// Map / Resolution / 1 Low ... 6 High.
void resolutionCommand(ProgramState& s, int level);
// WM_CHAR: Up and Down change the level on release, within 1 to 6.
void resolutionKey(ProgramState& s, unsigned keyFlags, unsigned virtualKey);

// Destroys the map window and releases its surface; mapWindowOpen = 0.
void closeMapWindow(ProgramState& s);
