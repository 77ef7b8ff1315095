#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gps/nmea_parser.h"
#include "gps/serial_reader.h"
#include "gps/trace.h"
#include "platform/threads.h"
#include "tests/support/process.h"
#include "tests/support/testdata.h"
#include "tools/nmea_replay/journey.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string TOOL = TOOL_PATH;

// The reading of a fix: three decimals of minutes, and 0.1 knot.
constexpr double POSITION_TOLERANCE = 1.0 / 60000.0;
constexpr double SPEED_TOLERANCE = 0.05;

// nmea_replay running in the background, its standard output on a pipe; stopped when it goes.
class Replay {
 public:
  explicit Replay(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return;
    std::vector<std::string> all{TOOL};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, TOOL.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = out[0];
  }
  ~Replay() {
    stop();
    if (out_ >= 0) close(out_);
  }

  // The first line of its output, within the time.
  std::string firstLine(std::chrono::milliseconds within = std::chrono::seconds(10)) {
    std::string line;
    const auto deadline = Clock::now() + within;
    char c = 0;
    while (Clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      if (read(out_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return {};
  }

  // Asks it to end and returns its exit code (-1 when it did not exit normally).
  int stop() {
    if (pid_ <= 0) return exitCode_;
    kill(pid_, SIGTERM);
    return wait();
  }
  // Waits for it to end by itself.
  int wait() {
    if (pid_ <= 0) return exitCode_;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exitCode_;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int exitCode_ = -1;
};

// Reads fd until the predicate holds on what came, the other side closes, or the time is up.
template <typename Done>
std::string readUntil(int fd, Done done, std::chrono::milliseconds within = std::chrono::seconds(20)) {
  std::string text;
  const auto deadline = Clock::now() + within;
  char buffer[4096];
  while (!done(text) && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The complete sentences of a stream (from "$" to the line feed), each checked on the way.
std::vector<std::string> sentences(const std::string& stream) {
  std::vector<std::string> result;
  std::size_t at = stream.find('$');
  while (at != std::string::npos) {
    const std::size_t end = stream.find("\r\n", at);
    if (end == std::string::npos) break;
    result.push_back(stream.substr(at, end - at));
    at = stream.find('$', end);
  }
  return result;
}

// The two hex digits of the exclusive or of the characters between "$" and end.
std::string checksumOf(const std::string& sentence, std::size_t end) {
  unsigned sum = 0;
  for (std::size_t i = 1; i < end; ++i) sum ^= static_cast<unsigned char>(sentence[i]);
  char text[4];
  std::snprintf(text, sizeof text, "%02X", sum);
  return text;
}

void expectChecksum(const std::string& sentence) {
  SCOPED_TRACE(sentence);
  const std::size_t star = sentence.find('*');
  ASSERT_NE(star, std::string::npos);
  ASSERT_EQ(star + 3, sentence.size());
  EXPECT_EQ(sentence.substr(star + 1), checksumOf(sentence, star));
}

struct Point {
  double latitude, longitude, speed;
};

// A drive whose every fix lies elsewhere, so that a fix read back names its place in the list.
const std::vector<Point> TRACK = {
    {39.82812, -77.23311, 0.0},   {39.82855, -77.23290, 12.5},  {39.82921, -77.23247, 24.2},
    {39.83010, -77.23190, 31.0},  {39.83122, -77.23101, 33.3},  {39.83231, -77.22990, 28.8},
    {39.83310, -77.22870, 15.1},  {-33.86785, 151.2073, 7.5},  // another hemisphere pair, at the 4 decimals traced
};

int trackIndex(double latitude, double longitude) {
  for (std::size_t i = 0; i < TRACK.size(); ++i) {
    if (std::fabs(TRACK[i].latitude - latitude) <= POSITION_TOLERANCE &&
        std::fabs(TRACK[i].longitude - longitude) <= POSITION_TOLERANCE) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

class NmeaReplay : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = testsupport::makeTempDir("nmea_replay_test"); }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string write(const std::string& name, const std::string& text) const {
    const std::string path = (std::filesystem::path(folder_) / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // The track as the program's trace file holds it.
  std::string traceFile() const {
    std::string text;
    double time = 0;
    for (const Point& p : TRACK) {
      const gps::TraceRecord record = gps::formatTraceRecord(p.latitude, p.longitude, p.speed, time);
      text.append(record.data(), record.size());
      time += 1;
    }
    return write("tracfile.txt", text);
  }

  std::string folder_;
};

struct LayoutCase {
  const char* name;
  int version;
  bool full;
  const char* speedId;  // the sentence the version takes its speed from
};

TEST_F(NmeaReplay, APseudoTerminalCarriesTheTrackAsTheParserReadsIt) {
  const LayoutCase cases[] = {
      {"1.5", 1, false, "$GPVTG"},
      {"2.0", 2, false, "$GPRMC"},
      {"1.5 in a full second", 1, true, "$GPVTG"},
      {"2.0 in a full second", 2, true, "$GPRMC"},
  };
  const std::string track = traceFile();
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--track", track, "--baud", "0", "--rate", "20", "--loop",
                                     "--nmea-version", std::to_string(c.version)};
    if (c.full) args.push_back("--full");
    Replay replay(args);
    const std::string device = replay.firstLine();
    ASSERT_EQ(device.rfind("/dev/", 0), 0u) << device;
    const int fd = open(device.c_str(), O_RDONLY | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // Two rounds of the track and more.
    const std::size_t wanted = 2 * TRACK.size() + 2;
    const std::string stream =
        readUntil(fd, [&](const std::string& t) { return count(t, "$GPGLL") > wanted; });
    close(fd);
    EXPECT_EQ(replay.stop(), 0);

    const auto all = sentences(stream);
    ASSERT_GT(all.size(), wanted);
    for (const std::string& s : all) expectChecksum(s);
    if (c.full) {
      EXPECT_GT(count(stream, "$GPGGA"), wanted - 2);
      EXPECT_GT(count(stream, "$GPGSV"), wanted - 2);
    }

    // Each fix alone, from its speed sentence to the end of its GLL, with the next "$" after it
    // as the completeness test needs: the journey's positions and speeds, in order, looping.
    int previous = -1;
    int fixesRead = 0;
    for (std::size_t gll = stream.find("$GPGLL"); gll != std::string::npos;
         gll = stream.find("$GPGLL", gll + 1)) {
      const std::size_t speedStart = stream.rfind(c.speedId, gll);
      const std::size_t end = stream.find("\r\n", gll);
      if (speedStart == std::string::npos || end == std::string::npos) continue;
      const std::string alone = stream.substr(speedStart, end + 2 - speedStart) + "$";
      const gps::NmeaFix fix = gps::parseNmea(alone, c.version, -1.0);
      ASSERT_TRUE(fix.sentenceFound) << alone;
      const int index = trackIndex(fix.fix.latitude, fix.fix.longitude);
      ASSERT_GE(index, 0) << alone;
      EXPECT_TRUE(fix.speedRead) << alone;
      EXPECT_NEAR(fix.fix.speed, TRACK[index].speed, SPEED_TOLERANCE);
      if (previous >= 0) {
        EXPECT_EQ(index, (previous + 1) % static_cast<int>(TRACK.size()));
      }
      previous = index;
      ++fixesRead;
    }
    EXPECT_GE(fixesRead, static_cast<int>(wanted));

    // Cut as the serial reader cuts it, every block with a GLL gives one of the journey's fixes.
    int blocksWithFix = 0;
    for (std::size_t at = 0; at + gps::SENTENCE_TEXT_SIZE <= stream.size();
         at += gps::SENTENCE_TEXT_SIZE) {
      const gps::NmeaFix fix =
          gps::parseNmea(stream.substr(at, gps::SENTENCE_TEXT_SIZE), c.version, 0.0);
      if (!fix.sentenceFound) continue;
      EXPECT_GE(trackIndex(fix.fix.latitude, fix.fix.longitude), 0);
      ++blocksWithFix;
    }
    EXPECT_GT(blocksWithFix, 0);
  }
}

// A pseudo-terminal of the test's own, raw, whose device the tool is given.
struct Terminal {
  int master = -1;
  int slave = -1;
  std::string name;
  Terminal() {
    termios raw{};
    cfmakeraw(&raw);
    char path[256] = {};
    if (openpty(&master, &slave, path, &raw, nullptr) == 0) name = path;
  }
  ~Terminal() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
};

TEST_F(NmeaReplay, ALogIsReplayedAsItStandsToAGivenDevice) {
  QUENDREL_NEEDS_TESTDATA("nmea");
  const std::string log = test_support::testdataPath("nmea/gr601-w.log").string();
  std::ifstream in(log, std::ios::binary);
  std::string expected;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    expected += line + (in.eof() ? "" : "\n");
  }
  ASSERT_FALSE(expected.empty());

  Terminal terminal;
  ASSERT_FALSE(terminal.name.empty());
  Replay replay({"--log", log, "--device", terminal.name, "--baud", "0", "--rate", "100", "--end",
                 "exit"});
  EXPECT_EQ(replay.firstLine(), terminal.name);
  const std::string stream = readUntil(
      terminal.master, [&](const std::string& t) { return t.size() >= expected.size(); });
  EXPECT_EQ(replay.wait(), 0);
  EXPECT_EQ(stream, expected);
}

TEST_F(NmeaReplay, WaypointsAreDrivenAtTheirSpeeds) {
  // South along a meridian at 36 knots (0.01 minute of latitude a second), a 3-second stop,
  // then east at 18 knots.
  const std::string journey = write("journey.txt",
                                    "# a short drive\n"
                                    "39.8300 -77.2300 36\n"
                                    "\n"
                                    "39.8290 -77.2300 18 3   # a stop\n"
                                    "39.8290 -77.2310 0\n");
  Terminal terminal;
  ASSERT_FALSE(terminal.name.empty());
  Replay replay({"--waypoints", journey, "--device", terminal.name, "--baud", "0", "--rate",
                 "200", "--nmea-version", "2", "--end", "exit"});
  ASSERT_EQ(replay.firstLine(), terminal.name);
  // 0.001 degree at 36 knots is 6 seconds: fixes at 0 to 5 s; the stop at 6 to 8 s; 0.001
  // degree of longitude at 18 knots here is about 9.2 seconds: fixes at 9 to 18 s; the arrival.
  constexpr std::size_t FIXES = 6 + 3 + 10 + 1;
  const std::string stream = readUntil(terminal.master, [](const std::string& t) {
    return count(t, "$GPGLL") >= FIXES && t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0;
  });
  EXPECT_EQ(replay.wait(), 0);

  std::vector<gps::NmeaFix> fixes;
  for (std::size_t rmc = stream.find("$GPRMC"); rmc != std::string::npos;
       rmc = stream.find("$GPRMC", rmc + 1)) {
    const std::size_t end = stream.find("\r\n", stream.find("$GPGLL", rmc));
    ASSERT_NE(end, std::string::npos);
    fixes.push_back(gps::parseNmea(stream.substr(rmc, end + 2 - rmc) + "$", 2, -1.0));
  }
  for (const auto& s : sentences(stream)) expectChecksum(s);
  ASSERT_EQ(fixes.size(), FIXES);
  EXPECT_NEAR(fixes.front().fix.latitude, 39.8300, 1e-9);
  EXPECT_NEAR(fixes.front().fix.longitude, -77.2300, 1e-9);
  EXPECT_NEAR(fixes.front().fix.speed, 36.0, SPEED_TOLERANCE);
  EXPECT_NEAR(fixes[1].fix.latitude, 39.8300 - 0.01 / 60, POSITION_TOLERANCE);
  EXPECT_NEAR(fixes[6].fix.latitude, 39.8290, POSITION_TOLERANCE);
  for (int stopped = 6; stopped < 9; ++stopped) {
    EXPECT_NEAR(fixes[stopped].fix.latitude, 39.8290, POSITION_TOLERANCE);
    EXPECT_NEAR(fixes[stopped].fix.longitude, -77.2300, POSITION_TOLERANCE);
    EXPECT_EQ(fixes[stopped].fix.speed, 0.0);
  }
  EXPECT_NEAR(fixes[10].fix.speed, 18.0, SPEED_TOLERANCE);
  EXPECT_LT(fixes[10].fix.longitude, -77.2300);
  EXPECT_NEAR(fixes.back().fix.latitude, 39.8290, 1e-9);
  EXPECT_NEAR(fixes.back().fix.longitude, -77.2310, 1e-9);
  EXPECT_EQ(fixes.back().fix.speed, 0.0);
}

TEST_F(NmeaReplay, BytesArePacedAtTheLineSpeed) {
  // Three fixes of 1.5 (VTG and GLL, about 87 bytes) at 1200 bit/s take about 2.2 seconds,
  // however fast the fixes are asked for.
  const std::string track = traceFile();
  Terminal terminal;
  ASSERT_FALSE(terminal.name.empty());
  Replay replay({"--track", track, "--device", terminal.name, "--baud", "1200", "--rate", "100",
                 "--nmea-version", "1", "--end", "exit"});
  ASSERT_EQ(replay.firstLine(), terminal.name);
  const std::string first =
      readUntil(terminal.master, [](const std::string& t) { return !t.empty(); });
  const auto start = Clock::now();
  auto threeFixes = [&](const std::string& t) {
    const std::string all = first + t;
    return count(all, "$GPGLL") >= 3 && all.find("\r\n", all.rfind("$GPGLL")) != std::string::npos;
  };
  const std::string rest = readUntil(terminal.master, threeFixes);
  const auto elapsed = Clock::now() - start;
  ASSERT_TRUE(threeFixes(rest));
  const std::string stream = first + rest;
  // Only a lower bound: ten bit times a byte for what came after the first read.
  const std::size_t after = stream.find("\r\n", stream.rfind("$GPGLL")) + 2 - first.size();
  EXPECT_GE(elapsed, std::chrono::milliseconds(after * 10 * 1000 / 1200) * 0.9);
  replay.stop();
}

// What the tool wrote for a two-fix track before it learnt other talkers and precisions, on
// 16 December 2026: the demo and the end-to-end tests are written against these bytes.
constexpr const char* TWO_FIX_TRACK = "39.8300 -77.2300 36\n-33.86785 151.20731 1234.5\n";
constexpr const char* WRITTEN_ON = "161226";
constexpr const char* DEFAULT_1_5 =
    "$GPVTG,107.9,T,107.9,M,036.0,N,066.7,K*4C\r\n"
    "$GPGLL,3949.800,N,07713.800,W,123456,A*3A\r\n"
    "$GPVTG,107.9,T,107.9,M,01234,N,02286,K*44\r\n"
    "$GPGLL,3352.071,S,15112.439,E,123457,A*38\r\n";
constexpr const char* DEFAULT_2_0 =
    "$GPRMC,123456,A,3949.800,N,07713.800,W,036.0,107.9,161226,000.0,E*6C\r\n"
    "$GPGLL,3949.8000,N,07713.8000,W,123456,A*3A\r\n"
    "$GPRMC,123457,A,3352.071,S,15112.439,E,01234,107.9,161226,000.0,E*71\r\n"
    "$GPGLL,3352.0710,S,15112.4386,E,123457,A*3F\r\n";
constexpr const char* DEFAULT_FULL =
    "$GPGGA,123456,3949.8000,N,07713.8000,W,1,08,1.0,100.0,M,-34.0,M,,*70\r\n"
    "$GPGSA,A,3,04,05,09,12,17,24,28,30,,,,,2.0,1.0,1.7*35\r\n"
    "$GPGSV,2,1,08,04,45,120,42,05,30,045,40,09,60,270,45,12,15,310,35*79\r\n"
    "$GPGSV,2,2,08,17,25,200,38,24,70,090,47,28,10,150,30,30,35,330,41*7E\r\n"
    "$GPRMC,123456,A,3949.800,N,07713.800,W,036.0,107.9,161226,000.0,E*6C\r\n"
    "$GPVTG,107.9,T,107.9,M,036.0,N,066.7,K*4C\r\n"
    "$GPGLL,3949.8000,N,07713.8000,W,123456,A*3A\r\n"
    "$GPGGA,123457,3352.0710,S,15112.4386,E,1,08,1.0,100.0,M,-34.0,M,,*75\r\n"
    "$GPGSA,A,3,04,05,09,12,17,24,28,30,,,,,2.0,1.0,1.7*35\r\n"
    "$GPGSV,2,1,08,04,45,120,42,05,30,045,40,09,60,270,45,12,15,310,35*79\r\n"
    "$GPGSV,2,2,08,17,25,200,38,24,70,090,47,28,10,150,30,30,35,330,41*7E\r\n"
    "$GPRMC,123457,A,3352.071,S,15112.439,E,01234,107.9,161226,000.0,E*71\r\n"
    "$GPVTG,107.9,T,107.9,M,01234,N,02286,K*44\r\n"
    "$GPGLL,3352.0710,S,15112.4386,E,123457,A*3F\r\n";

// The RMCs carry the UTC date of the run, and their checksums with it.
std::string onToday(std::string expected) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char today[40];
  std::snprintf(today, sizeof today, "%02d%02d%02d", utc.tm_mday, utc.tm_mon + 1, utc.tm_year % 100);
  const std::string written = std::string(",") + WRITTEN_ON + ",";
  for (std::size_t at = expected.find(written); at != std::string::npos;
       at = expected.find(written, at + 1)) {
    expected.replace(at + 1, 6, today);
    const std::size_t star = expected.find('*', at);
    const std::size_t start = expected.rfind('$', at);
    expected.replace(star + 1, 2, checksumOf(expected.substr(start, star - start), star - start));
  }
  return expected;
}

TEST_F(NmeaReplay, DefaultSentencesStayByteForByte) {
  struct Case {
    std::vector<std::string> options;
    const char* expected;
  };
  const Case cases[] = {
      {{"--nmea-version", "1"}, DEFAULT_1_5},
      {{}, DEFAULT_2_0},
      {{"--full"}, DEFAULT_FULL},
      // The default talker given by name changes nothing.
      {{"--full", "--talker", "GP"}, DEFAULT_FULL},
  };
  const std::string track = write("two.txt", TWO_FIX_TRACK);
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--track", track, "--device", "-", "--baud", "0", "--rate",
                                     "1000", "--end", "exit", "--start", "12:34:56"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(::testing::PrintToString(c.options));
    const auto result = testsupport::runProcess(TOOL, args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, onToday(c.expected));
  }
}

// A journey given to a millionth of a degree, so that the precision of the minutes is what is
// measured; one fix lies a hair short of a whole degree, so that rounding carries into it.
const std::vector<Point> FINE_TRACK = {
    {39.828123, -77.233111, 0.0},  {39.828555, -77.232905, 12.5}, {39.829212, -77.232471, 24.2},
    {-33.867851, 151.207312, 7.5}, {45.999999, 7.999995, 5.0},
};

// The latitude and longitude fields of a GLL, RMC or GGA.
bool positionFields(const std::string& sentence, std::string& latitude, std::string& longitude) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  const std::string body = sentence.substr(1, sentence.find('*') - 1);
  while (true) {
    const std::size_t comma = body.find(',', at);
    fields.push_back(body.substr(at, comma - at));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  const std::string type = fields[0].substr(2);
  const std::size_t first = type == "GLL" ? 1 : type == "RMC" ? 3 : type == "GGA" ? 2 : 0;
  if (first == 0 || fields.size() < first + 3) return false;
  latitude = fields[first];
  longitude = fields[first + 2];
  return true;
}

int decimalsOf(const std::string& value) {
  const std::size_t point = value.find('.');
  return point == std::string::npos ? 0 : static_cast<int>(value.size() - point - 1);
}

TEST_F(NmeaReplay, AnyTalkerAndPrecisionAreReadByFormat3) {
  struct Case {
    const char* talker;
    int decimals;
    int version;
    bool full;
  };
  const Case cases[] = {
      {"GN", 6, 2, false}, {"GN", 7, 2, true}, {"BD", 5, 1, false},
      {"IN", 0, 2, true},  {"GP", 6, 2, true}, {"GP", 5, 1, false},
  };
  std::string text;
  for (const Point& p : FINE_TRACK) {
    char line[96];
    std::snprintf(line, sizeof line, "%.6f %.6f %.1f\n", p.latitude, p.longitude, p.speed);
    text += line;
  }
  const std::string track = write("fine.txt", text);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.talker) + " " + std::to_string(c.decimals) + " decimals, version " +
                 std::to_string(c.version) + (c.full ? ", full" : ""));
    std::vector<std::string> args = {"--track", track, "--device", "-", "--baud", "0",
                                     "--rate", "1000", "--end", "exit", "--talker", c.talker,
                                     "--decimals", std::to_string(c.decimals),
                                     "--nmea-version", std::to_string(c.version)};
    if (c.full) args.push_back("--full");
    const auto result = testsupport::runProcess(TOOL, args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string& stream = result.out;
    // Half a unit of the last decimal of the minutes, in degrees, and a little for the sums.
    const double precision = 0.5 * std::pow(10.0, -c.decimals) / 60.0 + 1e-9;

    // Every sentence of the talker, checked, its positions with the decimals asked for.
    const auto all = sentences(stream);
    ASSERT_EQ(count(stream, "GLL,"), FINE_TRACK.size());
    for (const std::string& s : all) {
      SCOPED_TRACE(s);
      EXPECT_EQ(s.substr(1, 2), c.talker);
      expectChecksum(s);
      std::string latitude, longitude;
      if (positionFields(s, latitude, longitude)) {
        EXPECT_EQ(decimalsOf(latitude), c.decimals);
        EXPECT_EQ(decimalsOf(longitude), c.decimals);
        EXPECT_EQ(latitude.find('.'), c.decimals == 0 ? std::string::npos : 4u);
      }
    }

    // Each fix alone, up to the end of its GLL: format 3 reads the journey's position within
    // the precision and the speed of its RMC or VTG.
    std::size_t fixStart = 0;
    for (std::size_t i = 0; i < FINE_TRACK.size(); ++i) {
      SCOPED_TRACE("fix " + std::to_string(i));
      const std::size_t end = stream.find("\r\n", stream.find("GLL,", fixStart)) + 2;
      const std::string alone = stream.substr(fixStart, end - fixStart);
      fixStart = end;
      const gps::NmeaFix fix = gps::parseNmea(alone, gps::NMEA_ANY_RECEIVER, -1.0);
      ASSERT_TRUE(fix.sentenceFound) << alone;
      EXPECT_NEAR(fix.fix.latitude, FINE_TRACK[i].latitude, precision);
      EXPECT_NEAR(fix.fix.longitude, FINE_TRACK[i].longitude, precision);
      EXPECT_TRUE(fix.speedRead);
      EXPECT_NEAR(fix.fix.speed, FINE_TRACK[i].speed, SPEED_TOLERANCE);
    }

    // Cut into blocks as the reader cuts it for format 3, every block handed over gives one of
    // the journey's positions; the fixed offsets never give a wrong one, and none at all for
    // another talker.
    auto nearest = [&](const gps::NmeaFix& fix) {
      double best = 1e9;
      for (const Point& p : FINE_TRACK) {
        best = std::min(best, std::max(std::fabs(fix.fix.latitude - p.latitude),
                                       std::fabs(fix.fix.longitude - p.longitude)));
      }
      return best;
    };
    int anyReceiverFixes = 0;
    std::string carried;
    for (std::size_t at = 0; at < stream.size();) {
      const std::size_t take = std::min(gps::SERIAL_BLOCK_SIZE - carried.size(), stream.size() - at);
      const std::string block = carried + stream.substr(at, take);
      at += take;
      carried = block.substr(block.size() - gps::unfinishedTail(block));
      if (!gps::containsPositionSentence(block, gps::NMEA_ANY_RECEIVER)) continue;
      const gps::NmeaFix fix = gps::parseNmea(block, gps::NMEA_ANY_RECEIVER, 0.0);
      if (!fix.sentenceFound) continue;
      ++anyReceiverFixes;
      EXPECT_LE(nearest(fix), precision) << block;
    }
    EXPECT_GT(anyReceiverFixes, 0);
    for (int version : {gps::NMEA_VERSION_1_5, gps::NMEA_VERSION_2_0}) {
      for (std::size_t at = 0; at < stream.size(); at += gps::SENTENCE_TEXT_SIZE) {
        const std::string block = stream.substr(at, gps::SENTENCE_TEXT_SIZE);
        const gps::NmeaFix fix = gps::parseNmea(block, version, 0.0);
        if (!fix.sentenceFound) continue;
        EXPECT_EQ(c.talker, std::string("GP")) << block;
        EXPECT_LE(nearest(fix), 0.0001) << "version " << version << ": " << block;
      }
    }
  }
}

TEST_F(NmeaReplay, BadArgumentsAndJourneys) {
  EXPECT_EQ(testsupport::runProcess(TOOL, {}).exitCode, 2);
  EXPECT_EQ(testsupport::runProcess(TOOL, {"--track", traceFile(), "--rate", "0"}).exitCode, 2);
  EXPECT_EQ(testsupport::runProcess(TOOL, {"--track", traceFile(), "--nmea-version", "3"}).exitCode, 2);
  for (const std::vector<std::string>& style : std::vector<std::vector<std::string>>{
           {"--talker", "G"}, {"--talker", "GPS"}, {"--talker", "gn"}, {"--decimals", "10"},
           {"--decimals", "-1"}, {"--decimals", "2.5"}}) {
    std::vector<std::string> args = {"--track", traceFile()};
    args.insert(args.end(), style.begin(), style.end());
    EXPECT_EQ(testsupport::runProcess(TOOL, args).exitCode, 2) << style[0] << " " << style[1];
  }
  // A log is replayed as it stands.
  EXPECT_EQ(testsupport::runProcess(TOOL, {"--log", traceFile(), "--talker", "GN"}).exitCode, 2);
  // A fault it cannot read, and what only its own pseudo-terminal can do, given another device.
  EXPECT_EQ(testsupport::runProcess(TOOL, {"--track", traceFile(), "--fault", "hiss@1:2"}).exitCode, 2);
  EXPECT_EQ(testsupport::runProcess(TOOL, {"--track", traceFile(), "--fault", "speed@1:1000"}).exitCode, 2);
  for (const std::vector<std::string>& own : std::vector<std::vector<std::string>>{
           {"--link", folder_ + "/gps"}, {"--uart"}, {"--fault", "unplug@1:1"}}) {
    std::vector<std::string> args = {"--track", traceFile(), "--device", "-"};
    args.insert(args.end(), own.begin(), own.end());
    EXPECT_EQ(testsupport::runProcess(TOOL, args).exitCode, 2) << own[0];
  }
  EXPECT_EQ(testsupport::runProcess(TOOL, {"--track", folder_ + "/missing"}).exitCode, 1);
  EXPECT_EQ(testsupport::runProcess(TOOL, {"--track", write("junk", "no numbers here\n")}).exitCode, 1);
  const auto stuck = testsupport::runProcess(
      TOOL, {"--waypoints", write("stuck", "39.8 -77.2 0\n39.9 -77.2 10\n")});
  EXPECT_EQ(stuck.exitCode, 1);
  EXPECT_NE(stuck.err.find("line 1"), std::string::npos) << stuck.err;
}

// ---- A receiver that misbehaves ----

// What a UART makes of a line at another speed, worked out by hand from the bit times. Two zero
// bytes at 9600 bit/s are nine bit times low, one high, nine low, one high; a 4800-bit/s UART
// samples the middle of its bits, every second bit of the sender's: start 0, then 0 0 0 1 0 0 0 0
// (bits 3, 5, 7, 9, ... of the line), stop 1: 0x08. 0xFF at 4800 read at 9600: the start bit
// spans two of the receiver's bits, so it reads 0 then seven 1s: 0xFE.
TEST(NmeaReplayLine, AUartAtAnotherSpeedReceivesWhatItSamples) {
  struct Case {
    const char* what;
    std::string sent;
    unsigned sender, receiver;
    std::string received;
  };
  const Case cases[] = {
      {"the same speed", "$GPGLL,4000.0000,N*00\r\n", 4800, 4800, "$GPGLL,4000.0000,N*00\r\n"},
      {"twice as fast", std::string(2, '\0'), 9600, 4800, "\x08"},
      {"half as fast", "\xFF", 4800, 9600, "\xFE"},
      {"twice as fast, a lone 0x55", "U", 9600, 4800, ""},  // every start bit is too short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(nmea_replay::uartReceive(c.sent, c.sender, c.receiver), c.received);
  }
  // A fix's sentences at twice the port's speed: fewer bytes than were sent, and no sentence.
  const std::string fix = nmea_replay::fixSentences({39.8, -77.2, 10, 90}, 0, 2, false);
  const std::string garbled = nmea_replay::uartReceive(fix, 9600, 4800);
  EXPECT_LT(garbled.size(), fix.size() * 2 / 3);
  EXPECT_EQ(garbled.find('$'), std::string::npos);
}

TEST(NmeaReplayFaults, ReadFromTheirOptionAndMadeAlikeForASeed) {
  using Kind = nmea_replay::Fault::Kind;
  struct Case {
    const char* text;
    bool valid;
    Kind kind;
    long atFix;
    double value;
  };
  const Case cases[] = {
      {"unplug@16:4", true, Kind::Unplug, 16, 4},     {"unplug@0:0.5", true, Kind::Unplug, 0, 0.5},
      {"noise@3:2000", true, Kind::Noise, 3, 2000},   {"endless@1:10", true, Kind::Endless, 1, 10},
      {"burst@2:1048576", true, Kind::Burst, 2, 1048576}, {"speed@5:9600", true, Kind::Speed, 5, 9600},
      {"noise@3", false, {}, 0, 0},                   {"noise@-1:5", false, {}, 0, 0},
      {"noise@x:5", false, {}, 0, 0},                 {"noise@3:0", false, {}, 0, 0},
      {"noise@3:2.5", false, {}, 0, 0},               {"hiss@3:5", false, {}, 0, 0},
      {"unplug16:4", false, {}, 0, 0},                {"unplug@16:4s", false, {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    nmea_replay::Fault fault;
    ASSERT_EQ(nmea_replay::parseFault(c.text, fault), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(fault.kind, c.kind);
    EXPECT_EQ(fault.atFix, c.atFix);
    EXPECT_EQ(fault.value, c.value);
  }
  const std::string noise = nmea_replay::noiseBytes(4096, 7);
  EXPECT_EQ(noise, nmea_replay::noiseBytes(4096, 7));
  EXPECT_NE(noise, nmea_replay::noiseBytes(4096, 8));
  EXPECT_NE(noise.find('\0'), std::string::npos);
  EXPECT_NE(noise.find('\xff'), std::string::npos);
  const std::string line = nmea_replay::endlessLine(3000, 7);
  EXPECT_EQ(line.size(), 3000u);
  EXPECT_EQ(line.rfind("$GPGLL,", 0), 0u);
  EXPECT_EQ(line.find_first_of("\r\n$", 1), std::string::npos);
}

// The receiver pulled out and plugged in again: the link names no device for a while, then a new
// pseudo-terminal, on which the journey goes on.
TEST_F(NmeaReplay, AnUnpluggedReceiverComesBackAsANewTerminalUnderItsLink) {
  const std::string link = folder_ + "/gps";
  Replay replay({"--track", traceFile(), "--rate", "5", "--baud", "0", "--link", link, "--fault", "unplug@3:1", "--end", "stop"});
  ASSERT_EQ(replay.firstLine(), link);
  const int before = ::open(link.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(before, 0);
  // Until the terminal goes: it then reads as closed (an error or the end).
  const std::string text = readUntil(before, [](const std::string&) { return false; }, std::chrono::seconds(5));
  ::close(before);
  EXPECT_GE(count(text, "$GPGLL"), 2u) << text;
  // The link goes with the terminal (a new one may get the same number).
  std::error_code error;
  EXPECT_FALSE(std::filesystem::is_symlink(link, error));
  EXPECT_TRUE(platform::waitUntil([&] { return std::filesystem::is_symlink(link, error); }, std::chrono::seconds(5)));
  const int after = ::open(link.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(after, 0);
  const std::string later = readUntil(after, [](const std::string& t) { return t.find("$GPGLL") != std::string::npos; });
  ::close(after);
  EXPECT_NE(later.find("$GPGLL"), std::string::npos);
}

// With --uart the reader gets what its speed makes of the line: garbage while it is set to 4800
// and the receiver sends at 9600, the sentences once it is set to 9600 too.
TEST_F(NmeaReplay, AReaderAtAnotherSpeedGetsGarbledBytes) {
  Replay replay({"--track", traceFile(), "--rate", "5", "--baud", "9600", "--uart", "--end", "loop"});
  const std::string device = replay.firstLine();
  ASSERT_FALSE(device.empty());
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  auto setSpeed = [fd](speed_t speed) {
    termios settings{};
    ASSERT_EQ(tcgetattr(fd, &settings), 0);
    cfmakeraw(&settings);
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &settings), 0);
    tcflush(fd, TCIFLUSH);
  };
  setSpeed(B4800);
  // The line's speed is looked at once a fix: the fix on its way when it changed is let pass.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  tcflush(fd, TCIFLUSH);
  const std::string garbled = readUntil(fd, [](const std::string& t) { return t.size() > 600; }, std::chrono::seconds(3));
  EXPECT_EQ(garbled.find("$GP"), std::string::npos);
  EXPECT_FALSE(garbled.empty());
  setSpeed(B9600);
  const std::string clean = readUntil(fd, [](const std::string& t) { return count(t, "$GPGLL") >= 2; }, std::chrono::seconds(5));
  ::close(fd);
  EXPECT_GE(count(clean, "$GPGLL"), 2u);
}

}  // namespace
