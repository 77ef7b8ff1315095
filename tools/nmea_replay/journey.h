#pragma once
// The journeys nmea_replay plays, and the NMEA sentences it writes for each fix. Pure functions
// of text, so that the tool's pacing and device handling stay apart.
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace nmea_replay {

struct Fix {
  double latitude = 0.0;   // degrees, north positive
  double longitude = 0.0;  // degrees, east positive
  double speedKnots = 0.0;
  double courseDegrees = 0.0;  // true course over ground, 0 to 360
};

// An NMEA log cut into epochs, one per fix: a new epoch begins at each sentence with the ID of
// the log's first GGA, RMC or GLL sentence (whatever its talker). Lines beginning with "#" are
// comments and are dropped; every other line is kept byte for byte with its line end. A log
// without such a sentence is one epoch.
std::vector<std::string> logEpochs(std::string_view log);

// A trace or simulation file: latitude, longitude and speed at the start of each line (further
// values ignored), read as the program reads a simulation record. Lines that do not read so
// are skipped. False with a message when no line reads.
bool readTrack(std::string_view text, std::vector<Fix>& fixes, std::string& error);

// A journey of waypoints, one a line: "lat lon speed_knots [wait_seconds]". A "#" starts a
// comment that runs to the end of the line; blank lines are skipped. Each leg is driven at the speed of the waypoint it leaves,
// after waiting there for wait_seconds; the fixes are stepSeconds of journey time apart, and the
// last waypoint ends the journey. False with a message naming the line on a bad line.
bool readWaypoints(std::string_view text, double stepSeconds, std::vector<Fix>& fixes,
                   std::string& error);

// Sets each fix's course toward the next fix (the last keeps the course before it; a fix that does
// not move keeps the course of the fix before it).
void fillCourses(std::vector<Fix>& fixes);

// How the sentences of a fix are written: the talker of every sentence ("GP", "GN", "BD"...) and
// the decimals of the minutes in every position (GGA, RMC, GLL). Decimals of KEEP_FIXED_WIDTHS
// keep the widths the fixed offsets read.
inline constexpr int KEEP_FIXED_WIDTHS = -1;
inline constexpr int MAX_DECIMALS = 9;
struct SentenceStyle {
  std::string talker = "GP";
  int decimals = KEEP_FIXED_WIDTHS;
};

// The sentences of one fix at the given UTC time. Version 1 (NMEA 0183 1.5): VTG then GLL;
// version 2 (2.0): RMC then GLL; with fullSet, GGA, GSA, two GSV, RMC, VTG and GLL. Each speed
// sentence is followed by another sentence. In the default style each has the fixed width the
// program's parser reads: VTG 43 characters with the knots at 23, RMC 70 characters with the
// knots at 39; GLL minutes have three decimals for 1.5 and four for 2.0, RMC three, GGA four.
std::string fixSentences(const Fix& fix, std::time_t utc, int nmeaVersion, bool fullSet,
                         const SentenceStyle& style = {});

// "$" + body + "*" + the two-digit checksum of body + carriage return and line feed.
std::string sentence(std::string_view body);

// The checksum of the characters between "$" and "*": their exclusive or.
unsigned checksum(std::string_view body);

// What a UART set to receiverBaud (8 data bits, no parity, one stop bit) makes of bytes sent back
// to back at senderBaud: the same bytes when the speeds agree. Otherwise the line is sampled at
// the receiver's bit times, from each falling edge it sees, in the middle of each bit; a frame
// whose stop bit reads 0 (a framing error) gives a zero byte, as Linux delivers one in raw mode,
// and the receiver waits for the line to go high again before it looks for the next start bit.
std::string uartReceive(std::string_view sent, unsigned senderBaud, unsigned receiverBaud);

// What a receiver that misbehaves sends, given as "KIND@FIX[:VALUE]"; each happens once, before
// the fix of that number (0 is the first):
//   unplug@F:S    the device goes away (the pseudo-terminal is closed) and comes back, as a new
//                 one, S seconds later
//   noise@F:N     N random bytes
//   endless@F:N   a line of N characters that never ends: "$GPGLL," then digits, points and commas
//   burst@F:N     N bytes of the fix's sentences over and over, at once, unpaced
//   speed@F:BAUD  the receiver sends at BAUD from then on (with --uart, what a reader set to
//                 another speed receives is garbled)
struct Fault {
  enum class Kind { Unplug, Noise, Endless, Burst, Speed };
  Kind kind = Kind::Noise;
  long atFix = 0;
  double value = 0.0;
};
bool parseFault(std::string_view text, Fault& fault);

// count bytes: random (every value 0 to 255), or the characters of an endless line; the same for
// the same seed.
std::string noiseBytes(std::size_t count, unsigned seed);
std::string endlessLine(std::size_t count, unsigned seed);

}  // namespace nmea_replay
