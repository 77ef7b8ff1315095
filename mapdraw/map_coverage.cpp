/*
 * Answers, without drawing, whether the drives hold maps for a view at a level, and finds the
 * nearest level that does. For the 100K series it runs the live-map test of each loaded water
 * catalogue record against the view's corners. For the overview it checks that each area's 2000K
 * files exist and that some area's boundary lines reach into the view. Boundary extents come from
 * scanning every point of a file; they are kept in one static cache keyed by host path, guarded by
 * a single mutex, and re-read only when the file's size or write time changes. levelHasMaps builds
 * the view of a level centred on a position and asks that level's series, and nearestLevelWithMaps
 * searches outward from the wanted level.
 */
#include "mapdraw/map_coverage.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <system_error>

#include "mapdata/dex_reader.h"
#include "mapdraw/draw_thread.h"
#include "mapdraw/live_maps.h"
#include "mapdraw/map_series.h"
#include "mapdraw/two_million_layers.h"
#include "platform/files.h"
#include "model/fix.h"

namespace mapdraw {

namespace {

// The 2000K files by the tail after the area code, as the overview drawing names them.
constexpr std::string_view BOUNDARIES = "BDLE01.DEX";
constexpr std::string_view HYDROGRAPHY = "HYLE01.DEX";
constexpr std::string_view TRANSPORTATION = "TRLE01.DEX";
constexpr std::string_view MISCELLANEOUS = "MSLE01.DEX";
constexpr std::string_view ROUTE_NAMES = "TRARDM.DEX";
constexpr std::string_view TOWNS = "MSBMSP.DEX";

// Where an area's boundary lines lie, in micro-degrees; empty for a file without lines.
struct Extent {
  bool everywhere = false;  // the file could not be read: the drawing is to say so
  double west = std::numeric_limits<double>::infinity(), east = -std::numeric_limits<double>::infinity();
  double south = std::numeric_limits<double>::infinity(), north = -std::numeric_limits<double>::infinity();
  // Grows the box to take in one point; starting from the infinities, the first point sets all
  // four sides, and a file with no points leaves west above east, which no view can overlap.
  void add(const mapdata::DexPoint& p) {
    west = std::min(west, static_cast<double>(p.x));
    east = std::max(east, static_cast<double>(p.x));
    south = std::min(south, static_cast<double>(p.y));
    north = std::max(north, static_cast<double>(p.y));
  }
};

Extent readExtent(const std::filesystem::path& file) {
  Extent extent;
  bool failed = false;
  // Any error the reader reports only sets the flag, so the scan still collects what it can; the
  // flag then marks the whole extent as everywhere.
  auto reader = std::make_unique<mapdata::DexLineReader>([&failed](std::string_view, std::string_view) { failed = true; });
  if (!reader->openHost(file)) {
    extent.everywhere = true;
    return extent;
  }
  mapdata::DexRecord record;
  // Points are taken from every record until the reader reports the end, whatever the record kind.
  while (reader->next(record) != mapdata::DexRecordKind::End) {
    for (const mapdata::DexPoint& p : reader->points()) extent.add(p);
  }
  // A file that opened but gave an error while being read also counts as reaching everywhere, so
  // the drawing gets to report it.
  extent.everywhere = failed;
  return extent;
}

// The extents of the boundary files read so far, by host path, kept while a file keeps its size
// and time; shared by the threads that ask.
struct CachedExtent {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type time;
  Extent extent;
};

// Held for the whole lookup, including a read of the file, so two threads asking for the same file
// read it only once.
std::mutex extentCacheMutex;
std::map<std::string, CachedExtent>& extentCache() {
  static std::map<std::string, CachedExtent> cache;
  return cache;
}

Extent boundaryExtent(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  // A size or time that cannot be had gives an everywhere extent without touching the cache, so
  // the next call tries again.
  if (error) return Extent{true};
  const std::filesystem::file_time_type time = std::filesystem::last_write_time(file, error);
  if (error) return Extent{true};
  std::lock_guard lock(extentCacheMutex);
  CachedExtent& cached = extentCache()[file.string()];
  // A new entry starts with size 0 and a default time, so a file that differs in either is read;
  // an unchanged file returns the kept extent without opening it.
  if (cached.size != size || cached.time != time) cached = {size, time, readExtent(file)};
  return cached.extent;
}

// The host file of an area's 2000K file, when it is there.
std::optional<std::filesystem::path> overviewFile(const mapdata::PathBuffer& pathTemplate, std::string_view area,
                                                  std::string_view tail) {
  const std::optional<std::filesystem::path> file = platform::resolveDosPath(twoMillionFileName(pathTemplate, area, tail));
  std::error_code error;
  // A path that does not resolve, is not a regular file, or whose check fails counts as absent.
  if (!file || !std::filesystem::is_regular_file(*file, error)) return std::nullopt;
  return file;
}

// Overview views use micro-degrees with originX on the east edge, so the view spans originX -
// extentX to originX. The test is inclusive: an extent whose east side equals the view's west edge
// still reaches in.
bool reachesInto(const Extent& extent, const MapView& view) {
  if (extent.everywhere) return true;
  const double east = view.originX, west = view.originX - view.extentX;
  const double south = view.originY, north = view.originY + view.extentY;
  return extent.west <= east && west <= extent.east && extent.south <= north && south <= extent.north;
}

template <typename Record, std::size_t N>
std::span<const Record> loaded(const std::array<Record, N>& records, int count) {
  // The catalogue count is held to 0..N, so a count above the array's size gives all N records and
  // a negative one an empty span.
  return {records.data(), static_cast<std::size_t>(std::clamp(count, 0, static_cast<int>(N)))};
}

MapView viewAt(int resolutionIndex, double latitude, double longitude) {
  return mapSeries(resolutionIndex)
      .viewAround(resolutionIndex, toMicroDegrees(latitude), toMicroDegrees(longitude), MAP_BITMAP_WIDTH, MAP_BITMAP_HEIGHT);
}

}  // namespace

// Builds the view's geographic corners once, then stops at the first water record that the
// live-map test finds by either way; an empty water catalogue gives false.
bool hundredKMapsIn(const mapdata::MapCatalogue& catalogue, const MapView& view) {
  const ViewCorners corners = viewCornersOf(view.originX, view.originY, view.extentX, view.extentY, view.utmZone);
  const auto water = loaded(catalogue.waterCatalogue, catalogue.catalogueCount[mapdata::CatalogueHy]);
  return std::any_of(water.begin(), water.end(), [&](const mapdata::WaterCatalogueRecord& map) {
    return liveMapTest(corners, map) != LiveMapFound::No;
  });
}

OverviewCoverage overviewCoverage(const mapdata::PathBuffer& twoMillionPathTemplate, const MapView& view,
                                  bool mapWindowOverview) {
  bool anyInView = false;
  for (std::string_view area : twoMillionAreaCodes) {
    const std::optional<std::filesystem::path> boundaries = overviewFile(twoMillionPathTemplate, area, BOUNDARIES);
    // Every area must have these two files, even an area far from the view, because every overview
    // drawing opens them; the first one missing ends the scan.
    if (!boundaries || !overviewFile(twoMillionPathTemplate, area, ROUTE_NAMES)) return OverviewCoverage::FilesMissing;
    // The other files of an area are checked only when its boundaries reach into the view.
    if (!reachesInto(boundaryExtent(*boundaries), view)) continue;
    // Hydrography is drawn only on the main map above resolution index 0.
    const bool hydrography = !mapWindowOverview && view.resolutionIndex != 0;
    const std::string_view drawnFor[] = {TRANSPORTATION, mapWindowOverview ? std::string_view{} : MISCELLANEOUS,
                                         mapWindowOverview ? std::string_view{} : TOWNS,
                                         hydrography ? HYDROGRAPHY : std::string_view{}};
    for (std::string_view tail : drawnFor) {
      // An empty tail marks a file this drawing does not open and is skipped.
      if (!tail.empty() && !overviewFile(twoMillionPathTemplate, area, tail)) return OverviewCoverage::FilesMissing;
    }
    anyInView = true;
  }
  // Files present everywhere but no area in view gives NothingInView, so the drawing can tell an
  // empty view from a drive without files.
  return anyInView ? OverviewCoverage::Maps : OverviewCoverage::NothingInView;
}

bool overviewMapsIn(const mapdata::PathBuffer& twoMillionPathTemplate, const MapView& view) {
  return overviewCoverage(twoMillionPathTemplate, view) == OverviewCoverage::Maps;
}

bool levelHasMaps(const DrawingService& s, int resolutionIndex, double latitude, double longitude) {
  // An index outside the resolution table has no level and so no maps.
  if (resolutionIndex < 0 || resolutionIndex >= static_cast<int>(resolutionExtent.size())) return false;
  return mapSeries(resolutionIndex).hasMaps(s.catalogue, viewAt(resolutionIndex, latitude, longitude));
}

std::optional<int> nearestLevelWithMaps(const DrawingService& s, int wantedIndex, double latitude, double longitude) {
  const int levels = static_cast<int>(resolutionExtent.size());
  wantedIndex = std::clamp(wantedIndex, 0, levels - 1);
  for (int distance = 0; distance < levels; ++distance) {
    // Tries the more detailed index first at each distance; at distance 0 both entries are the
    // wanted index. With 6 levels and wanted 2 the order is 2, 3, 1, 4, 0, 5, and indices outside
    // 0..5 are skipped.
    for (const int index : {wantedIndex + distance, wantedIndex - distance}) {
      if (index >= 0 && index < levels && levelHasMaps(s, index, latitude, longitude)) return index;
    }
  }
  return std::nullopt;
}

}  // namespace mapdraw
