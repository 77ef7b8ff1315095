#pragma once
// The map the main window shows: published by the position thread, painted by the window thread.
#include <atomic>
#include <memory>
#include <mutex>

#include "model/map_view.h"
#include "model/modes.h"

struct ShownMapState {
  ShownMapState();
  // Guards the shown surface and view, replaced together by a publication while the window thread
  // paints (and the shell's own surfaces beside them).
  mutable std::mutex surfaceMutex;
  SharedSurface shownPs;
  // The view of the published map, replaced together with shownPs; never null: it starts as an
  // overview south-west of the first centre.
  SharedMapView shownView;
  std::atomic<int> viewScrollX{0};
  std::atomic<int> viewScrollY{0};
  // The traveller's marker, in pels of the shown surface.
  std::atomic<int> positionPelX{0};
  std::atomic<int> positionPelY{0};
  // Counts the drawings published as the shown map with the traveller's marker (a map shown
  // before any position counts at its first marker): who waits for the next map compares it.
  std::atomic<unsigned> mapPublications{0};
  std::atomic<MainViewMode> mainViewMode{MainViewWholePicture};
};

inline ShownMapState::ShownMapState() {
  MapView firstShown;
  firstShown.extentY = 40000.0;
  firstShown.originY = 37300000.0;
  firstShown.originX = -78250000.0;
  shownView = std::make_shared<const MapView>(firstShown);
}

// The published map's view, one snapshot, never null.
inline SharedMapView shownViewSnapshot(const ShownMapState& s) {
  std::lock_guard lock(s.surfaceMutex);
  return s.shownView;
}
