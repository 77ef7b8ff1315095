#pragma once
// A computed coordinate as a pel. Every place that turns a map or picture position (a double) into
// a pel goes through toPel, so that a point far off the bitmap, or one that is not a number, lands
// at the same far-off value everywhere and clipping drops it.
#include <cmath>
#include <cstdint>

namespace mapdraw {

// Far outside any bitmap, and small enough that sums and differences of two pels stay in 32 bits.
inline constexpr double PEL_LIMIT = 1.0e8;

// Truncates toward zero; values beyond +-PEL_LIMIT (infinities too) are held at it, and a value
// that is not a number becomes -PEL_LIMIT.
inline std::int32_t toPel(double value) {
  if (!(value > -PEL_LIMIT)) return static_cast<std::int32_t>(-PEL_LIMIT);
  if (!(value < PEL_LIMIT)) return static_cast<std::int32_t>(PEL_LIMIT);
  return static_cast<std::int32_t>(std::trunc(value));
}

}  // namespace mapdraw
