/*
 * Writes monotonic-clock timestamps to standard error, one line per event, but only when the
 * tracing environment variable is set; traceTime checks traceTimesOn's cached answer first.
 */
#include "platform/trace_times.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>

namespace platform {

bool traceTimesOn() {
  // Read once, at the first call, so later changes to the environment are not seen.
  static const bool on = std::getenv(TRACE_TIMES_ENVIRONMENT) != nullptr;
  return on;
}

void traceTime(std::string_view event) {
  if (!traceTimesOn()) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[128];
  // snprintf returns the untruncated length, so a long event name gives n above 127, which the
  // write below caps.
  const int n = std::snprintf(line, sizeof line, "time %.*s %lld.%06ld\n", static_cast<int>(event.size()),
                              event.data(), static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
  // One write per line, so that lines of several threads never interleave.
  if (n > 0) (void)!::write(STDERR_FILENO, line, static_cast<std::size_t>(std::min<int>(n, sizeof line - 1)));
}

}  // namespace platform
