#include "shell/program_state.h"

#include <memory>

ProgramState::ProgramState() {
  // A drawing that ended is published, or its failure taken in, by the position thread at once.
  onDrawingEnded = [this] { positionThread.wake(POSITION_WAKE_DRAWING_ENDED); };
}

ProgramState& programState() {
  static ProgramState state;
  return state;
}

void stopWorkers(ProgramState& s) {
  s.mapDrawStopRequest = 1;
  for (platform::Worker* w : {&s.serialThread, &s.positionThread, &s.siteMediaThread, &s.mapDrawThread}) {
    w->requestStop();
  }
  for (platform::Worker* w : {&s.serialThread, &s.positionThread, &s.siteMediaThread}) w->join();
  // The position thread starts drawings: one it started after the request above runs on a stop
  // of its own, so the drawing thread is asked again once nothing else can start it. A stop also
  // closes a box the drawing thread shows.
  s.mapDrawThread.stopAndJoin();
  s.commPort.reset();
}

void resetProgramState(ProgramState& s) {
  stopWorkers(s);
  // No thread is left that could hold a lock or a field of the record: it is made anew in place,
  // so that its start values are those of its parts' own making, with no list to keep in step.
  std::destroy_at(&s);
  std::construct_at(&s);
}
