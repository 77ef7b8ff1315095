#pragma once
// The text of a 100K map, drawn after its five layers: the named places of the place-name files
// with their diamonds, the route names where the roads registered them, and the noted places as
// waypoints. Labels keep out of one another through the place-label grid.
#include <array>
#include <span>
#include <string_view>

#include "mapdata/place_names.h"
#include "mapdraw/draw_thread.h"
#include "mapdraw/features_100k.h"

namespace mapdraw {

inline constexpr int MAX_PLACE_NAME_FILES = 10;
inline constexpr std::size_t LIVE_MAP_PATH_SIZE = 40;

// The place-name files of a drawing's road maps, built by the live-map selection, each with the
// UTM zone of its road map: its places are in that zone's grid.
struct PlaceNameFileList {
  std::array<std::array<char, LIVE_MAP_PATH_SIZE>, MAX_PLACE_NAME_FILES> paths{};
  std::array<int, MAX_PLACE_NAME_FILES> zones{};
  int count = 0;
  void add(std::string_view path, int zone);
  std::string_view path(int i) const;
};

// Place-label grid: cells 100 pels wide and 30 high, [x / 100][y / 30]; 1 = taken.
inline constexpr int PLACE_LABEL_CELL_WIDTH = 100;
inline constexpr int PLACE_LABEL_CELL_HEIGHT = 30;
inline constexpr int PLACE_LABEL_COLUMNS = 50;
inline constexpr int PLACE_LABEL_ROWS = 80;
using PlaceLabelGrid = std::array<std::array<std::int32_t, PLACE_LABEL_ROWS>, PLACE_LABEL_COLUMNS>;

// The category codes 1 to 14 and 99, in the order of placeCategoryOn.
inline constexpr std::array<int, 15> placeCategoryCodes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 99};
// The entry of placeCategoryOn for a category code, or -1 for a code that is always shown.
int placeCategoryEntry(int category);

inline constexpr std::size_t PLACE_LABEL_CHARS = 30;
inline constexpr std::size_t ROUTE_LABEL_TEXT_CHARS = 7;
inline constexpr std::size_t WAYPOINT_TAG_CHARS = 15;

// The widest average character width allowed for each label font.
inline constexpr int PLACE_FONT_WIDTH_LIMIT = 6;
inline constexpr int ROUTE_FONT_WIDTH_LIMIT = 8;
inline constexpr std::array<std::string_view, 2> placeFontPrefixes = {"Helv", "Tms"};
inline constexpr std::array<std::string_view, 2> routeFontPrefixes = {"Courier", "Tms"};

// The font for labels: for each width limit from 4 up to widthLimit, the first of the first 99
// fonts whose face name begins with one of the prefixes and whose average width is at most the
// limit. The index of that font, or -1.
int findHundredKLabelFont(std::span<const platform::FontMetrics> fonts, std::span<const std::string_view> prefixes,
                          int widthLimit);

// Where a place's label goes, given its pel: the cells are taken in the grid and the text's
// start is returned; false when the cells the place's quadrant needs are taken.
bool placeLabelPosition(PlaceLabelGrid& grid, Pel p, Pel& textStart);

// The labels, the last layer of a 100K drawing. A missing label font ends the
// drawing with state 5 and no message; a stop request after a place-name record with state 1.
// Places and waypoints are placed where the pass placed the maps of their zone (the view's own,
// or the neighbour zone whose water maps were matched, with its turn); those of any other zone
// not at all.
void drawHundredKLabels(const MapDrawContext& context, const PlaceNameFileList& placeNameFiles,
                        const HundredKPlacement& placement);

}  // namespace mapdraw
