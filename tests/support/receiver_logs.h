#pragma once
// The real receiver logs of the shared test data (testdata/nmea and testdata/nmea-more), and what
// their own GLL, RMC and GGA sentences say, read by their commas: the truth the program's
// readings are held against.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/testdata.h"

namespace test_support {

// The bytes of the real receiver log nmea/name of the test data (or of folder/name when the name
// holds its folder, "nmea-more/hemi.log"); empty when it cannot be read.
inline std::string sharedFile(const std::string& name) {
  std::ifstream in(testdataPath(name.find('/') == std::string::npos ? "nmea/" + name : name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The log without its "#" comment lines, as the receiver sent it.
inline std::string withoutComments(const std::string& log) {
  std::string text;
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t end = log.find('\n', at);
    end = end == std::string::npos ? log.size() : end + 1;
    if (log[at] != '#') text.append(log, at, end - at);
    at = end;
  }
  return text;
}

// The fields of the sentence that starts at start in the log, up to its checksum or line end.
inline std::vector<std::string> sentenceFields(const std::string& log, std::size_t start) {
  std::vector<std::string> fields;
  std::istringstream sentence(log.substr(start, log.find_first_of("*\r\n", start) - start));
  for (std::string field; std::getline(sentence, field, ',');) fields.push_back(field);
  return fields;
}

// The position a GLL (fields 1-4) or RMC (fields 3-6) says, read by its commas.
inline bool fieldPosition(const std::vector<std::string>& fields, std::size_t first, double& latitude,
                          double& longitude) {
  if (fields.size() < first + 4) return false;
  const std::string& lat = fields[first];
  const std::string& lon = fields[first + 2];
  if (lat.size() < 4 || lon.size() < 5) return false;
  try {
    latitude = std::stod(lat.substr(0, 2)) + std::stod(lat.substr(2)) / 60;
    longitude = std::stod(lon.substr(0, 3)) + std::stod(lon.substr(3)) / 60;
  } catch (const std::logic_error&) {  // a field that is no number (a damaged sentence)
    return false;
  }
  if (fields[first + 1] == "S") latitude = -latitude;
  if (fields[first + 3] == "W") longitude = -longitude;
  return fields[first + 1] == "N" || fields[first + 1] == "S";
}

// What the log's own sentence at start says; false when it holds no position.
inline bool sentencePosition(const std::string& log, std::size_t start, double& latitude, double& longitude) {
  const std::vector<std::string> fields = sentenceFields(log, start);
  if (fields.empty()) return false;
  const bool rmc = fields[0].size() == 6 && fields[0].compare(3, 3, "RMC") == 0;
  const bool gga = fields[0].size() == 6 && fields[0].compare(3, 3, "GGA") == 0;
  return fieldPosition(fields, rmc ? 3 : gga ? 2 : 1, latitude, longitude);
}

// A GLL or RMC of any talker whose status is A, or a GGA whose fix quality is 1 to 5, with its
// position.
inline bool validPosition(const std::vector<std::string>& fields, double& latitude, double& longitude) {
  if (fields.empty() || fields[0].size() != 6) return false;
  const std::string type = fields[0].substr(3);
  if (type == "GLL") return fields.size() > 6 && fields[6] == "A" && fieldPosition(fields, 1, latitude, longitude);
  if (type == "RMC") return fields.size() > 2 && fields[2] == "A" && fieldPosition(fields, 3, latitude, longitude);
  if (type == "GGA") {
    return fields.size() > 6 && fields[6].size() == 1 && fields[6][0] >= '1' && fields[6][0] <= '5' &&
           fieldPosition(fields, 2, latitude, longitude);
  }
  return false;
}

struct LogPosition {
  double latitude;
  double longitude;
};

// Every valid position the log's GLL, RMC and GGA sentences say, in order.
inline std::vector<LogPosition> validPositions(const std::string& log) {
  std::vector<LogPosition> positions;
  for (std::size_t at = log.find('$'); at != std::string::npos; at = log.find('$', at + 1)) {
    LogPosition p{};
    if (validPosition(sentenceFields(log, at), p.latitude, p.longitude)) positions.push_back(p);
  }
  return positions;
}

}  // namespace test_support
