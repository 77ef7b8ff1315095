#include "shell/program_state.h"

ProgramState::ProgramState() {
  mapScaleOrder[0] = 3;
  mapScaleOrder[1] = 2;
  mapScaleOrder[2] = 1;
  for (auto& on : placeCategoryOn) on = 1;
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
