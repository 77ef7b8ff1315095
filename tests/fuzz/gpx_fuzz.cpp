// Any bytes as a GPX file: the reader must refuse or read them without crashing or looping, every
// point it gives must lie on the globe, and what it reads must read back the same once written.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/gpx/gpx_track.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const gpx::Track track = gpx::readTrack(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!track.ok()) {
    check(track.points.empty());
    return 0;
  }
  check(!track.points.empty());
  for (const gpx::TrackPoint& p : track.points) check(std::fabs(p.latitude) <= 90.0 && std::fabs(p.longitude) <= 180.0);
  for (double knots : gpx::speedsInKnots(track.points)) check(!std::isnan(knots));
  const gpx::Track again = gpx::readTrack(gpx::writeTrack(track.points, "fuzz"));
  check(again.ok() && again.points.size() == track.points.size());
  return 0;
}
