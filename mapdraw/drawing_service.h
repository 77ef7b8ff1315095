#pragma once
// The map drawing service's own state: its thread and how the thread's run ends, the views of the
// drawing asked for and of the one drawn, the catalogue and workspace it draws with, the level
// chosen and the centre of the next view, and the traveller's latest position it draws around.
// The drawing options and noted places it draws are a part of their own (DrawingSettings), set
// by the window thread and copied into each drawing.
#include <array>
#include <atomic>
#include <concepts>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "geodesy/utm.h"
#include "mapdata/catalogue.h"
#include "mapdata/place_record.h"
#include "model/fix.h"
#include "model/map_view.h"
#include "model/modes.h"
#include "model/shown_map.h"
#include "platform/threads.h"

namespace platform {
struct Window;
}  // namespace platform

namespace mapdraw {

struct DrawingWorkspace;

// A drawing failure the user has been told of: told once for its level and message, until a
// drawing of that level finishes.
struct ToldDrawingFailure {
  int resolutionIndex = 0;
  std::string text, title;
  bool operator==(const ToldDrawingFailure&) const = default;
};

struct DrawingService {
  DrawingService();
  ~DrawingService();

  platform::Worker mapDrawThread;
  std::atomic<MapDrawState> mapDrawState{MapDrawRequested};
  std::atomic<int> mapDrawStopRequest{0};
  // Set while the drawing thread shows a message box: a requester waiting for the thread closes
  // the box instead of waiting on it.
  std::atomic<int> mapDrawMessageShown{0};
  // A requester stopping the drawing thread waits on this for the thread's end or its message box.
  std::mutex mapDrawWaitMutex;
  std::condition_variable mapDrawWaitCondition;
  // Runs of the drawing thread started and ended, guarded by mapDrawWaitMutex.
  int mapDrawRunsStarted = 0;
  int mapDrawRunsEnded = 0;
  // Held by every requester of a drawing (window thread, position thread) from the stop of the
  // old drawing thread to the start of the new one.
  std::mutex mapDrawRequestMutex;
  // The failures of drawings told since the start of GPS mode, so that a drawing that fails the
  // same way again (the traveller still away from the maps) shows no box again.
  std::mutex drawingFailuresMutex;
  std::vector<ToldDrawingFailure> drawingFailuresTold;  // guarded by drawingFailuresMutex

  // The level chosen by the user and the level of the view asked for last (resolution indices).
  std::atomic<int> selectedResolution{4};
  std::atomic<int> shownResolutionIndex{1};
  // The view centre of the next drawing (micro-degrees), and the size of the view in pels.
  std::atomic<int> viewWidthPels{0};
  std::atomic<int> viewHeightPels{0};
  // The device pels a map pel is drawn with (2 on a high-density screen): read from the screen by
  // the window thread, which alone may ask it, for the drawings of every thread.
  std::atomic<int> viewDeviceScale{1};
  std::atomic<double> centreLatitudeMicro{39937720.0};
  std::atomic<double> centreLongitudeMicro{-77104320.0};

  // The view of the drawing requested last (its surface is drawPs; null until the first request)
  // and the view of the finished drawing, made whole by the drawing thread when it finishes: each
  // replaced as one record under drawingViewMutex. Readers take one snapshot and use only it.
  mutable std::mutex drawingViewMutex;
  SharedSurface drawPs;
  SharedMapView requestedView;
  SharedMapView drawnView;

  // The traveller's latest position in UTM, as the position thread last converted his fix (zone
  // 0 until it has): the map window overview and a redraw from a 100K map to an overview centre
  // on it. Only the position thread writes it (render_map, which has no receiver, gives its own).
  mutable std::mutex latestPositionMutex;
  geodesy::UtmPosition latestPositionUtm;  // guarded by latestPositionMutex

  // The map catalogue and the 2000K and 100K path templates: loaded by GPS start, read by the
  // drawing thread, which is joined before a new load.
  mapdata::MapCatalogue catalogue;

  // The tables, readers and scratch of the drawing thread (mapdraw/workspace.h), on the heap for
  // their size. Only the drawing thread (or runDrawingStep in tests and tools) uses them; they
  // live across drawings.
  std::unique_ptr<DrawingWorkspace> drawingWorkspace;

  // Called by the drawing thread when a drawing has finished or failed, so that whoever publishes
  // drawings answers at once; set by whoever puts the program together.
  std::function<void()> onDrawingEnded;
};

// The view of the drawing requested last, one snapshot; null before the first request.
SharedMapView requestedViewSnapshot(const DrawingService& s);
// The traveller's latest position: recorded by the position thread for every fix it converts,
// taken whole by its readers.
void recordLatestPosition(DrawingService& s, const geodesy::UtmPosition& position);
geodesy::UtmPosition latestPosition(const DrawingService& s);
// Puts the centre of the next view on the position (degrees).
void centreViewOn(DrawingService& s, double latitude, double longitude);

// What the user chose to see on the maps: set by the window thread, copied into each drawing.
struct DrawingSettings {
  DrawingSettings();
  std::atomic<int> fastDraw{0};
  std::atomic<int> contourOn{0};
  std::atomic<int> waypointOn{0};
  std::array<std::atomic<int>, PLACE_CATEGORIES> placeCategoryOn;
  // Every noted place of the places file, in the file's order: loaded and added to by the window
  // thread, read by the drawing thread for the waypoints. Both hold placesMutex.
  mutable std::mutex placesMutex;
  std::vector<mapdata::PlaceRecord> places;
};

// What the user chose to see, copied from DrawingSettings when a drawing starts, so that one
// drawing sees one choice throughout.
struct DrawingOptions {
  DrawingOptions();
  bool fastDraw = false;
  bool contourOn = false;
  bool waypointOn = false;
  std::array<bool, PLACE_CATEGORIES> placeCategoryOn;
  // A copy of the noted places, taken when the waypoints are drawn (last), so that a note taken
  // while the drawing runs is on its map; empty when none is given.
  std::function<std::vector<mapdata::PlaceRecord>()> places;
};
DrawingOptions drawingOptions(const DrawingSettings& settings);

// The map window: the small overview window over the map, opened and closed by the window thread
// while the drawing and position threads look at it; its surface is drawn by the drawing thread.
struct MapWindowState {
  std::atomic<int> mapWindowOpen{0};
  std::atomic<platform::Window*> mapFrameWindow{nullptr};
  std::atomic<platform::Window*> mapClientWindow{nullptr};
  static constexpr int mapWindowWidth = 240;
  static constexpr int mapWindowHeight = 192;
  std::array<std::array<int, 2>, 3> mapWindowBlt{{{0, 0}, {240, 192}, {392, 288}}};
  mutable std::mutex mapWindowMutex;
  SharedSurface mapWindowPs;  // guarded by mapWindowMutex
};

// The parts a drawing works with: the service that runs it, the settings copied into it, the map
// window it draws the overview into, and the shown map, whose marker the overview places.
struct DrawingParts {
  DrawingService& service;
  const DrawingSettings& settings;
  MapWindowState& mapWindow;
  ShownMapState& shown;
  DrawingParts(DrawingService& d, const DrawingSettings& st, MapWindowState& m, ShownMapState& sh)
      : service(d), settings(st), mapWindow(m), shown(sh) {}
  // From a record put together from all four, such as the program's state.
  template <typename State>
    requires std::derived_from<State, DrawingService> && std::derived_from<State, DrawingSettings> &&
             std::derived_from<State, MapWindowState> && std::derived_from<State, ShownMapState>
  DrawingParts(State& s) : DrawingParts(static_cast<DrawingService&>(s), s, s, s) {}
};

}  // namespace mapdraw
