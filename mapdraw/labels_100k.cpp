/*
 * Draws the text layer of a 100K drawing once its five layers are down. drawHundredKLabels empties
 * the place-label grid, selects a place font and reads every record of each place-name file,
 * drawing a diamond and, where placeLabelPosition finds free cells, the name. Only then, and only
 * when the roads registered any, does it switch to a route font and draw the route labels whose
 * start pel lies in a grid cell the place names left free. Waypoints come last and ignore the
 * grid. Every position is placed with the frame placementFrame gives its zone, so a zone the pass
 * could not place draws nothing.
 */
#include "mapdraw/labels_100k.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "geodesy/utm.h"
#include "mapdraw/workspace.h"
#include "platform/files.h"

namespace mapdraw {

namespace {

// Every label font is selected under this name as logical font 1, so the route font takes the same
// id the place font had.
constexpr std::string_view LABEL_FONT_NAME = "small_01";
constexpr int LABEL_FONT_ID = 1;
constexpr int SMALLEST_FONT_WIDTH = 4;
// findFont is asked to look at no more than this many fonts of the list.
constexpr int MAX_FONTS_QUERIED = 99;

// Markers, labels and waypoints are drawn only for pels within these bounds.
constexpr int PLACE_LOW = 6;
// insidePlaceBounds accepts pels on these limits; drawRouteLabels compares strictly and does not.
constexpr int PLACE_HIGH_X = 1018;
constexpr int PLACE_HIGH_Y = 762;
// The text of a place label starts this far above or below the place.
constexpr int LABEL_UP = 7;
constexpr int LABEL_DOWN = 15;
constexpr int WAYPOINT_TAG_OFFSET = 5;

bool insidePlaceBounds(Pel p) { return p.x >= PLACE_LOW && p.x <= PLACE_HIGH_X && p.y >= PLACE_LOW && p.y <= PLACE_HIGH_Y; }

// The text of a fixed char field up to its first NUL, its end or the limit, whichever comes first,
// so an unterminated field never reads past the array.
template <std::size_t N>
std::string_view fieldText(const std::array<char, N>& field, std::size_t limit) {
  std::size_t n = 0;
  while (n < N && n < limit && field[n] != '\0') ++n;
  return {field.data(), n};
}

// Makes the chosen font current as logical font 1; without one the drawing ends with state 5,
// silently: the map so far stays as it is.
void chooseFont(const MapDrawContext& context, platform::Surface& surface, std::span<const std::string_view> prefixes,
                int widthLimit) {
  // Fonts handed in with the context win; the public font list is asked only when there are none.
  std::span<const platform::FontMetrics> fonts = context.fonts;
  if (fonts.empty()) fonts = platform::publicFonts();
  if (fonts.empty()) failDrawingSilently(context.service);
  const int chosen = findHundredKLabelFont(fonts, prefixes, widthLimit);
  if (chosen < 0) failDrawingSilently(context.service);
  platform::selectFont(surface, fonts[static_cast<std::size_t>(chosen)], LABEL_FONT_NAME, LABEL_FONT_ID);
}

// A cell outside the grid counts as taken, so a label that would reach past the grid's edge is
// refused instead of written out of range.
bool isFree(const PlaceLabelGrid& grid, int cx, int cy) {
  if (cx < 0 || cx >= PLACE_LABEL_COLUMNS || cy < 0 || cy >= PLACE_LABEL_ROWS) return false;
  return grid[static_cast<std::size_t>(cx)][static_cast<std::size_t>(cy)] == 0;
}

// Marks without a bounds check: every caller has first passed isFree for the same cell.
void take(PlaceLabelGrid& grid, int cx, int cy) { grid[static_cast<std::size_t>(cx)][static_cast<std::size_t>(cy)] = 1; }

// The frame that places a grid position of `zone` on the view, as the maps of that zone were
// placed. False for a zone the drawing cannot place, and for a position without a zone.
bool labelFrameOf(const HundredKPlacement& placement, int zone, HundredKFrame& frame) {
  return zone != 0 && placementFrame(placement, zone, frame);
}

// Each file is read with the frame of its own zone; a file whose zone cannot be placed, or that
// fails to open, is passed over without a message.
void drawPlaceNames(const MapDrawContext& context, const PlaceNameFileList& files, const HundredKPlacement& placement) {
  platform::Surface& surface = *context.surface;
  PlaceLabelGrid& grid = context.workspace.placeLabels;

  std::array<int, 15> categoryOn{};
  for (std::size_t i = 0; i < categoryOn.size(); ++i) categoryOn[i] = context.options.placeCategoryOn[i] ? 1 : 0;

  for (int i = 0; i < files.count; ++i) {
    HundredKFrame frame;
    if (!labelFrameOf(placement, files.zones[static_cast<std::size_t>(i)], frame)) continue;
    platform::File file;
    if (!file.open(files.path(i), platform::OpenMode::ReadOnly)) continue;
    std::uint8_t bytes[mapdata::PLACE_NAME_RECORD_SIZE];
    // A record cut short by the end of the file ends it like the end itself.
    while (file.read(bytes, sizeof bytes) == static_cast<long>(sizeof bytes)) {
      const mapdata::PlaceNameRecord record = mapdata::decodePlaceNameRecord(bytes);
      // Codes outside placeCategoryCodes give -1 and are always drawn; a known code is drawn only
      // when its option is on, e.g. code 99 reads entry 14.
      const int entry = placeCategoryEntry(record.category);
      if (entry < 0 || categoryOn[static_cast<std::size_t>(entry)] != 0) {
        // The record's easting and northing times 100 give the centimetres toHundredKPel expects.
        const Pel p = toHundredKPel(frame, 100.0 * record.easting, 100.0 * record.northing);
        if (insidePlaceBounds(p)) {
          // The lock covers only the drawing of this record; it is released before the stop check
          // below.
          std::lock_guard lock(surface.mutex());
          surface.setColor(platform::CLR_DARKGREEN);
          // The diamond is drawn even when placeLabelPosition finds no free cells for the name.
          surface.marker({p.x, p.y});
          Pel start;
          if (placeLabelPosition(grid, p, start)) {
            drawLabelText(context, {start.x, start.y}, fieldText(record.name, PLACE_LABEL_CHARS), platform::CLR_DARKRED);
          }
        }
      }
      // Checked after every record, whether it was drawn or not.
      checkStopRequest(context.service);
    }
  }
}

// The place-label grid is only read here: route labels give way to place names but claim no cells
// of their own.
void drawRouteLabels(const MapDrawContext& context) {
  platform::Surface& surface = *context.surface;
  const HundredKTables& tables = context.workspace.hundredK;
  const PlaceLabelGrid& grid = context.workspace.placeLabels;
  std::lock_guard lock(surface.mutex());
  for (const auto& column : tables.routeLabelGrid) {
    for (const RouteLabelCell& cell : column) {
      if (cell.used == 0) continue;
      // Strict bounds, unlike insidePlaceBounds: a start on a limit itself is dropped.
      if (!(cell.x > PLACE_LOW && cell.x < PLACE_HIGH_X && cell.y > PLACE_LOW && cell.y < PLACE_HIGH_Y)) continue;
      // The place-label cell holding the start pel decides: at (250, 95) it is [2][3], and a place
      // name that took that cell suppresses the route label.
      if (grid[static_cast<std::size_t>(cell.x / PLACE_LABEL_CELL_WIDTH)]
              [static_cast<std::size_t>(cell.y / PLACE_LABEL_CELL_HEIGHT)] != 0) {
        continue;
      }
      // The column saved at registration picks the route-name file of the map the road came from;
      // at most seven characters are drawn.
      const std::string_view name = routeNameOf(context.workspace.routeNames, cell.routeNumber, cell.routeColumn);
      drawLabelText(context, {cell.x, cell.y}, name.substr(0, std::min(name.size(), ROUTE_LABEL_TEXT_CHARS)),
                    platform::CLR_BLACK);
    }
  }
}

// A red circle whose radius is the shown resolution index, with the place's tag to its right.
void drawWaypoints(const MapDrawContext& context, const HundredKPlacement& placement) {
  platform::Surface& surface = *context.surface;
  // The drawing's own copy, so that a place noted meanwhile on the window thread never meets a
  // half-read table.
  const std::vector<mapdata::PlaceRecord> places =
      context.options.places ? context.options.places() : std::vector<mapdata::PlaceRecord>{};
  const int radius = context.service.shownResolutionIndex;

  std::lock_guard lock(surface.mutex());
  surface.setColor(platform::CLR_RED);
  surface.setArcParams(1, 1, 0, 0);
  surface.setLineWidth(platform::LINEWIDTH_NORMAL);
  for (const mapdata::PlaceRecord& place : places) {
    // Near a zone edge a position has an entry in each zone: the view's own is placed without a
    // turn, so it is taken first.
    const geodesy::UtmResult both = geodesy::utmFromGeographic(place.latitude, place.longitude);
    const geodesy::UtmPosition* utm = nullptr;
    HundredKFrame frame;
    // The view's zone is tried before the matched one; matchedZone gives 0 without a turn, which
    // labelFrameOf refuses, and the first entry found is kept.
    for (int zone : {placement.zone, placement.matchedZone()}) {
      for (const geodesy::UtmPosition& entry : both.entry) {
        if (utm == nullptr && entry.zone == zone && labelFrameOf(placement, entry.zone, frame)) utm = &entry;
      }
    }
    if (utm == nullptr) continue;
    const Pel p = toHundredKPel(frame, 100.0 * utm->easting, 100.0 * utm->northing);
    if (!insidePlaceBounds(p)) continue;
    surface.setCurrentPosition({p.x, p.y});
    // fullArc takes the radius scaled by 65536, a fixed-point value with 16 fractional bits.
    surface.fullArc(platform::DRO_OUTLINE, radius * 65536);
    surface.charStringAt({p.x + WAYPOINT_TAG_OFFSET, p.y}, place.tagText().substr(0, WAYPOINT_TAG_CHARS));
  }
}

}  // namespace

// Files past MAX_PLACE_NAME_FILES are dropped silently; a path is cut to 39 characters so its slot
// always ends in NUL.
void PlaceNameFileList::add(std::string_view path, int zone) {
  if (count >= MAX_PLACE_NAME_FILES) return;
  zones[static_cast<std::size_t>(count)] = zone;
  auto& slot = paths[static_cast<std::size_t>(count++)];
  slot.fill('\0');
  std::copy_n(path.begin(), std::min(path.size(), slot.size() - 1), slot.begin());
}

// i must be below MAX_PLACE_NAME_FILES; the text stops at the slot's first NUL.
std::string_view PlaceNameFileList::path(int i) const {
  const auto& slot = paths[static_cast<std::size_t>(i)];
  return fieldText(slot, slot.size());
}

int placeCategoryEntry(int category) {
  const auto at = std::find(placeCategoryCodes.begin(), placeCategoryCodes.end(), category);
  return at == placeCategoryCodes.end() ? -1 : static_cast<int>(at - placeCategoryCodes.begin());
}

// Limits are tried from the narrowest up, so a font of width 4 anywhere in the first 99 wins over
// a width-6 font listed before it; a widthLimit below 4 gives -1 at once.
int findHundredKLabelFont(std::span<const platform::FontMetrics> fonts, std::span<const std::string_view> prefixes,
                          int widthLimit) {
  for (int limit = SMALLEST_FONT_WIDTH; limit <= widthLimit; ++limit) {
    const int found =
        platform::findFont(fonts, prefixes, MAX_FONTS_QUERIED, [limit](int width) { return width <= limit; });
    if (found >= 0) return found;
  }
  return -1;
}

// The pel's cell and its offset within it pick a quadrant: left when under 50 pels from the cell's
// west side, bottom when under 15 from its south side. E.g. p = (230, 40) gives cell (2, 1) and
// offset (30, 10), left and bottom: cell (2, 1) with the text 7 pels up, else cell (2, 0) with the
// text 15 pels down.
bool placeLabelPosition(PlaceLabelGrid& grid, Pel p, Pel& textStart) {
  const int cx = p.x / PLACE_LABEL_CELL_WIDTH, rx = p.x % PLACE_LABEL_CELL_WIDTH;
  const int cy = p.y / PLACE_LABEL_CELL_HEIGHT, ry = p.y % PLACE_LABEL_CELL_HEIGHT;
  const bool left = rx < 50;
  const bool bottom = ry < 15;
  const Pel up{p.x, p.y + LABEL_UP};
  const Pel down{p.x, p.y - LABEL_DOWN};

  if (left && bottom) {
    if (isFree(grid, cx, cy)) {
      take(grid, cx, cy);
      textStart = up;
      return true;
    }
    if (cy >= 1 && isFree(grid, cx, cy - 1)) {
      take(grid, cx, cy - 1);
      textStart = down;
      return true;
    }
    return false;
  }
  // Right and top: the text may reach into the cell to the east and the one above, so all three
  // must be free, and there is no fallback below.
  if (!left && !bottom) {
    if (isFree(grid, cx + 1, cy) && isFree(grid, cx, cy) && isFree(grid, cx, cy + 1)) {
      take(grid, cx + 1, cy);
      take(grid, cx, cy);
      take(grid, cx, cy + 1);
      textStart = up;
      return true;
    }
    return false;
  }
  // Right and bottom: the cell and its east neighbour, else the same pair one row below with the
  // text moved down.
  if (!left && bottom) {
    if (isFree(grid, cx + 1, cy) && isFree(grid, cx, cy)) {
      take(grid, cx + 1, cy);
      take(grid, cx, cy);
      textStart = up;
      return true;
    }
    if (cy >= 1 && isFree(grid, cx + 1, cy - 1) && isFree(grid, cx, cy - 1)) {
      take(grid, cx + 1, cy - 1);
      take(grid, cx, cy - 1);
      textStart = down;
      return true;
    }
    return false;
  }
  // left, top
  if (isFree(grid, cx, cy + 1) && isFree(grid, cx, cy)) {
    // Left and top: the cell and the one above it, else the cell and the one below it with the
    // text moved down.
    take(grid, cx, cy + 1);
    take(grid, cx, cy);
    textStart = up;
    return true;
  }
  if (cy >= 1 && isFree(grid, cx, cy) && isFree(grid, cx, cy - 1)) {
    take(grid, cx, cy);
    take(grid, cx, cy - 1);
    textStart = down;
    return true;
  }
  return false;
}

// The order matters: place names claim the grid first, route labels then only read it, and
// waypoints ignore it.
void drawHundredKLabels(const MapDrawContext& context, const PlaceNameFileList& placeNameFiles,
                        const HundredKPlacement& placement) {
  platform::Surface& surface = *context.surface;

  // The grid starts empty for every drawing, so no cells carry over from the last one.
  for (auto& column : context.workspace.placeLabels) column.fill(0);
  chooseFont(context, surface, placeFontPrefixes, PLACE_FONT_WIDTH_LIMIT);
  surface.setMarker(platform::MARKSYM_SOLIDDIAMOND);
  drawPlaceNames(context, placeNameFiles, placement);

  // With no registered route label the route font is not even looked for, so its absence cannot
  // end the drawing.
  if (context.workspace.hundredK.routeLabelCount != 0) {
    chooseFont(context, surface, routeFontPrefixes, ROUTE_FONT_WIDTH_LIMIT);
    surface.setColor(platform::CLR_BLACK);
    // Route text is drawn without painting its background.
    surface.setBackMix(platform::BM_LEAVEALONE);
    drawRouteLabels(context);
  }

  if (context.options.waypointOn) drawWaypoints(context, placement);
}

}  // namespace mapdraw
