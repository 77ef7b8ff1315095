#pragma once
// The traveller on the shown map: a finished drawing published as the shown map, a fix turned
// into a pel of it, the recent track in dark cyan and the red marker, which moves from fix to fix
// by restoring the 40 by 40 pels it covered instead of redrawing the map.
#include <array>
#include <functional>
#include <span>
#include <memory>
#include <string>

#include "gps/position_parts.h"
#include "model/fix.h"
#include "platform/surface.h"
#include "platform/window.h"

namespace gps {

inline constexpr int TRACK_RING_SIZE = 200;
inline constexpr int SAVE_UNDER_SIZE = 40;

inline constexpr const char* MAP_TITLE_PREFIX = "Digital Line Graph - Map Resolution ";

// The recent fixes, oldest at writeIndex. An entry with a latitude or longitude of 0.0 is unfilled.
struct TrackEntry {
  double latitude = 0.0;
  double longitude = 0.0;
};
struct TrackRing {
  std::array<TrackEntry, TRACK_RING_SIZE> entries{};
  int writeIndex = 0;  // 0..200: after the last entry it stays at 200 until the next store

  void clear();
  // Stores a fix at the write index (wrapping from 200 to 0 first) and moves the index on.
  void store(double latitude, double longitude);
};

// Bounds in which a pel counts: left < x < right and bottom < y < top.
struct OpenBounds {
  int left = 0, bottom = 0, right = MAP_BITMAP_WIDTH, top = MAP_BITMAP_HEIGHT;
  bool contains(platform::Point p) const { return p.x > left && p.x < right && p.y > bottom && p.y < top; }
  // The whole bitmap of the view.
  static OpenBounds of(const MapView& view) { return {0, 0, view.widthPels, view.heightPels}; }
};

using FixToPelFunction = std::function<platform::Point(double latitude, double longitude)>;

// Walks the ring from its oldest entry through 200 entries: the first usable one (filled, pel
// inside the bounds) is moved to, every later usable one is joined by a line. Returns the number
// of lines; the ring is not changed.
int walkTrack(const TrackRing& ring, const FixToPelFunction& toPel, const OpenBounds& bounds,
              const std::function<void(platform::Point)>& moveTo, const std::function<void(platform::Point)>& lineTo);
// The whole track on the surface: dark cyan, overpaint, thick lines; it passes under the labels.
int redrawTrack(platform::Surface& surface, const TrackRing& ring, const FixToPelFunction& toPel,
                const OpenBounds& bounds, std::span<const LabelBox> labels = {});

// The pels under the marker, and the rectangle of the shown surface they came from. The surface is
// made anew at the shown surface's device scale when a save is taken from a map of another scale.
struct SaveUnder {
  std::unique_ptr<platform::Surface> surface = std::make_unique<platform::Surface>(SAVE_UNDER_SIZE, SAVE_UNDER_SIZE);
  platform::Point corner;  // lower-left of the rectangle on the shown surface
  int width = 0;           // 0: nothing saved yet
  int height = 0;
};

// Copies the area from (p.x - 20, p.y - 20) to (p.x + 19, p.y + 19), limited to the surface, into
// the save-under and remembers it.
void takeSaveUnder(const platform::Surface& shown, SaveUnder& saveUnder, platform::Point p);
// Copies the saved pels back where they came from.
void restoreSaveUnder(platform::Surface& shown, const SaveUnder& saveUnder);

// Where the marker's circles and cross may go: the Travel map, or a picture map's pel rectangle.
struct MarkerLimits {
  bool travel = true;
  int left = 0, bottom = 0, right = MAP_BITMAP_WIDTH, top = MAP_BITMAP_HEIGHT;
  // The Travel map of the view: its whole bitmap.
  static MarkerLimits of(const MapView& view) { return {true, 0, 0, view.widthPels, view.heightPels}; }
  // The pel is on the view's bitmap, edges included: the marker goes there.
  static bool onMap(const MapView& view, platform::Point p) {
    return p.x >= 0 && p.x <= view.widthPels && p.y >= 0 && p.y <= view.heightPels;
  }
};

// Moves the marker on the shown surface to p: restores the old marker's pels, draws the track
// segment from the current position to p, saves the pels at p, draws the circles (away from the
// edges) and the cross (limited), and leaves the current position at p. The segment and the
// marker pass under the labels: the pels of their boxes stay as the map has them.
void moveMarker(platform::Surface& shown, SaveUnder& saveUnder, platform::Point p, const MarkerLimits& limits,
                std::span<const LabelBox> labels = {});

// The map window is kept off the marker: when the marker (main window pels) lies strictly inside
// the map window's frame, the new x of the frame: 0 when it was elsewhere, the right edge of the
// client when it stood at 0. -1 when it need not move.
int mapWindowXAvoiding(const platform::Rect& frame, int clientWidth, platform::Point marker);

// What the position thread keeps for the display.
struct PositionDisplay {
  explicit PositionDisplay(const PositionParts& p) : parts(p) {}
  PositionParts parts;  // the parts whose shown map this is
  TrackRing ring;
  int shownMap = 0;  // 0 until the first drawing is published
  // The shown map was published before any position: it counts as published (the shown map's publications)
  // once the marker is first placed on it.
  bool markerAwaited = false;
  SaveUnder saveUnder;
  platform::WindowHandle mainClient = nullptr;
  platform::WindowHandle mainFrame = nullptr;
};

// Places the marker on the shown surface at p (Travel limits or a picture's), keeps the map
// window off it (on the window thread), sets mainViewMode to MainViewFollow and asks for a repaint.
void placeMarker(PositionDisplay& display, platform::Point p, const MarkerLimits& limits);

// Places the first marker on a map published before any position: as placeMarker, but the track
// starts at p and the pels under the marker of the map shown before are not put back.
void placeFirstMarker(PositionDisplay& display, platform::Point p, const MarkerLimits& limits);
// Publishes the finished drawing: the drawn view with its surface becomes the shown one, the track is
// redrawn on it, the title names its level, mapDrawState becomes 1 and the marker is placed at
// the fix (none for a fix without a position: none yet). Painting never sees it half done: the new
// surface's lock is held throughout.
void publishDrawing(PositionDisplay& display, const Fix& fix);

// The main window's title while it shows a published map at the resolution level (1 to 6).
std::string mapTitle(int level);

}  // namespace gps
