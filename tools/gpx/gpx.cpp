// gpx: journeys in and out as GPX.
//   gpx to-gpx TRACE [OUT.gpx]   a trace file (tracfile.txt) as a GPX 1.1 track
//   gpx to-sim GPX [OUT.txt]     a GPX track as a simulation file (simmfile.txt)
// Without OUT the result goes to standard output.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "gps/trace.h"
#include "tools/gpx/gpx_track.h"
#include "tools/tool_usage.h"

namespace {

constexpr tools::Usage USAGE{"gpx",
                             "usage: gpx to-gpx TRACE [OUT.gpx]   a trace file as a GPX 1.1 track\n"
                             "       gpx to-sim GPX [OUT.txt]     a GPX track as a simulation file\n"
                             "  Without OUT the result goes to standard output.\n"
                             "  -h, --help  this text\n"};

bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return !in.bad();
}

bool writeOut(const std::string& path, const std::string& text) {
  if (path.empty()) {
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(std::cout.flush());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out.flush());
}

// Trace records hold the seconds within the minute but no date or hour: the points get no time.
int traceToGpx(const std::string& input, const std::string& output) {
  std::string text;
  if (!readFile(input, text)) {
    std::cerr << "gpx: cannot read " << input << "\n";
    return 1;
  }
  std::vector<gpx::TrackPoint> points;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  int skipped = 0;
  while (std::getline(lines, line)) {
    ++number;
    gpx::TrackPoint p;
    double knots = 0.0;
    if (!gps::scanSimulationRecord(line, p.latitude, p.longitude, knots)) {
      if (line.find_first_not_of(" \t\r") != std::string::npos) {
        std::cerr << "gpx: " << input << " line " << number << ": not a trace record, passed over\n";
        ++skipped;
      }
      continue;
    }
    // A fix of 0.0 is the receiver's "no fix", recorded too: no place on the map.
    if (p.latitude == 0.0 && p.longitude == 0.0) continue;
    p.speed = knots * 1852.0 / 3600.0;
    points.push_back(p);
  }
  if (points.empty()) {
    std::cerr << "gpx: " << input << " holds no trace record with a position\n";
    return 1;
  }
  if (!writeOut(output, gpx::writeTrack(points, input))) {
    std::cerr << "gpx: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}

int gpxToSimulation(const std::string& input, const std::string& output) {
  std::string text;
  if (!readFile(input, text)) {
    std::cerr << "gpx: cannot read " << input << "\n";
    return 1;
  }
  const gpx::Track track = gpx::readTrack(text);
  if (!track.ok()) {
    std::cerr << "gpx: " << input << ": " << track.error << "\n";
    return 1;
  }
  const std::vector<double> knots = gpx::speedsInKnots(track.points);
  std::string records;
  for (std::size_t i = 0; i < track.points.size(); ++i) {
    const gpx::TrackPoint& p = track.points[i];
    const double seconds = p.time ? gpx::secondsInMinute(*p.time) : 0.0;
    const gps::TraceRecord record = gps::formatTraceRecord(p.latitude, p.longitude, knots[i], seconds);
    records.append(record.data(), record.size());
  }
  if (!writeOut(output, records)) {
    std::cerr << "gpx: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (tools::isHelpOption(arg)) return USAGE.help();
    if (arg.size() > 1 && arg[0] == '-') return USAGE.fault(tools::unknownOption(arg));
    words.push_back(arg);
  }
  if (words.empty()) return USAGE.fault("no command given");
  const std::string& command = words[0];
  if (command != "to-gpx" && command != "to-sim") return USAGE.fault("unknown command " + command);
  if (words.size() < 2) return USAGE.fault(command + " needs its input file");
  if (words.size() > 3) return USAGE.fault(command + " takes an input and an output file");
  const std::string output = words.size() == 3 ? words[2] : "";
  return command == "to-gpx" ? traceToGpx(words[1], output) : gpxToSimulation(words[1], output);
}
