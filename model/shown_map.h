#pragma once
// The map the main window shows: published by the position thread, painted by the window thread.
#include <atomic>
#include <memory>
#include <mutex>

#include "model/map_view.h"
#include "model/modes.h"

// The shown map as one record: its view, the surface painted, the traveller's marker on it and
// how many drawings have been published with a marker. Replaced whole under the state's
// surfaceMutex, so that a painter never takes one map's surface with another's view or marker.
struct ShownMap {
  // Never null: it starts as an overview south-west of the first centre.
  SharedMapView view;
  // The surface painted: the published map's, or a picture; null before the first.
  SharedSurface surface;
  // The traveller's marker, in pels of the surface.
  int markerX = 0, markerY = 0;
  // Counts the drawings published as the shown map with the traveller's marker (a map shown
  // before any position counts at its first marker): who waits for the next map compares it.
  unsigned publications = 0;

  // A picture (the title, a site card, a picture map) is shown in the drawn map's place.
  bool showsPicture() const { return !view || view->surface != surface; }
};

struct ShownMapState {
  ShownMapState();
  // Guards shownMap (and the shell's own surfaces beside it).
  mutable std::mutex surfaceMutex;
  ShownMap shownMap;
  std::atomic<int> viewScrollX{0};
  std::atomic<int> viewScrollY{0};
  std::atomic<MainViewMode> mainViewMode{MainViewWholePicture};
};

inline ShownMapState::ShownMapState() {
  MapView firstShown;
  firstShown.extentY = 40000.0;
  firstShown.originY = 37300000.0;
  firstShown.originX = -78250000.0;
  shownMap.view = std::make_shared<const MapView>(firstShown);
}

// The shown map, one snapshot.
inline ShownMap shownMapSnapshot(const ShownMapState& s) {
  std::lock_guard lock(s.surfaceMutex);
  return s.shownMap;
}

// The published map's view, one snapshot, never null.
inline SharedMapView shownViewSnapshot(const ShownMapState& s) { return shownMapSnapshot(s).view; }

// The traveller's marker moved on the shown map.
inline void moveShownMarker(ShownMapState& s, int x, int y) {
  std::lock_guard lock(s.surfaceMutex);
  s.shownMap.markerX = x;
  s.shownMap.markerY = y;
}

// A drawing counts as published once its marker is placed.
inline void countShownPublication(ShownMapState& s) {
  std::lock_guard lock(s.surfaceMutex);
  ++s.shownMap.publications;
}
