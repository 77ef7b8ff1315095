/*
 * Paints the shown surface into the main window and keeps the small map window and the read-out
 * panel. DrawBitMap copies the shown surface, the marker and the panel out of ProgramState under
 * surfaceMutex, then paintMainView either fits a picture whole or scrolls the map so the marker
 * stays in the middle half, leaving the map window's area unpainted, and lays the read-out panel
 * over the lower-left corner. The panel's labels are drawn once by dataOnCommand; its values come
 * from readoutTexts on every paint. openMapWindowCommand sets mapWindowBlt, which MapWindowProc
 * uses to copy the middle of its own surface on each paint.
 */
#include "shell/display.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_box.h"
#include "platform/profile.h"
#include "shell/comm_setup_dialog.h"
#include "mapdraw/map_series.h"
#include "shell/program_state.h"

namespace {

using platform::Point;


constexpr const char* LATITUDE_LABEL = "Latitude =";
constexpr const char* LONGITUDE_LABEL = "Longitude =";
constexpr const char* SPEED_LABEL = "Speed =";
constexpr const char* FIX_LABEL = "Fix =";
// Labels sit one pel higher than their values; the values are drawn after the labels, just to
// their right.
constexpr Point LATITUDE_LABEL_AT{4, 6};
constexpr Point LONGITUDE_LABEL_AT{145, 6};
constexpr Point SPEED_LABEL_AT{300, 6};
constexpr Point FIX_LABEL_AT{470, 6};
constexpr Point LATITUDE_VALUE_AT{60, 5};
constexpr Point LONGITUDE_VALUE_AT{210, 5};
constexpr Point SPEED_VALUE_AT{345, 5};
constexpr Point SPEED_OTHER_VALUE_AT{400, 5};
constexpr Point FIX_VALUE_AT{500, 5};
// The panel's frame, drawn through these corners and back to the first.
constexpr std::array<Point, 5> DATA_PANEL_FRAME{
    {{3, 3}, {3, 20}, {DATA_PANEL_WIDTH - 3, 20}, {DATA_PANEL_WIDTH - 3, 3}, {3, 3}}};
// The logical font id the labels are drawn with.
constexpr int READOUT_FONT_ID = 2;
// Most font metrics asked for, and the widths tried for the labels, in turn.
constexpr int READOUT_FONTS_ASKED = 99;
constexpr std::array<int, 3> READOUT_FONT_WIDTHS{4, 5, 6};


// Gives the target the source's foreground and background colours before a blit from it.
void copyColors(platform::Surface& target, const platform::Surface& source) {
  const platform::SurfaceState state = source.state();
  target.setColor(state.color);
  target.setBackColor(state.backColor);
}

// Only the source's lower-left corner is passed to bitBlt, with no source upper-right.
void blt(platform::Surface& target, const platform::Surface& source, Point targetLowerLeft, Point targetUpperRight,
         Point sourceLowerLeft) {
  const std::array<Point, 3> points{{targetLowerLeft, targetUpperRight, sourceLowerLeft}};
  target.bitBlt(source, points);
}

}  // namespace

// Example: window 400, scroll 0, pel 350 lies past 300 (three quarters), so scroll becomes 350 -
// 200 = 150. With a 500-pel bitmap the limit of 100 then gives 100.
int followScroll(int pel, int scroll, int windowSize, int bitmapSize) {
  if (pel < scroll + 0.25 * windowSize || pel > scroll + 0.75 * windowSize) {
    scroll = static_cast<int>(pel - windowSize / 2.0);
  }
  // The upper limit is applied before the lower, so a bitmap smaller than the window, whose limit
  // is negative, ends at 0.
  if (scroll > bitmapSize - windowSize) scroll = bitmapSize - windowSize;
  if (scroll < 0) scroll = 0;
  return scroll;
}

namespace {

// Right-aligned in width characters, cut to width.
std::string formatText(std::string_view text, int width) {
  // A text longer than width keeps its first width characters; a shorter one is padded on the
  // left, e.g. "no fix" at width 8 gives "  no fix".
  std::string padded(text.substr(0, static_cast<std::size_t>(width)));
  padded.insert(0, static_cast<std::size_t>(width) - padded.size(), ' ');
  return padded;
}

}  // namespace

std::string formatReadout(double value, int width, int decimals) {
  // Independent of the C locale, which the window system may have set from the environment.
  std::array<char, 400> digits{};
  // std::to_chars in fixed notation, e.g. 38.8977 with 3 decimals gives "38.898", padded to "
  // 38.898" at width 8. A value wider than width is cut at its right: 12345.678 with 2 decimals at
  // width 5 shows "12345". A conversion error gives width spaces.
  const auto [end, error] =
      std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, decimals);
  return formatText(error == std::errc{} ? std::string_view(digits.data(), end) : std::string_view(), width);
}

std::string fixQualityText(const Fix& fix) {
  std::string text;
  switch (fix.fixMode) {
    case FixMode::NoFix: text = "No fix"; break;
    case FixMode::TwoD: text = "2D"; break;
    case FixMode::ThreeD: text = "3D"; break;
    case FixMode::Unknown: break;
  }
  std::string satellites;
  if (fix.satellitesUsed != SATELLITES_UNKNOWN && fix.satellitesInView != SATELLITES_UNKNOWN)
    satellites = std::to_string(fix.satellitesUsed) + " of " + std::to_string(fix.satellitesInView) + " sats";
  else if (fix.satellitesUsed != SATELLITES_UNKNOWN)
    satellites = std::to_string(fix.satellitesUsed) + " sats";
  else if (fix.satellitesInView != SATELLITES_UNKNOWN)
    satellites = std::to_string(fix.satellitesInView) + " in view";
  // The space is added only when both parts are present, so "2D" or "5 in view" alone has no
  // trailing space.
  if (!text.empty() && !satellites.empty()) text += ' ';
  return text + satellites;
}

namespace {

// The read-out at the window's lower-left corner, over whatever is shown.
void paintReadout(const ProgramState& s, platform::Surface& target, const platform::Surface* dataPanel) {
  // Drawn only while dataPanelOn is exactly 1 and the panel exists. The panel copy covers the map
  // under it before the values are written over it.
  if (s.dataPanelOn != 1 || !dataPanel) return;
  blt(target, *dataPanel, {0, 0}, {DATA_PANEL_WIDTH, DATA_PANEL_HEIGHT}, {0, 0});
  const ReadoutTexts texts = readoutTexts(s, monotonicMs());
  target.charStringAt(LATITUDE_VALUE_AT, texts.latitude);
  target.charStringAt(LONGITUDE_VALUE_AT, texts.longitude);
  target.charStringAt(SPEED_VALUE_AT, texts.speed);
  target.charStringAt(SPEED_OTHER_VALUE_AT, texts.speedOther);
  target.charStringAt(FIX_VALUE_AT, texts.fix);
}

}  // namespace

ReadoutTexts readoutTexts(const ProgramState& s, std::int64_t nowMs) {
  const bool mph = s.speedUnit == SpeedUnit::MilesPerHour;
  const std::string otherUnit = std::string(" ") + (mph ? SPEED_UNIT_MPH : SPEED_UNIT_KMH);
  const Fix fix = gps::lastFix(s);
  // An old or absent fix keeps each field's width (8, 9, 5 and 5 characters) with its unit, so the
  // panel layout does not move; the fix text is empty.
  if (fix.isOld(nowMs))
    return {formatText(NO_POSITION_TEXT, 8), formatText(NO_POSITION_TEXT, 9), formatText("--", 5) + " kn",
            formatText("--", 5) + otherUnit, ""};
  // Example: 10 knots gives 18.52 km/h, shown as " 18.5 km/h", or 11.51 mph, shown as " 11.5 mph".
  const double other = fix.speed * (mph ? MPH_PER_KNOT : KMH_PER_KNOT);
  return {formatReadout(fix.latitude, 8, 3), formatReadout(fix.longitude, 9, 3), formatReadout(fix.speed, 5, 2) + " kn",
          formatReadout(other, 5, 1) + otherUnit, fixQualityText(fix)};
}

SpeedUnit speedUnitFromProfile() {
  const std::string unit = platform::profileQueryString(COMM_PROFILE_APPLICATION, SPEED_UNIT_KEY, SPEED_UNIT_KMH);
  if (unit == SPEED_UNIT_MPH) return SpeedUnit::MilesPerHour;
  // Comparison is exact, so a value such as "MPH" is reported and km/h is taken.
  if (unit != SPEED_UNIT_KMH)
    std::fprintf(stderr, "profile: [%s] %s=%s is neither %s nor %s; using %s\n", COMM_PROFILE_APPLICATION, SPEED_UNIT_KEY,
                 unit.c_str(), SPEED_UNIT_KMH, SPEED_UNIT_MPH, SPEED_UNIT_KMH);
  return SpeedUnit::KilometresPerHour;
}

void paintMainView(platform::Surface& target, const platform::Rect& client, const platform::Surface& shown,
                   Point marker, const platform::Surface* dataPanel, const std::optional<platform::Rect>& mapWindowFrame,
                   bool picture) {
  ProgramState& s = programState();
  // The shown surface's own lock is held for the whole paint, so no other holder of that lock
  // changes it during the copies.
  std::lock_guard shownLock(shown.mutex());
  const int bw = shown.width();
  const int bh = shown.height();
  copyColors(target, shown);

  if (s.mainViewMode != MainViewFollow || picture) {
    // A picture (the title, a site card, a picture map with its sites and marker) is shown whole,
    // its shape kept: bands of the window's colour where the shapes differ.
    s.viewScrollX = 0;
    s.viewScrollY = 0;
    target.drawPictureFitted(shown, {client.left, client.bottom}, {client.right, client.top});
    paintReadout(s, target, dataPanel);
    return;
  }

  const int w = client.right - client.left;
  const int h = client.top - client.bottom;
  const int scrollX = followScroll(marker.x, s.viewScrollX, w, bw);
  const int scrollY = followScroll(marker.y, s.viewScrollY, h, bh);
  s.viewScrollX = scrollX;
  s.viewScrollY = scrollY;

  // The map window's frame is treated as sitting at the bottom: a frame whose left is 0 at the
  // lower-left corner, any other at the lower-right. The band above its height is copied first,
  // then the strip on its free side.
  if (mapWindowFrame) {
    // Nothing is painted under the map window: the band above it, then the strip beside it.
    const int mw = mapWindowFrame->right - mapWindowFrame->left;
    const int mh = mapWindowFrame->top - mapWindowFrame->bottom;
    blt(target, shown, {0, mh}, {client.right, client.top}, {scrollX, scrollY + mh});
    if (mapWindowFrame->left == 0) {
      blt(target, shown, {mw, 0}, {client.right, mh}, {scrollX + mw, scrollY});
    } else {
      blt(target, shown, {0, 0}, {client.right - mw, mh}, {scrollX, scrollY});
    }
  } else {
    blt(target, shown, {0, 0}, {client.right, client.top}, {scrollX, scrollY});
  }

  paintReadout(s, target, dataPanel);
}

void DrawBitMap(platform::WindowHandle window) {
  ProgramState& s = programState();
  SharedSurface shown;
  Point marker;
  SharedSurface data;
  bool picture = false;
  {
    // Only the shared handles are copied under the lock; they keep the surfaces alive while
    // painting goes on without it, even if ProgramState replaces them meanwhile.
    std::lock_guard lock(s.surfaceMutex);
    shown = s.shownMap.surface;
    marker = {s.shownMap.markerX, s.shownMap.markerY};
    data = s.dataPs;
    picture = s.shownMap.showsPicture();
  }
  // A missing or zero-sized shown surface shows an error box and paints nothing.
  if (!shown || shown->width() <= 0 || shown->height() <= 0) {
    platform::messageBox(INVALID_PS_TEXT, INVALID_PS_TITLE, platform::MB_ERROR_STYLE);
    return;
  }
  platform::Surface* target = platform::paintSurface(window);
  if (!target) return;
  std::optional<platform::Rect> mapWindowFrame;
  const platform::WindowHandle mapFrame = s.mapFrameWindow;
  if (platform::windowExists(mapFrame)) mapWindowFrame = platform::windowFrameRect(mapFrame);
  paintMainView(*target, platform::windowRect(window), *shown, marker, data.get(), mapWindowFrame, picture);
}

long MapWindowProc(platform::WindowHandle window, unsigned message, platform::MParam, platform::MParam) {
  ProgramState& s = programState();
  switch (message) {
    case platform::WM_CREATE: {
      // The map drawing draws its overview into this surface; green until it does.
      const int width = s.viewWidthPels > 0 ? s.viewWidthPels.load() : MAP_BITMAP_WIDTH;
      const int height = s.viewHeightPels > 0 ? s.viewHeightPels.load() : MAP_BITMAP_HEIGHT;
      auto surface = platform::filledSurface(width, height, platform::CLR_GREEN, std::max(1, s.viewDeviceScale.load()));
      std::lock_guard lock(s.mapWindowMutex);
      s.mapWindowPs = std::move(surface);
      return 0;
    }
    case platform::WM_PAINT: {
      if (!platform::isWindowVisible(window)) return 0;
      platform::Surface* target = platform::paintSurface(window);
      SharedSurface source;
      {
        std::lock_guard lock(s.mapWindowMutex);
        source = s.mapWindowPs;
      }
      if (!target || !source) return 0;
      std::lock_guard sourceLock(source->mutex());
      copyColors(*target, *source);
      // The middle of the overview, whose size follows the main window's.
      const auto& b = s.mapWindowBlt;
      // The source offset that centres the copied rectangle: for an 800-pel-wide overview and a
      // 200-pel-wide rectangle, x is 400 - 100 = 300.
      const Point middle{source->width() / 2 - (b[1][0] - b[0][0]) / 2, source->height() / 2 - (b[1][1] - b[0][1]) / 2};
      blt(*target, *source, {b[0][0], b[0][1]}, {b[1][0], b[1][1]}, middle);
      return 0;
    }
    default:
      return 0;
  }
}

void openMapWindowCommand() {
  ProgramState& s = programState();
  // Opens only while a tour is running, the Travel collection is chosen, the series of the shown
  // resolution allows the map window, and it is not already open.
  if (s.tourState == TourIdle || s.collection != CollectionTravel || !mapdraw::mapSeries(s.shownResolutionIndex).mapWindowOver ||
      s.mapWindowOpen != 0) {
    return;
  }
  const int width = ProgramState::mapWindowWidth;
  const int height = ProgramState::mapWindowHeight;
  // The rows are the target's lower-left and upper-right corners, then an offset that centres the
  // window on the view.
  s.mapWindowBlt = {{{0, 0}, {width, height}, {s.viewWidthPels / 2 - width / 2, s.viewHeightPels / 2 - height / 2}}};
  platform::WindowHandle client = platform::createChildWindow(s.mainClientWindow, 0, 0, width, height, MapWindowProc);
  s.mapClientWindow = client;
  s.mapFrameWindow = client ? platform::frameOf(client) : nullptr;
  s.mapWindowOpen = 1;
}

// Each width limit is tried in turn over all fonts; a wider limit is tried only when no font of
// the faces fits the narrower one, so a face of width 5 is taken only when none is 4 or narrower.
std::optional<int> chooseReadoutFont(std::span<const platform::FontMetrics> fonts) {
  constexpr std::array<std::string_view, 2> faces{"Helv", "Tms"};
  for (const int limit : READOUT_FONT_WIDTHS) {
    const int found = platform::findFont(fonts, faces, fonts.size(), [limit](int width) { return width <= limit; });
    if (found >= 0) return found;
  }
  return std::nullopt;
}

void dataOnCommand() {
  ProgramState& s = programState();
  {
    std::lock_guard lock(s.surfaceMutex);
    // A panel that already exists is left as it is.
    if (s.dataPs) return;
  }
  auto panel = std::make_shared<platform::Surface>(DATA_PANEL_WIDTH, DATA_PANEL_HEIGHT, platform::displayScale());
  panel->setBackColor(platform::CLR_WHITE);
  panel->setBackMix(platform::BM_OVERPAINT);
  panel->setColor(platform::CLR_WHITE);
  panel->move({0, 0});
  // Fills the panel with white before its frame is drawn.
  panel->floodFill(platform::FF_BOUNDARY, platform::CLR_WHITE);
  panel->setMix(platform::FM_OVERPAINT);
  panel->setLineWidth(platform::LINEWIDTH_THICK);
  panel->setColor(platform::CLR_PALEGRAY);
  // The pen moves to the first corner, and the polyline runs through the remaining four, closing
  // the frame.
  panel->move(DATA_PANEL_FRAME[0]);
  panel->polyLine(std::span<const Point>(DATA_PANEL_FRAME).subspan(1));
  // Black is left set for the labels, and for the values that paintReadout later writes.
  panel->setColor(platform::CLR_BLACK);
  {
    std::lock_guard lock(s.surfaceMutex);
    // The panel is published before its labels are drawn; paintReadout shows it only once
    // dataPanelOn is set at the end, so it never appears without labels. With no fonts, or none
    // suitable, dataPanelOn stays unset and the panel is not shown.
    s.dataPs = panel;
  }

  // A query with an empty list returns the count of fonts; at most 99 are then fetched, and the
  // list is trimmed to the number actually returned.
  const int count = panel->queryFonts({});
  if (count <= 0) return;
  std::vector<platform::FontMetrics> fonts(static_cast<std::size_t>(std::min(count, READOUT_FONTS_ASKED)));
  fonts.resize(static_cast<std::size_t>(panel->queryFonts(fonts)));
  const std::optional<int> chosen = chooseReadoutFont(fonts);
  if (!chosen) return;

  platform::selectFont(*panel, fonts[static_cast<std::size_t>(*chosen)], "", READOUT_FONT_ID);
  panel->charStringAt(LATITUDE_LABEL_AT, LATITUDE_LABEL);
  panel->charStringAt(LONGITUDE_LABEL_AT, LONGITUDE_LABEL);
  panel->charStringAt(SPEED_LABEL_AT, SPEED_LABEL);
  panel->charStringAt(FIX_LABEL_AT, FIX_LABEL);
  s.dataPanelOn = 1;
}

void dataOffCommand() {
  ProgramState& s = programState();
  {
    std::lock_guard lock(s.surfaceMutex);
    s.dataPs.reset();
  }
  const platform::WindowHandle mapClient = s.mapClientWindow;
  // The map window, if it exists, is asked to repaint; dataPanelOn is cleared after the panel is
  // gone.
  if (platform::windowExists(mapClient)) platform::invalidateWindow(mapClient);
  s.dataPanelOn = 0;
}
