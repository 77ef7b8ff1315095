#pragma once
// Journeys as GPX 1.1 tracks: read from any GPS program or phone, and written from a trace file.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gpx {

struct TrackPoint {
  double latitude = 0.0;   // degrees, north positive
  double longitude = 0.0;  // degrees, east positive
  // Seconds since 1970-01-01 UTC, when the point has a <time>.
  std::optional<double> time;
  // Metres per second, when the point says (GPX 1.0 <speed>, or a speed among its extensions).
  std::optional<double> speed;
};

struct Track {
  std::vector<TrackPoint> points;  // every <trkpt> of every <trk> and <trkseg>, in file order
  std::string error;               // why the text is refused; empty when it was read
  bool ok() const { return error.empty(); }
};

// Reads the track points of a GPX document (1.0 or 1.1). Refuses, with a message that says why,
// text that is not XML, a document whose root is not <gpx>, a point without a valid latitude and
// longitude, and a document with no track point at all.
Track readTrack(std::string_view text);

// Speeds in knots for each point: its own speed when it has one, else the distance to the point
// before divided by the time between them, when both have times; else 0.
std::vector<double> speedsInKnots(const std::vector<TrackPoint>& points);

// The seconds within the minute, with hundredths, of a time (the last value of a trace record).
double secondsInMinute(double time);

// A GPX 1.1 document with one track of the points, their speeds in knots written in metres per
// second as a Garmin track-point extension, which map programs read.
std::string writeTrack(const std::vector<TrackPoint>& points, std::string_view name);

}  // namespace gpx
