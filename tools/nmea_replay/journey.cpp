/*
 * Turns journeys into the bytes a GPS receiver would send. logEpochs cuts an existing NMEA log
 * into per-fix chunks. readTrack and readWaypoints build Fix lists that fillCourses then gives
 * courses, and fixSentences renders one Fix as checksummed sentences through sentence and
 * checksum. uartReceive models, bit by bit through SentLine, what a UART at another speed samples
 * from those bytes, while parseFault, noiseBytes and endlessLine serve the fault cases with the
 * seeded Random generator. No function keeps state between calls.
 */
#include "tools/nmea_replay/journey.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "gps/trace.h"

namespace nmea_replay {
namespace {

constexpr double KILOMETRES_PER_NAUTICAL_MILE = 1.852;
constexpr double MINUTES_PER_DEGREE = 60.0;  // one minute of latitude is one nautical mile
constexpr double PI = 3.14159265358979323846;
// A journey longer than this many fixes is surely a mistake in the file (a speed of 0.001).
constexpr std::size_t MAX_FIXES = 10'000'000;

// Splits text into lines, each with its line end.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> result;
  std::size_t at = 0;
  // A final line without '\n' is kept as it is, so joining the pieces gives back the text; empty
  // text gives no lines, and no piece is ever empty.
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    result.push_back(text.substr(at, end - at));
    at = end;
  }
  return result;
}

// The sentence ID of a line ("$GPRMC"), or empty.
std::string_view sentenceId(std::string_view line) {
  // The first six characters, "$" plus a two-letter talker and a three-letter type: "$GPRMC,..."
  // gives "$GPRMC". Anything shorter, or not starting with "$", gives empty, which isPositionId
  // rejects.
  if (line.size() < 6 || line[0] != '$') return {};
  return line.substr(0, 6);
}

bool isPositionId(std::string_view id) {
  if (id.size() != 6) return false;
  // Only the type after "$" and the talker is compared, so "$GNGGA" and "$GPGGA" both count.
  const std::string_view kind = id.substr(3);
  return kind == "GGA" || kind == "RMC" || kind == "GLL";
}

// "DDMM.MMM": an angle's whole degrees in degreeDigits digits and its minutes with decimals
// ("DDMM" without any).
std::string angle(double value, int degreeDigits, int decimals) {
  long long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // Everything is rounded once, in units of 1/scale minute, before splitting into degrees and
  // minutes, so a minute that rounds up carries into the degrees instead of printing 60. Example:
  // 52.5 with 2 digits and 3 decimals gives units 3150000 and perDegree 60000, so 52 degrees, 30
  // minutes and 000: "5230.000". The sign is dropped; callers write N/S and E/W.
  const long long units = std::llround(std::fabs(value) * MINUTES_PER_DEGREE * scale);
  const long long perDegree = 60 * scale;
  char text[96];
  if (decimals == 0) {
    std::snprintf(text, sizeof text, "%0*lld%02lld", degreeDigits, units / perDegree,
                  units % perDegree);
  } else {
    std::snprintf(text, sizeof text, "%0*lld%02lld.%0*lld", degreeDigits, units / perDegree,
                  units % perDegree / scale, decimals, units % scale);
  }
  return text;
}

// A speed or course in the 5 characters the fixed-width sentences keep for it.
std::string fiveCharacters(double value) {
  char text[96];
  // Negative values and NaN, which fails every comparison, are written as zero.
  if (!(value > 0.0)) value = 0.0;
  // The bound keeps the width at five, since 999.95 would round to "1000.0". Example: 12.34 gives
  // "012.3" and 1234.6 gives "01235"; from 99999.5 on the field saturates at "99999".
  if (value < 999.95) {
    std::snprintf(text, sizeof text, "%05.1f", value);
  } else if (value < 99999.5) {
    std::snprintf(text, sizeof text, "%05.0f", value);
  } else {
    std::snprintf(text, sizeof text, "99999");
  }
  return text;
}

std::string clock(const std::tm& utc) {
  char text[64];
  std::snprintf(text, sizeof text, "%02d%02d%02d", utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::string date(const std::tm& utc) {
  char text[64];
  // tm_mon counts from 0 and tm_year from 1900; the year is cut to its last two digits, giving
  // DDMMYY.
  std::snprintf(text, sizeof text, "%02d%02d%02d", utc.tm_mday, utc.tm_mon + 1,
                utc.tm_year % 100);
  return text;
}

// Whitespace-separated numbers of a line, read without regard to the C locale.
bool numbers(std::string_view line, std::vector<double>& values) {
  values.clear();
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    if (at >= line.size()) return true;
    std::size_t end = at;
    while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
    std::string_view token = line.substr(at, end - at);
    // from_chars takes no leading '+', so one is dropped here; the token is never empty, as it
    // starts at a non-space character.
    if (token[0] == '+') token.remove_prefix(1);
    double value = 0.0;
    auto [last, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // A token counts only when all of it reads and is finite; one bad token fails the whole line
    // and leaves values partly filled.
    if (error != std::errc{} || last != token.data() + token.size() || !std::isfinite(value)) {
      return false;
    }
    values.push_back(value);
    at = end;
  }
}

// A place with the speed to leave it at, the wait before leaving, and the 1-based source line used
// in error messages.
struct Waypoint {
  Fix place;
  double waitSeconds = 0.0;
  int line = 0;
};

// Nautical miles between two points, on a plane tangent at their middle: close enough for the
// legs of a drive.
double legMiles(const Fix& from, const Fix& to, double& east, double& north) {
  // Longitude minutes shrink by the cosine of the mean latitude. Example: (0,0) to (0,1) gives
  // east 60 and north 0, so 60 miles; at latitude 60 the same step east is 30 miles. east and
  // north go back to the caller for the course.
  const double middle = (from.latitude + to.latitude) / 2 * PI / 180;
  east = (to.longitude - from.longitude) * MINUTES_PER_DEGREE * std::cos(middle);
  north = (to.latitude - from.latitude) * MINUTES_PER_DEGREE;
  return std::hypot(east, north);
}

}  // namespace

unsigned checksum(std::string_view body) {
  unsigned sum = 0;
  // Example: body "A" gives 0x41; a second "A" cancels it to 0.
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  return sum;
}

std::string sentence(std::string_view body) {
  char tail[8];
  // Upper-case hex, always two digits, as in "*0A".
  std::snprintf(tail, sizeof tail, "*%02X\r\n", checksum(body));
  return "$" + std::string(body) + tail;
}

std::vector<std::string> logEpochs(std::string_view log) {
  std::vector<std::string_view> kept;
  for (std::string_view line : lines(log)) {
    // Blank lines still hold their line end, so only comment lines are dropped here.
    if (!line.empty() && line[0] != '#') kept.push_back(line);
  }
  std::string_view marker;
  for (std::string_view line : kept) {
    // The marker is the full ID of the first position sentence, talker included, so a log of
    // $GPGGA and $GPRMC splits at each $GPGGA only.
    if (isPositionId(sentenceId(line))) {
      marker = sentenceId(line);
      break;
    }
  }
  std::vector<std::string> epochs;
  std::string current;
  bool markerSeen = false;
  for (std::string_view line : kept) {
    // Lines before the first marker join the first epoch; only a second or later marker closes the
    // epoch before it. Example: GSA, GGA, RMC, GGA, RMC gives "GSA GGA RMC" and "GGA RMC". With no
    // marker every line lands in one epoch.
    if (!marker.empty() && sentenceId(line) == marker) {
      if (markerSeen) {
        epochs.push_back(std::move(current));
        current.clear();
      }
      markerSeen = true;
    }
    current += line;
  }
  if (!current.empty()) epochs.push_back(std::move(current));
  return epochs;
}

bool readTrack(std::string_view text, std::vector<Fix>& fixes, std::string& error) {
  fixes.clear();
  for (std::string_view line : lines(text)) {
    Fix fix;
    // Lines the record scanner does not accept are skipped silently; only a file with none fails.
    if (gps::scanSimulationRecord(line, fix.latitude, fix.longitude, fix.speedKnots)) {
      fixes.push_back(fix);
    }
  }
  if (fixes.empty()) {
    error = "no line reads as latitude, longitude and speed";
    return false;
  }
  fillCourses(fixes);
  return true;
}

bool readWaypoints(std::string_view text, double stepSeconds, std::vector<Fix>& fixes,
                   std::string& error) {
  fixes.clear();
  std::vector<Waypoint> waypoints;
  std::vector<double> values;
  int lineNumber = 0;
  for (std::string_view line : lines(text)) {
    ++lineNumber;
    // Text from '#' on is dropped before the blank check, so a comment-only line is skipped.
    line = line.substr(0, line.find('#'));
    if (line.find_first_not_of(" \t\r\n") == std::string_view::npos) continue;
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    // Three or four numbers; the fourth, when given, is the wait.
    if (!numbers(line, values) || values.size() < 3 || values.size() > 4) {
      error = where + "expected \"lat lon speed_knots [wait_seconds]\"";
      return false;
    }
    Waypoint waypoint;
    waypoint.place.latitude = values[0];
    waypoint.place.longitude = values[1];
    waypoint.place.speedKnots = values[2];
    waypoint.waitSeconds = values.size() == 4 ? values[3] : 0.0;
    waypoint.line = lineNumber;
    if (std::fabs(values[0]) > 90 || std::fabs(values[1]) > 180 || values[2] < 0 ||
        waypoint.waitSeconds < 0) {
      error = where + "latitude, longitude, speed or wait out of range";
      return false;
    }
    waypoints.push_back(waypoint);
  }
  if (waypoints.empty()) {
    error = "no waypoints";
    return false;
  }
  // A leg with distance needs a positive leaving speed, as its duration divides by it; a
  // zero-speed waypoint is accepted when the next one is at the same place.
  for (std::size_t i = 0; i + 1 < waypoints.size(); ++i) {
    double east = 0, north = 0;
    if (legMiles(waypoints[i].place, waypoints[i + 1].place, east, north) > 0 &&
        waypoints[i].place.speedKnots <= 0) {
      error = "line " + std::to_string(waypoints[i].line) + ": a speed above 0 is needed to leave";
      return false;
    }
  }

  // Walk the journey's time line: a wait at each waypoint, then the leg to the next.
  double journeyTime = 0.0;
  auto emit = [&](const Fix& fix) {
    if (fixes.size() >= MAX_FIXES) return false;
    fixes.push_back(fix);
    return true;
  };
  // nextFix is the journey time of the next fix and runs on across waits and legs, so fixes stay
  // stepSeconds apart over every boundary. Example: step 1 and a wait of 2.5 s give stopped fixes
  // at 0, 1 and 2; a 10 s leg then starts at 2.5 and gets fixes at 3 to 12, the first at part
  // 0.05.
  double nextFix = 0.0;
  for (std::size_t i = 0; i < waypoints.size(); ++i) {
    const Waypoint& here = waypoints[i];
    const double waitEnd = journeyTime + here.waitSeconds;
    for (; nextFix < waitEnd; nextFix += stepSeconds) {
      Fix stopped = here.place;
      stopped.speedKnots = 0.0;
      if (!emit(stopped)) break;
    }
    journeyTime = waitEnd;
    if (i + 1 == waypoints.size()) break;
    const Waypoint& next = waypoints[i + 1];
    double east = 0, north = 0;
    const double miles = legMiles(here.place, next.place, east, north);
    // Two waypoints at the same place add no leg time and no fixes.
    if (miles <= 0) continue;
    const double legSeconds = miles / here.place.speedKnots * 3600.0;
    const double legEnd = journeyTime + legSeconds;
    for (; nextFix < legEnd; nextFix += stepSeconds) {
      const double part = (nextFix - journeyTime) / legSeconds;
      Fix moving;
      // Positions are interpolated linearly in degrees, while the leg's duration comes from
      // legMiles.
      moving.latitude = here.place.latitude + part * (next.place.latitude - here.place.latitude);
      moving.longitude =
          here.place.longitude + part * (next.place.longitude - here.place.longitude);
      moving.speedKnots = here.place.speedKnots;
      if (!emit(moving)) break;
    }
    journeyTime = legEnd;
  }
  // emit stops adding at MAX_FIXES; reaching it fails the whole journey instead of returning a cut
  // one.
  if (fixes.size() >= MAX_FIXES) {
    error = "the journey takes more than " + std::to_string(MAX_FIXES) + " fixes";
    return false;
  }
  // The final waypoint is appended at rest, even when the last step fell short of it.
  Fix arrived = waypoints.back().place;
  arrived.speedKnots = 0.0;
  fixes.push_back(arrived);
  fillCourses(fixes);
  return true;
}

void fillCourses(std::vector<Fix>& fixes) {
  double course = 0.0;
  for (std::size_t i = 0; i < fixes.size(); ++i) {
    if (i + 1 < fixes.size()) {
      double east = 0, north = 0;
      // A fix at the same place as the next leaves course unchanged, so waits keep the heading
      // they arrived with; the last fix has no next and keeps the course before it, and leading
      // stationary fixes get 0.
      if (legMiles(fixes[i], fixes[i + 1], east, north) > 0) {
        // atan2(east, north) measures clockwise from north: a step due east gives 90, due west
        // -90, moved to 270.
        course = std::atan2(east, north) * 180 / PI;
        if (course < 0) course += 360;
      }
    }
    fixes[i].courseDegrees = course;
  }
}

std::string fixSentences(const Fix& fix, std::time_t utc, int nmeaVersion, bool fullSet,
                         const SentenceStyle& style) {
  std::tm time{};
  // The time is broken down in UTC, whatever the local zone.
  gmtime_r(&utc, &time);
  const std::string hms = clock(time);
  const char northSouth = fix.latitude < 0 ? 'S' : 'N';
  const char eastWest = fix.longitude < 0 ? 'W' : 'E';
  const std::string course = fiveCharacters(fix.courseDegrees);
  const std::string knots = fiveCharacters(fix.speedKnots);
  auto position = [&](int fixedWidthDecimals) {
    // KEEP_FIXED_WIDTHS picks the per-sentence width passed in; any other style value applies to
    // every position.
    const int decimals = style.decimals == KEEP_FIXED_WIDTHS ? fixedWidthDecimals : style.decimals;
    return angle(fix.latitude, 2, decimals) + ',' + northSouth + ',' +
           angle(fix.longitude, 3, decimals) + ',' + eastWest;
  };
  auto make = [&](std::string_view type, const std::string& fields) {
    return sentence(style.talker + std::string(type) + ',' + fields);
  };

  const std::string rmc = make("RMC", hms + ",A," + position(3) + ',' + knots + ',' + course +
                                          ',' + date(time) + ",000.0,E");
  const std::string vtg = make("VTG", course + ",T," + course + ",M," + knots + ",N," +
                                          fiveCharacters(fix.speedKnots * KILOMETRES_PER_NAUTICAL_MILE) +
                                          ",K");
  // In the default style GLL minutes take three decimals for version 1 and four for version 2.
  const std::string gll = make("GLL", position(nmeaVersion == 1 ? 3 : 4) + ',' + hms + ",A");
  // Without fullSet only two sentences go out, the speed sentence first and GLL after it.
  if (!fullSet) return (nmeaVersion == 1 ? vtg : rmc) + gll;

  // A fixed sky of eight satellites: enough for a receiver's usual second of sentences.
  return make("GGA", hms + ',' + position(4) + ",1,08,1.0,100.0,M,-34.0,M,,") +
         make("GSA", "A,3,04,05,09,12,17,24,28,30,,,,,2.0,1.0,1.7") +
         make("GSV", "2,1,08,04,45,120,42,05,30,045,40,09,60,270,45,12,15,310,35") +
         make("GSV", "2,2,08,17,25,200,38,24,70,090,47,28,10,150,30,30,35,330,41") + rmc + vtg +
         gll;
}

namespace {

// The line as the sender drives it, in time units of 1 / (2 * senderBaud * receiverBaud) s: idle
// high, then each byte as a start bit (low), eight data bits from the lowest, a stop bit (high).
struct SentLine {
  std::string_view bytes;
  std::uint64_t bitTime;  // one bit of the sender

  // bit counts sender bits from time 0, ten to a frame: position 0 is the start (low), 1 to 8 the
  // data from the lowest bit, 9 the stop (high). Past the last byte the line idles high.
  bool level(std::uint64_t t) const {
    const std::uint64_t bit = t / bitTime;
    if (bit / 10 >= bytes.size()) return true;
    const unsigned position = static_cast<unsigned>(bit % 10);
    if (position == 0) return false;
    if (position == 9) return true;
    return ((static_cast<unsigned char>(bytes[bit / 10]) >> (position - 1)) & 1u) != 0;
  }
  std::uint64_t end() const { return bytes.size() * 10 * bitTime; }
  // The first moment from t on at which the line has the level; end() when it never has.
  std::uint64_t next(std::uint64_t t, bool high) const {
    for (std::uint64_t bit = t / bitTime; bit / 10 < bytes.size(); ++bit) {
      // The max makes the first moment checked t itself, inside its bit, then each later bit
      // boundary; within one bit the level does not change.
      const std::uint64_t at = std::max(t, bit * bitTime);
      if (level(at) == high) return at;
    }
    // After the bytes the line is high, so a high level is found at end() or at t when later; a
    // low one is never found.
    return high ? std::max(t, end()) : end();
  }
};

}  // namespace

std::string uartReceive(std::string_view sent, unsigned senderBaud, unsigned receiverBaud) {
  // Equal speeds, or a zero one, pass the bytes through unchanged.
  if (senderBaud == receiverBaud || senderBaud == 0 || receiverBaud == 0) return std::string(sent);
  // Both bit lengths are whole numbers of units. Example: sender 4800 and receiver 9600 give a
  // sender bit of 19200 units, a receiver bit of 9600 and a half bit of 4800.
  const SentLine line{sent, 2ull * receiverBaud};
  const std::uint64_t bit = 2ull * senderBaud;  // one bit of the receiver
  const std::uint64_t half = senderBaud;
  std::string received;
  std::uint64_t t = 0;
  while (true) {
    const std::uint64_t edge = line.next(t, false);
    if (edge >= line.end()) break;
    // A falling edge whose half-bit sample is already high is a glitch, not a start bit; the
    // search resumes from that sample.
    if (line.level(edge + half)) {  // too short for a start bit
      t = edge + half;
      continue;
    }
    unsigned byte = 0;
    for (unsigned k = 1; k <= 8; ++k)
      if (line.level(edge + k * bit + half)) byte |= 1u << (k - 1);
    const bool stop = line.level(edge + 9 * bit + half);
    received += static_cast<char>(stop ? byte : 0u);
    t = edge + 9 * bit + half;
    // After a framing error the receiver waits for a high level before looking for another falling
    // edge, so the low it just read is not taken as a new start.
    if (!stop) t = line.next(t, true);
  }
  return received;
}

bool parseFault(std::string_view text, Fault& fault) {
  const auto at = text.find('@');
  if (at == std::string_view::npos) return false;
  const std::string_view kind = text.substr(0, at);
  std::string_view rest = text.substr(at + 1);
  const auto colon = rest.find(':');
  const std::string_view fix = rest.substr(0, colon);
  const std::string_view value = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  Fault parsed;
  if (kind == "unplug") parsed.kind = Fault::Kind::Unplug;
  else if (kind == "noise") parsed.kind = Fault::Kind::Noise;
  else if (kind == "endless") parsed.kind = Fault::Kind::Endless;
  else if (kind == "burst") parsed.kind = Fault::Kind::Burst;
  else if (kind == "speed") parsed.kind = Fault::Kind::Speed;
  else return false;
  // The fix number must be the whole text between '@' and ':', a non-negative integer.
  const auto [fixEnd, fixError] = std::from_chars(fix.data(), fix.data() + fix.size(), parsed.atFix);
  if (fixError != std::errc{} || fixEnd != fix.data() + fix.size() || parsed.atFix < 0) return false;
  const auto [valueEnd, valueError] = std::from_chars(value.data(), value.data() + value.size(), parsed.value);
  // The value must read completely and be above 0.
  if (valueError != std::errc{} || valueEnd != value.data() + value.size() || !(parsed.value > 0)) return false;
  // Only unplug seconds may be fractional; counts and baud rates must be whole, so "noise@3:2.5"
  // is rejected.
  if (parsed.kind != Fault::Kind::Unplug && parsed.value != std::floor(parsed.value)) return false;
  // fault is changed only on success.
  fault = parsed;
  return true;
}

namespace {

// A small generator of its own, so that a seed gives the same bytes everywhere.
struct Random {
  std::uint32_t state;
  std::uint32_t next() {
    // Xorshift with shifts 13, 17 and 5; a zero state would stay zero forever, which the seed | 1
    // of both users rules out.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

}  // namespace

std::string noiseBytes(std::size_t count, unsigned seed) {
  Random random{seed | 1u};
  std::string bytes(count, '\0');
  // Each byte is the low eight bits of one generator step.
  for (char& c : bytes) c = static_cast<char>(random.next() & 0xffu);
  return bytes;
}

std::string endlessLine(std::size_t count, unsigned seed) {
  constexpr std::string_view START = "$GPGLL,";
  constexpr std::string_view BODY = "0123456789.,";
  Random random{seed | 1u};
  // A count shorter than the prefix cuts it: count 3 gives "$GP". No line end is ever added.
  std::string line(START.substr(0, std::min(count, START.size())));
  while (line.size() < count) line += BODY[random.next() % BODY.size()];
  return line;
}

}  // namespace nmea_replay
