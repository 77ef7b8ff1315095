#pragma once
// The journey: the traveller's last fix, the trace being recorded and the simulation being
// played, and the pace of the position thread's cycle.
#include <atomic>
#include <cstdint>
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

  // The traveller's last position, as the read-out shows it: kept until a new one comes.
  std::atomic<double> fixLatitude{0.0};
  std::atomic<double> fixLongitude{0.0};
  std::atomic<double> fixLatitudeMinutes{0.0};
  std::atomic<double> fixLongitudeMinutes{0.0};
  std::atomic<double> fixSpeed{0.0};
  // When that position came, in milliseconds of monotonicMs(); 0
  // before the first. The read-out says the position is old once it is FIX_STALE_MS old.
  std::atomic<std::int64_t> fixReceivedMs{0};
  // The last fix that was not 0.0, kept in the profile so that the next run starts there.
  std::atomic<double> lastFixLatitude{0.0};
  std::atomic<double> lastFixLongitude{0.0};
};

}  // namespace gps
