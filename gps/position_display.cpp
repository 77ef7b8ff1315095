#include "gps/position_display.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include "geodesy/utm.h"
#include "mapdraw/map_series.h"
#include "model/program_title.h"
#include "platform/trace_times.h"

namespace gps {

namespace {

constexpr int MARKER_HALF_CROSS = 12;
constexpr std::int32_t INNER_CIRCLE = 0x70000;  // radius 7 pels
constexpr std::int32_t OUTER_CIRCLE = 0x80000;  // radius 8 pels
// The circles stay this far inside the map's edges.
constexpr int CIRCLE_MARGIN = 8;
constexpr int SAVE_UNDER_BEFORE = 20;  // pels saved left of and below the marker
constexpr int SAVE_UNDER_AFTER = 19;   // pels saved right of and above it

bool filled(const TrackEntry& e) { return e.latitude != 0.0 && e.longitude != 0.0; }

void setTrackPen(platform::Surface& surface) {
  surface.setColor(platform::CLR_DARKCYAN);
  surface.setMix(platform::FM_OVERPAINT);
  surface.setLineWidth(platform::LINEWIDTH_THICK);
}

// Runs on the window thread, which alone may look at and move windows.
void keepMapWindowOffMarker(const mapdraw::MapWindowState& mapWindow, const ShownMapState& shown,
                            platform::WindowHandle mainClient, platform::Point pel) {
  platform::WindowHandle frame = mapWindow.mapFrameWindow;
  if (!platform::windowExists(frame)) return;
  const platform::Rect r = platform::windowFrameRect(frame);
  const platform::Point marker{pel.x - shown.viewScrollX, pel.y - shown.viewScrollY};
  const int x = mapWindowXAvoiding(r, platform::windowRect(mainClient).right, marker);
  if (x < 0) return;
  platform::setWindowPos(frame, x, r.bottom);
  if (const platform::WindowHandle client = mapWindow.mapClientWindow) platform::invalidateWindow(client);
}

// Draws with `draw`, then puts the pels of the labels' boxes within the rectangle (edges inside)
// back as they were before: what is drawn passes under place names and route numbers.
template <typename Draw>
void drawUnderLabels(platform::Surface& surface, std::span<const LabelBox> labels, const LabelBox& area, Draw draw) {
  struct Kept {
    LabelBox box;
    std::unique_ptr<platform::Surface> pels;
  };
  std::vector<Kept> kept;
  for (const LabelBox& label : labels) {
    const LabelBox box{std::max({label.left, area.left, 0}), std::max({label.bottom, area.bottom, 0}),
                       std::min({label.right, area.right, surface.width() - 1}),
                       std::min({label.top, area.top, surface.height() - 1})};
    if (box.left > box.right || box.bottom > box.top) continue;
    const int w = box.right - box.left + 1, h = box.top - box.bottom + 1;
    // At the surface's device scale, so that the label's device pels come back exactly.
    auto pels = std::make_unique<platform::Surface>(w, h, surface.scale());
    const std::array<platform::Point, 3> from{{{0, 0}, {w, h}, {box.left, box.bottom}}};
    pels->bitBlt(surface, from);
    kept.push_back({box, std::move(pels)});
  }
  draw();
  for (const Kept& k : kept) {
    const std::array<platform::Point, 3> back{{{k.box.left, k.box.bottom}, {k.box.right + 1, k.box.top + 1}, {0, 0}}};
    surface.bitBlt(*k.pels, back);
  }
}

void drawMarkerAt(platform::Surface& shown, platform::Point p, const MarkerLimits& limits) {
  shown.setColor(platform::CLR_RED);
  shown.setMix(platform::FM_OVERPAINT);
  const bool circles = limits.travel ? p.x > CIRCLE_MARGIN && p.y > CIRCLE_MARGIN &&
                                           p.x < limits.right - CIRCLE_MARGIN && p.y < limits.top - CIRCLE_MARGIN
                                     : p.x > CIRCLE_MARGIN && p.y > CIRCLE_MARGIN &&
                                           p.x < limits.right - CIRCLE_MARGIN && p.y < limits.top;
  if (circles) {
    shown.setCurrentPosition(p);
    shown.fullArc(platform::DRO_OUTLINE, INNER_CIRCLE);
    shown.fullArc(platform::DRO_OUTLINE, OUTER_CIRCLE);
  }
  const auto clampX = [&](int x) { return std::clamp(x, limits.left, limits.right); };
  const auto clampY = [&](int y) { return std::clamp(y, limits.bottom, limits.top); };
  shown.move({clampX(p.x - MARKER_HALF_CROSS), p.y});
  shown.line({clampX(p.x + MARKER_HALF_CROSS), p.y});
  shown.move({p.x, clampY(p.y - MARKER_HALF_CROSS)});
  shown.line({p.x, clampY(p.y + MARKER_HALF_CROSS)});
  shown.setCurrentPosition(p);
}

// The pels a thick line between two points may take.
LabelBox lineArea(platform::Point a, platform::Point b) {
  return {std::min(a.x, b.x) - 2, std::min(a.y, b.y) - 2, std::max(a.x, b.x) + 2, std::max(a.y, b.y) + 2};
}

}  // namespace

void TrackRing::clear() {
  entries.fill({});
  writeIndex = 0;
}

void TrackRing::store(double latitude, double longitude) {
  if (writeIndex > TRACK_RING_SIZE - 1) writeIndex = 0;
  entries[static_cast<std::size_t>(writeIndex)] = {latitude, longitude};
  ++writeIndex;
}

int walkTrack(const TrackRing& ring, const FixToPelFunction& toPel, const OpenBounds& bounds,
              const std::function<void(platform::Point)>& moveTo, const std::function<void(platform::Point)>& lineTo) {
  int cursor = ring.writeIndex % TRACK_RING_SIZE;
  bool started = false;
  int lines = 0;
  for (int examined = 0; examined < TRACK_RING_SIZE; ++examined) {
    const TrackEntry& e = ring.entries[static_cast<std::size_t>(cursor)];
    cursor = (cursor + 1) % TRACK_RING_SIZE;
    if (!filled(e)) continue;
    const platform::Point p = toPel(e.latitude, e.longitude);
    if (!bounds.contains(p)) continue;
    if (!started) {
      moveTo(p);
      started = true;
    } else {
      lineTo(p);
      ++lines;
    }
  }
  return lines;
}

int redrawTrack(platform::Surface& surface, const TrackRing& ring, const FixToPelFunction& toPel,
                const OpenBounds& bounds, std::span<const LabelBox> labels) {
  std::lock_guard lock(surface.mutex());
  setTrackPen(surface);
  int lines = 0;
  const LabelBox whole{0, 0, surface.width() - 1, surface.height() - 1};
  drawUnderLabels(surface, labels, whole, [&] {
    lines = walkTrack(
        ring, toPel, bounds, [&](platform::Point p) { surface.setCurrentPosition(p); },
        [&](platform::Point p) { surface.line(p); });
  });
  return lines;
}

void takeSaveUnder(const platform::Surface& shown, SaveUnder& saveUnder, platform::Point p) {
  const int left = std::max(0, p.x - SAVE_UNDER_BEFORE);
  const int bottom = std::max(0, p.y - SAVE_UNDER_BEFORE);
  const int right = std::min(shown.width() - 1, p.x + SAVE_UNDER_AFTER);
  const int top = std::min(shown.height() - 1, p.y + SAVE_UNDER_AFTER);
  saveUnder.corner = {left, bottom};
  saveUnder.width = std::max(0, right - left + 1);
  saveUnder.height = std::max(0, top - bottom + 1);
  if (saveUnder.width == 0 || saveUnder.height == 0) return;
  // At the shown map's device scale, so that the pels go back exactly as they were.
  if (saveUnder.surface->scale() != shown.scale()) {
    saveUnder.surface = std::make_unique<platform::Surface>(SAVE_UNDER_SIZE, SAVE_UNDER_SIZE, shown.scale());
  }
  const std::array<platform::Point, 3> points{{{0, 0}, {saveUnder.width, saveUnder.height}, {left, bottom}}};
  saveUnder.surface->bitBlt(shown, points);
}

void restoreSaveUnder(platform::Surface& shown, const SaveUnder& saveUnder) {
  if (saveUnder.width == 0 || saveUnder.height == 0) return;
  const platform::Point c = saveUnder.corner;
  const std::array<platform::Point, 3> points{{c, {c.x + saveUnder.width, c.y + saveUnder.height}, {0, 0}}};
  shown.bitBlt(*saveUnder.surface, points);
}

void moveMarker(platform::Surface& shown, SaveUnder& saveUnder, platform::Point p, const MarkerLimits& limits,
                std::span<const LabelBox> labels) {
  std::lock_guard lock(shown.mutex());
  restoreSaveUnder(shown, saveUnder);

  // The segment goes in before the pels are saved, so it stays when the marker is erased.
  setTrackPen(shown);
  drawUnderLabels(shown, labels, lineArea(shown.currentPosition(), p), [&] { shown.line(p); });
  takeSaveUnder(shown, saveUnder, p);
  const LabelBox saved{saveUnder.corner.x, saveUnder.corner.y, saveUnder.corner.x + saveUnder.width - 1,
                       saveUnder.corner.y + saveUnder.height - 1};
  drawUnderLabels(shown, labels, saved, [&] { drawMarkerAt(shown, p, limits); });
}

int mapWindowXAvoiding(const platform::Rect& frame, int clientWidth, platform::Point marker) {
  const bool inside = marker.x > frame.left && marker.x < frame.right && marker.y > frame.bottom && marker.y < frame.top;
  if (!inside) return -1;
  if (frame.left != 0) return 0;
  return clientWidth - (frame.right - frame.left);
}

namespace {

// The labels of the shown map, which its track and marker pass under.
std::span<const LabelBox> labelsOf(const LabelBoxes& labels) {
  return labels ? std::span<const LabelBox>(*labels) : std::span<const LabelBox>{};
}

void placeMarkerOn(PositionDisplay& display, platform::Surface& shown, platform::Point p, const MarkerLimits& limits,
                   const LabelBoxes& labels) {
  platform::postCall([&mapWindow = display.parts.mapWindow, &shownMap = display.parts.shown,
                      mainClient = display.mainClient, p] {
    keepMapWindowOffMarker(mapWindow, shownMap, mainClient, p);
  });
  moveMarker(shown, display.saveUnder, p, limits, labelsOf(labels));
  platform::traceTime("marker");
  display.parts.shown.mainViewMode = MainViewFollow;
  if (display.mainClient) platform::invalidateWindow(display.mainClient);
}

// The first marker on a newly shown map: the track starts at it and nothing of the map shown
// before (its pen position, the pels under its marker) is carried onto this one.
void placeFirstMarkerOn(PositionDisplay& display, platform::Surface& shown, platform::Point p,
                        const MarkerLimits& limits, const LabelBoxes& labels) {
  {
    std::lock_guard lock(shown.mutex());
    shown.setCurrentPosition(p);
    takeSaveUnder(shown, display.saveUnder, p);
  }
  placeMarkerOn(display, shown, p, limits, labels);
}

}  // namespace

namespace {

// The surface shown and the boxes of its labels, taken together; a picture shown in the map's
// place has no labels of the map's.
struct ShownForMarker {
  SharedSurface surface;
  LabelBoxes labels;
};
ShownForMarker shownForMarker(const ShownMapState& s) {
  std::lock_guard lock(s.surfaceMutex);
  ShownForMarker shown{s.shownMap.surface, {}};
  if (!s.shownMap.showsPicture()) shown.labels = s.shownMap.view->labels;
  return shown;
}

}  // namespace

void placeFirstMarker(PositionDisplay& display, platform::Point p, const MarkerLimits& limits) {
  const ShownForMarker shown = shownForMarker(display.parts.shown);
  if (shown.surface) placeFirstMarkerOn(display, *shown.surface, p, limits, shown.labels);
}

void placeMarker(PositionDisplay& display, platform::Point p, const MarkerLimits& limits) {
  const ShownForMarker shown = shownForMarker(display.parts.shown);
  if (shown.surface) placeMarkerOn(display, *shown.surface, p, limits, shown.labels);
}

std::string mapTitle(int level) {
  std::string title = MAP_TITLE_PREFIX;
  title += static_cast<char>('0' + std::clamp(level, 0, 9));
  return programTitle(title);
}

void publishDrawing(PositionDisplay& display, const Fix& fix) {
  mapdraw::DrawingService& service = display.parts.service;
  ShownMapState& s = display.parts.shown;
  // The lock order is the view mutexes, then a surface's own lock. The new surface's lock is held
  // until the marker is placed, so a paint waits for the whole new map. The view, its surface and
  // the marker's pel become the shown map together; without a position yet there is no marker,
  // and the window shows the middle of the map, where the view was set up around the last centre.
  SharedMapView view;
  std::unique_lock<std::recursive_mutex> shownLock;
  platform::Point p{};
  {
    std::scoped_lock lock(service.drawingViewMutex, s.surfaceMutex);
    SharedMapView drawn = std::move(service.drawnView);
    service.drawnView.reset();
    if (drawn && drawn->surface) {
      view = std::move(drawn);
      shownLock = std::unique_lock(view->surface->mutex());
      p = fix.hasPosition() ? mapdraw::fixToPel(*view, fix.latitude, fix.longitude)
                            : platform::Point{view->widthPels / 2, view->heightPels / 2};
      s.shownMap = ShownMap{view, view->surface, p.x, p.y, s.shownMap.publications};
      service.drawPs.reset();
    }
  }
  if (!view) {
    // Nothing was drawn into: there is nothing to show, and the next request may go ahead.
    service.mapDrawState = MapDrawIdle;
    return;
  }
  platform::Surface& shown = *view->surface;
  service.shownResolutionIndex = view->resolutionIndex;

  const FixToPelFunction toPel = [&view](double lat, double lon) { return mapdraw::fixToPel(*view, lat, lon); };
  redrawTrack(shown, display.ring, toPel, OpenBounds::of(*view), labelsOf(view->labels));

  if (display.mainClient) platform::invalidateWindow(display.mainClient);
  // The level of the map shown, which may not be the one selected (GPS start draws the nearest
  // level with maps, and a key may have chosen the next level meanwhile).
  if (display.mainFrame) platform::setWindowTitle(display.mainFrame, mapTitle(view->resolutionIndex + 1));
  platform::traceTime("published");

  service.mapDrawState = MapDrawIdle;
  display.shownMap = 1;
  // Without a position yet there is no centre to follow and no marker.
  if (!fix.hasPosition()) {
    display.markerAwaited = true;
    return;
  }
  display.markerAwaited = false;
  if (mapdraw::mapSeries(view->resolutionIndex).centreFollowsFix) {
    mapdraw::centreViewOn(service, fix.latitude, fix.longitude);
  }

  if (MarkerLimits::onMap(*view, p)) {
    placeFirstMarkerOn(display, shown, p, MarkerLimits::of(*view), view->labels);
  }
  // The shown map's lock is never taken under a surface's own (the lock order above).
  shownLock.unlock();
  countShownPublication(s);
}

}  // namespace gps
