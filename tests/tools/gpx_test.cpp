// Journeys in and out as GPX: the reader's refusals, times and speeds, and the tool's round trip
// from a trace file to a GPX track and on to a simulation file.
#include "tools/gpx/gpx_track.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gps/trace.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

std::string gpx11(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<gpx version=\"1.1\" creator=\"phone\" xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
         "     xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\">\n" +
         body + "</gpx>\n";
}

// Two segments; the first point carries its speed in the extension, the others only times.
const std::string TWO_SEGMENTS = gpx11(
    " <metadata><time>2020-01-01T00:00:00Z</time></metadata>\n"
    " <wpt lat=\"10\" lon=\"10\"><name>not a track point</name></wpt>\n"
    " <trk><name>Concord</name>\n"
    "  <trkseg>\n"
    "   <trkpt lat=\"42.4685\" lon=\"-71.3511\"><ele>40</ele><time>2024-05-01T14:03:07.25Z</time>\n"
    "    <extensions><gpxtpx:TrackPointExtension><gpxtpx:speed>2.5</gpxtpx:speed></gpxtpx:TrackPointExtension></extensions>\n"
    "   </trkpt>\n"
    "   <trkpt lat=\"42.4785\" lon=\"-71.3511\"><time>2024-05-01T14:04:07.25Z</time></trkpt>\n"
    "  </trkseg>\n"
    "  <trkseg><trkpt lat=\"42.4790\" lon=\"-71.3500\"/></trkseg>\n"
    " </trk>\n");

// The waypoint outside the track is not read as a point, and the point of the second segment
// follows those of the first, giving three points.
TEST(GpxRead, PointsOfEverySegmentInOrderWithTheirTimesAndSpeeds) {
  const gpx::Track track = gpx::readTrack(TWO_SEGMENTS);
  ASSERT_TRUE(track.ok()) << track.error;
  ASSERT_EQ(track.points.size(), 3u);
  EXPECT_DOUBLE_EQ(track.points[0].latitude, 42.4685);
  EXPECT_DOUBLE_EQ(track.points[0].longitude, -71.3511);
  ASSERT_TRUE(track.points[0].time.has_value());
  // 2024-05-01 00:00 UTC is 1714521600 s, plus 14 h (50400 s) and 187 s gives 1714572187; the
  // quarter second of the time text is kept, not rounded off.
  EXPECT_DOUBLE_EQ(*track.points[0].time, 1714572187.25);
  EXPECT_DOUBLE_EQ(*track.points[0].speed, 2.5);
  EXPECT_FALSE(track.points[1].speed.has_value());
  EXPECT_FALSE(track.points[2].time.has_value());

  // One speed per point, in the same order as the points.
  const std::vector<double> knots = gpx::speedsInKnots(track.points);
  // A speed read from the file is taken as metres per second: 2.5 m/s × 3600 / 1852 ≈ 4.86 knots.
  EXPECT_NEAR(knots[0], 2.5 * 3600 / 1852, 1e-9) << "the point's own speed";
  // 0.01 degree of latitude (1112 m) in 60 s is 18.53 m/s.
  EXPECT_NEAR(knots[1], 1111.95 / 60 * 3600 / 1852, 0.05) << "from the distance and the times";
  // Exactly zero, not merely near, because the third point has no time to divide by.
  EXPECT_EQ(knots[2], 0.0) << "no time: no speed";
}

// Both points must land on the same instant: 16:03:07 at +02:00 is 14:03:07 UTC, and the first
// point's zoneless time is already read as 14:03:07 UTC.
TEST(GpxRead, OtherVersionsAndTimeForms) {
  // GPX 1.0 keeps the speed in the point itself; a time without a zone is UTC.
  const gpx::Track track = gpx::readTrack(
      "<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\"><trk><trkseg>"
      "<trkpt lat=\"-33.5\" lon=\"151.25\"><time>2024-05-01T14:03:07</time><speed>3</speed></trkpt>"
      "<trkpt lat=\"-33.6\" lon=\"151.25\"><time>2024-05-01T16:03:07+02:00</time></trkpt>"
      "</trkseg></trk></gpx>");
  ASSERT_TRUE(track.ok()) << track.error;
  ASSERT_EQ(track.points.size(), 2u);
  EXPECT_DOUBLE_EQ(*track.points[0].speed, 3.0);
  EXPECT_DOUBLE_EQ(*track.points[0].time, 1714572187.0);
  EXPECT_DOUBLE_EQ(*track.points[1].time, 1714572187.0);
}

TEST(GpxRead, WhatIsNotAGpxTrackIsRefusedSayingWhy) {
  struct Case {
    const char* what;
    std::string text;
    const char* error;  // a part of the message
  };
  // Each case names a part of the expected message rather than the whole of it, so wording around
  // that part may change without breaking the test.
  const Case cases[] = {
      {"a trace file", " 42.46850-71.35110  3.20000 12.00000\r\n", "not a GPX file"},
      {"an empty file", "", "not a GPX file"},
      {"another XML document", "<?xml version=\"1.0\"?><kml><Placemark/></kml>", "the document is <kml>, not <gpx>"},
      {"XML cut short", gpx11("<trk><trkseg><trkpt lat=\"1\" lon=\"2\">").substr(0, 200), "not well-formed XML"},
      {"only waypoints", gpx11("<wpt lat=\"1\" lon=\"2\"/>"), "no track point"},
      {"a latitude off the globe", gpx11("<trk><trkseg><trkpt lat=\"91\" lon=\"2\"/></trkseg></trk>"),
       "line 4: a track point without a valid lat and lon"},
      {"no longitude", gpx11("<trk><trkseg><trkpt lat=\"1\"/></trkseg></trk>"), "without a valid lat and lon"},
      {"a longitude that is no number", gpx11("<trk><trkseg><trkpt lat=\"1\" lon=\"east\"/></trkseg></trk>"),
       "without a valid lat and lon"},
      // A refused file gives no points, not the good ones read before the bad one.
      {"a bad point after a good one",
       gpx11("<trk><trkseg><trkpt lat=\"42.469\" lon=\"-71.349\"/><trkpt lat=\"42.471\" lon=\"-71*3511\"/>"
             "</trkseg></trk>"),
       "without a valid lat and lon"},
  };
  // Every refusal must give a non-empty error and no points at all.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const gpx::Track track = gpx::readTrack(c.text);
    EXPECT_FALSE(track.ok());
    EXPECT_NE(track.error.find(c.error), std::string::npos) << track.error;
    EXPECT_TRUE(track.points.empty());
  }
}

TEST(GpxTime, SecondsWithinTheMinute) {
  struct Case {
    double time;
    double seconds;
  };
  // The result is the time modulo 60 kept to hundredths: ...239.994 gives 59.99, and 59.5 is below
  // one minute, so it comes back unchanged.
  const Case cases[] = {{1714572187.25, 7.25}, {1714572180.0, 0.0}, {1714572239.994, 59.99}, {59.5, 59.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_NEAR(gpx::secondsInMinute(c.time), c.seconds, 1e-9);
  }
}

// Pairs the tool's exit code and error text with the bytes of its output file; the text stays
// empty when the tool wrote no file.
struct ToolRun {
  testsupport::ProcessResult result;
  std::string output;
};

class GpxTool : public ::testing::Test {
 protected:
  // Each test works in its own temporary folder, removed after it, so output files of one test
  // cannot be seen by another.
  void SetUp() override { dir = testsupport::makeTempDir("quendrel-gpx-"); }
  void TearDown() override { fs::remove_all(dir); }

  fs::path write(const std::string& name, const std::string& text) const {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // Runs the tool as a separate process with the command, the input and the output path in that
  // order, then reads the output only if the tool created it.
  ToolRun run(const std::string& command, const fs::path& input, const std::string& outputName) const {
    ToolRun r;
    const fs::path out = dir / outputName;
    r.result = testsupport::runProcess(TOOL_PATH, {command, input.string(), out.string()});
    if (fs::exists(out)) r.output = read(out);
    return r;
  }

  fs::path dir;
};

// Each record holds latitude, longitude, knots and seconds within the minute, in the order
// formatTraceRecord takes them; the fixed-size records are joined with nothing between them.
std::string traceOf(const std::vector<std::array<double, 4>>& records) {
  std::string text;
  for (const auto& r : records) {
    const gps::TraceRecord record = gps::formatTraceRecord(r[0], r[1], r[2], r[3]);
    text.append(record.data(), record.size());
  }
  return text;
}

// A recorded journey opens in a map program and comes back as the same simulation records.
TEST_F(GpxTool, ATraceGoesOutAsGpxAndComesBackAsTheSameJourney) {
  // The record at 0,0 has no fix, so the tool leaves it out: three GPX points come back, matching
  // journey entries 0, 2 and 3 as listed in kept.
  const std::vector<std::array<double, 4>> journey = {
      {42.46850, -71.35110, 3.2, 12.0}, {0.0, 0.0, 0.0, 13.0},  // no fix: no place on the map
      {42.46900, -71.35000, 12.5, 14.0}, {-33.86000, 151.21000, 120.0, 15.0}};
  const fs::path trace = write("tracfile.txt", traceOf(journey));
  const ToolRun out = run("to-gpx", trace, "journey.gpx");
  ASSERT_EQ(out.result.exitCode, 0) << out.result.err;
  const gpx::Track track = gpx::readTrack(out.output);
  ASSERT_TRUE(track.ok()) << track.error << "\n" << out.output;
  ASSERT_EQ(track.points.size(), 3u);
  EXPECT_NE(out.output.find("version=\"1.1\""), std::string::npos);
  EXPECT_NE(out.output.find("xmlns=\"http://www.topografix.com/GPX/1/1\""), std::string::npos);

  const ToolRun back = run("to-sim", dir / "journey.gpx", "simmfile.txt");
  ASSERT_EQ(back.result.exitCode, 0) << back.result.err;
  // The simulation file is only the records, each of the same fixed size, with nothing before or
  // after them.
  ASSERT_EQ(back.output.size(), 3 * gps::TRACE_RECORD_SIZE);
  const std::size_t kept[] = {0, 2, 3};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string record = back.output.substr(i * gps::TRACE_RECORD_SIZE, gps::TRACE_RECORD_SIZE);
    // Every record ends in CR LF starting at offset 36.
    EXPECT_EQ(record.substr(36), "\r\n");
    double lat = 0, lon = 0, knots = 0;
    ASSERT_TRUE(gps::scanSimulationRecord(record, lat, lon, knots)) << record;
    const auto& expected = journey[kept[i]];
    EXPECT_NEAR(lat, expected[0], 1e-5);
    EXPECT_NEAR(lon, expected[1], 1e-5);
    // The speed goes out to GPX and comes back to knots, so a thousandth of a knot allows for the
    // conversions both ways.
    EXPECT_NEAR(knots, expected[2], 1e-3);
  }
}

TEST_F(GpxTool, AGpxTrackBecomesASimulationFileKeepingItsTimes) {
  const ToolRun r = run("to-sim", write("phone.gpx", TWO_SEGMENTS), "simmfile.txt");
  ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
  // The first two points both fall at 7.25 s into their minute. The first keeps its own speed; the
  // second has none, so its speed comes from the distance and the times. The last point has no
  // time, so it gets zero speed and zero seconds.
  EXPECT_EQ(r.output, traceOf({{42.4685, -71.3511, 2.5 * 3600 / 1852, 7.25},
                               {42.4785, -71.3511, gpx::speedsInKnots(gpx::readTrack(TWO_SEGMENTS).points)[1], 7.25},
                               {42.4790, -71.3500, 0.0, 0.0}}));
}

// A refused input ends with exit code 1 and creates no output file.
TEST_F(GpxTool, AFileThatIsNotGpxIsRefusedAndNothingIsWritten) {
  const fs::path trace = write("tracfile.txt", traceOf({{42.4685, -71.3511, 3.2, 12.0}}));
  const ToolRun r = run("to-sim", trace, "simmfile.txt");
  EXPECT_EQ(r.result.exitCode, 1);
  EXPECT_NE(r.result.err.find("tracfile.txt: not a GPX file"), std::string::npos) << r.result.err;
  EXPECT_FALSE(fs::exists(dir / "simmfile.txt"));

  // A line that is not a record leaves no position, so to-gpx refuses the file too.
  const ToolRun empty = run("to-gpx", write("empty.txt", "not a record\r\n"), "out.gpx");
  EXPECT_EQ(empty.result.exitCode, 1);
  EXPECT_NE(empty.result.err.find("holds no trace record with a position"), std::string::npos) << empty.result.err;
  EXPECT_FALSE(fs::exists(dir / "out.gpx"));

  // An unknown command gives exit code 2, which sets it apart from a refused input.
  EXPECT_EQ(testsupport::runProcess(TOOL_PATH, {"to-kml", trace.string()}).exitCode, 2);
}

}  // namespace
