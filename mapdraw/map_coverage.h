#pragma once
// Which levels have maps around a position on the drives: the detailed 1:100,000 maps where the
// loaded catalogue lists a water map under the view (the drawing needs one), the overview where
// the 2000K files that its drawing opens are on the drive and some state's boundaries reach into
// the view. So GPS start, and the position thread at its first fix, can go to a level that has a
// map, and a drawing of a level without one can say so plainly.
//
// Cheap enough for the position thread at a fix: no drawing, only the catalogue in memory, file
// look-ups, and each 2000K boundary file read once for its extent (kept while the file stays
// the same size and age).
#include <optional>
#include <string_view>

#include "mapdata/catalogue.h"
#include "mapdraw/drawing_service.h"

namespace mapdraw {

// A drawing of a level without a map of the area around its view says so with these.
inline constexpr std::string_view NO_OVERVIEW_MAP_TEXT = "No overview map of this area on the drives.";
inline constexpr std::string_view NO_OVERVIEW_MAP_TITLE = "Overview map (levels 1 to 3)";
inline constexpr std::string_view NO_DETAILED_MAP_TEXT = "No detailed map of this area on the drives.";
inline constexpr std::string_view NO_DETAILED_MAP_TITLE = "Detailed map (levels 4 to 6)";

// A 100K view has maps: a water map of the catalogue shares an inside with it, as the drawing's
// live-map choice finds them (mapdraw/live_maps.h).
bool hundredKMapsIn(const mapdata::MapCatalogue& catalogue, const MapView& view);

// What the drives hold for an overview view. Every overview drawing opens every area's boundary
// and route-name files; an area whose boundaries reach into the view also has its
// transportation file drawn, and on the main map its miscellaneous and town files, and above
// index 0 its hydrography. The map window's overview (mapWindowOverview) opens fewer. A boundary
// file that cannot be read counts as reaching everywhere, so that the drawing reports it.
enum class OverviewCoverage {
  FilesMissing,   // a file that the drawing would open is not on the drive of the template
  NothingInView,  // the files are there, but no area's boundaries reach into the view
  Maps,
};
OverviewCoverage overviewCoverage(const mapdata::PathBuffer& twoMillionPathTemplate, const MapView& view,
                                  bool mapWindowOverview = false);
// The overview view has maps: overviewCoverage gives Maps.
bool overviewMapsIn(const mapdata::PathBuffer& twoMillionPathTemplate, const MapView& view);

// The level at resolutionIndex (0 to 5) has maps around the position (degrees, longitude negative
// west): those of the view of that level centred there, 1024 by 768 pels. Reads the loaded
// catalogue and its 2000K template, so the caller must not overlap a catalogue load: the position
// thread is safe once a drawing of its GPS start has begun (the catalogue is loaded before).
bool levelHasMaps(const DrawingService& s, int resolutionIndex, double latitude, double longitude);

// wantedIndex when its level has maps around the position; else the nearest index that has, the
// more detailed of two at the same distance (a traveller wants the closer look, and a converted
// drive holds only detailed maps); none when no level has.
std::optional<int> nearestLevelWithMaps(const DrawingService& s, int wantedIndex, double latitude, double longitude);

}  // namespace mapdraw
