#pragma once
// The traveller's fix as a value, and the units positions travel in between the rooms.
#include <chrono>
#include <cstdint>

// Map views and their centres count positions in millionths of a degree.
inline constexpr double MICRO_DEGREES_PER_DEGREE = 1000000.0;
inline constexpr double toMicroDegrees(double degrees) { return degrees * MICRO_DEGREES_PER_DEGREE; }
inline constexpr double fromMicroDegrees(double micro) { return micro / MICRO_DEGREES_PER_DEGREE; }

// Milliseconds of the monotonic clock, for ages of what the threads hand each other.
inline std::int64_t monotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A position older than this is no longer shown as the traveller's: the receiver has fallen quiet.
inline constexpr std::int64_t FIX_STALE_MS = 5000;

// How the receiver says it fixes the position (GSA's mode; a GGA of quality 0 says No fix).
enum class FixMode : std::int8_t { Unknown = 0, NoFix = 1, TwoD = 2, ThreeD = 3 };
// A satellite count the receiver never sent.
inline constexpr int SATELLITES_UNKNOWN = -1;

// What the receiver last told of the traveller. A latitude or longitude of 0.0 means no position.
struct Fix {
  double latitude = 0.0;          // degrees, north positive
  double longitude = 0.0;         // degrees, east positive
  double latitudeMinutes = 0.0;   // the minutes as sent, carrying the hemisphere sign
  double longitudeMinutes = 0.0;
  double speed = 0.0;             // knots
  // Read from the GGA, GSA and GSV sentences of the block that gave the position, when it had
  // them: the fix's mode, the satellites used for it and the satellites in view.
  FixMode fixMode = FixMode::Unknown;
  int satellitesUsed = SATELLITES_UNKNOWN;
  int satellitesInView = SATELLITES_UNKNOWN;
  // When the position came, in milliseconds of monotonicMs(); 0 before the first.
  std::int64_t receivedMs = 0;

  bool hasPosition() const { return latitude != 0.0 && longitude != 0.0; }
  // The position is old (or there is none yet) at the monotonic time nowMs.
  bool isOld(std::int64_t nowMs) const { return receivedMs == 0 || nowMs - receivedMs >= FIX_STALE_MS; }
  bool operator==(const Fix&) const = default;
};

// What the block of fix did not tell of the fix's quality, as previous had it: receivers send
// GSV every few seconds, and a block's end may cut its GSA, so the read-out keeps the last told,
// as it keeps the speed.
inline void keepQualityNotTold(Fix& fix, const Fix& previous) {
  if (fix.fixMode == FixMode::Unknown) fix.fixMode = previous.fixMode;
  if (fix.satellitesUsed == SATELLITES_UNKNOWN) fix.satellitesUsed = previous.satellitesUsed;
  if (fix.satellitesInView == SATELLITES_UNKNOWN) fix.satellitesInView = previous.satellitesInView;
}
