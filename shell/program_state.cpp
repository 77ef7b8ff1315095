#include "shell/program_state.h"

ProgramState::ProgramState() {
  mapScaleOrder[0] = 3;
  mapScaleOrder[1] = 2;
  mapScaleOrder[2] = 1;
  for (auto& on : placeCategoryOn) on = 1;
  MapView firstShown;
  firstShown.extentY = 40000.0;
  firstShown.originY = 37300000.0;
  firstShown.originX = -78250000.0;
  shownView = std::make_shared<const MapView>(firstShown);
}

SharedMapView shownViewSnapshot(const ProgramState& s) {
  std::lock_guard lock(s.surfaceMutex);
  return s.shownView;
}

ProgramState& programState() {
  static ProgramState state;
  return state;
}

void recordLatestPosition(ProgramState& s, const geodesy::UtmPosition& position) {
  std::lock_guard lock(s.latestPositionMutex);
  s.latestPositionUtm = position;
}

geodesy::UtmPosition latestPosition(const ProgramState& s) {
  std::lock_guard lock(s.latestPositionMutex);
  return s.latestPositionUtm;
}
