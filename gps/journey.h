#pragma once
// The journey: the traveller's last fix, the trace being recorded and the simulation being
// played, and the pace of the position thread's cycle.
#include <atomic>
#include <mutex>

#include "model/fix.h"
#include "platform/files.h"

namespace gps {

struct Journey {
  std::atomic<int> traceOn{0};
  std::atomic<int> simulationOn{0};
  // The trace and simulation files are opened and closed by the window thread and used by the
  // position thread: both hold fileMutex.
  std::mutex fileMutex;
  platform::File traceFile;
  platform::File simulationFile;
  std::atomic<int> cyclePause{1000};

  // The traveller's last fix, as the read-out shows it: kept until a new one comes (the read-out
  // says it is old once it is FIX_STALE_MS old), and kept in the profile so that the next run
  // starts there. Replaced whole under fixMutex, so that no reader takes half of one fix and half
  // of another: read with lastFix, written with recordFix.
  mutable std::mutex fixMutex;
  Fix fix;  // guarded by fixMutex
};

inline Fix lastFix(const Journey& journey) {
  std::lock_guard lock(journey.fixMutex);
  return journey.fix;
}

inline void recordFix(Journey& journey, const Fix& fix) {
  std::lock_guard lock(journey.fixMutex);
  journey.fix = fix;
}

}  // namespace gps
