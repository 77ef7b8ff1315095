#pragma once
// Moments of the program's work written to standard error for whole-process measurements (the
// fix-to-marker latency benchmark), when the environment variable QUENDREL_TRACE_TIMES is set.
#include <string_view>

namespace platform {

inline constexpr const char* TRACE_TIMES_ENVIRONMENT = "QUENDREL_TRACE_TIMES";

// Whether QUENDREL_TRACE_TIMES was set when first asked.
bool traceTimesOn();
// Writes "time EVENT SECONDS\n" in one write: SECONDS of the monotonic clock (CLOCK_MONOTONIC, the
// clock other processes on the machine read too), with microseconds. Nothing when tracing is off.
void traceTime(std::string_view event);

}  // namespace platform
