// nmea_replay: plays a journey as a GPS receiver would send it, to a pseudo-terminal it creates
// (its name is the first line on standard output) or to a given device, paced at the line speed
// with one fix a second or at the rate asked for. See tools/README.md for the options.
// Tools may use POSIX directly; the program's own code goes through platform/.
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/nmea_replay/journey.h"
#include "platform/serial_speed.h"
#include "tools/tool_usage.h"

namespace {

using platform::termiosSpeed;

constexpr tools::Usage USAGE{
    "nmea_replay",
    "usage: nmea_replay (--log FILE | --track FILE | --waypoints FILE) [options]\n"
    "  --log FILE          an NMEA log, replayed as it stands\n"
    "  --track FILE        a trace or simulation file: latitude, longitude and speed a line\n"
    "  --waypoints FILE    waypoints, lat lon speed_knots [wait_seconds] a line\n"
    "  --device PATH       write to this device (or - for standard output) instead of a new\n"
    "                      pseudo-terminal\n"
    "  --baud N            line speed the bytes are paced at (default 4800; 0: no pacing)\n"
    "  --rate N            fixes per second (default 1)\n"
    "  --step SECONDS      journey time per fix for --waypoints (default 1)\n"
    "  --nmea-version 1|2  1: NMEA 1.5, VTG and GLL; 2: NMEA 2.0, RMC and GLL (default 2)\n"
    "  --full              every fix inside a receiver's full second: GGA GSA GSV RMC VTG GLL\n"
    "  --talker XX         talker of the sentences made for --track and --waypoints (default\n"
    "                      GP; GN, GL, GA, BD, IN...)\n"
    "  --decimals N        decimals of the minutes in their positions, 0 to 9 (default: the\n"
    "                      widths the fixed offsets read)\n"
    "  --start HH:MM:SS    UTC time of the first fix (default: now)\n"
    "  --end stop|loop|exit  at the end: stay quiet until ended, start again, or exit\n"
    "                      (default stop)\n"
    "  --loop              the same as --end loop\n"
    "  --link PATH         name the pseudo-terminal by a symbolic link at PATH too (printed in\n"
    "                      its place), moved to the new terminal after an unplug\n"
    "  --uart              the bytes pass a serial line: a reader that set the pseudo-terminal\n"
    "                      to a speed other than the receiver's gets what its UART would make\n"
    "                      of them\n"
    "  --fault KIND@FIX[:VALUE]  a misbehaving receiver, before fix FIX (0 the first); may be\n"
    "                      repeated: unplug@F:SECONDS, noise@F:BYTES, endless@F:BYTES,\n"
    "                      burst@F:BYTES, speed@F:BAUD\n"
    "  -h, --help          this text\n"};

volatile std::sig_atomic_t stopRequested = 0;
void onStop(int) { stopRequested = 1; }

enum class EndAction { Stop, Loop, Exit };
enum class SourceKind { None, Log, Track, Waypoints };

struct Options {
  bool help = false;
  SourceKind source = SourceKind::None;
  std::string sourcePath;
  std::string device;  // empty: create a pseudo-terminal
  unsigned baud = 4800;
  double rate = 1.0;
  double step = 1.0;
  int nmeaVersion = 2;
  bool fullSet = false;
  nmea_replay::SentenceStyle style;
  bool styleGiven = false;
  long startSecondOfDay = -1;
  EndAction end = EndAction::Stop;
  std::string link;
  bool uart = false;
  std::vector<nmea_replay::Fault> faults;
};

bool parseNumber(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0' && std::isfinite(value);
}

// Reads the command line into options; returns what is wrong with it, empty when nothing is.
std::string parseArguments(int argc, char** argv, Options& options) {
  static constexpr std::string_view WITH_VALUE[] = {
      "--log",      "--track", "--waypoints", "--device", "--baud", "--rate",  "--step",
      "--nmea-version", "--talker", "--decimals", "--start", "--end", "--link", "--fault"};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (tools::isHelpOption(arg)) {
      options.help = true;
      return {};
    }
    if (arg == "--full") {
      options.fullSet = true;
      continue;
    }
    if (arg == "--loop") {
      options.end = EndAction::Loop;
      continue;
    }
    if (arg == "--uart") {
      options.uart = true;
      continue;
    }
    if (std::find(std::begin(WITH_VALUE), std::end(WITH_VALUE), arg) == std::end(WITH_VALUE))
      return tools::unexpectedArgument(arg);
    if (i + 1 >= argc) return tools::missingValue(arg);
    const char* value = argv[++i];
    const std::string_view text = value;
    double number = 0;
    const bool isNumber = parseNumber(value, number);
    // A value is taken only once it has read, so that no number out of range is converted.
    auto bad = [&] { return tools::badValue(arg, text); };
    if (arg == "--log" || arg == "--track" || arg == "--waypoints") {
      if (options.source != SourceKind::None) return "one journey at a time";
      options.source = arg == "--log" ? SourceKind::Log : arg == "--track" ? SourceKind::Track : SourceKind::Waypoints;
      options.sourcePath = value;
    } else if (arg == "--device") {
      options.device = value;
    } else if (arg == "--baud") {
      if (!isNumber || number < 0 || number > 1e7 || (number != 0 && termiosSpeed(static_cast<unsigned>(number)) == B0))
        return bad();
      options.baud = static_cast<unsigned>(number);
    } else if (arg == "--rate" || arg == "--step") {
      if (!isNumber || number <= 0) return bad();
      (arg == "--rate" ? options.rate : options.step) = number;
    } else if (arg == "--nmea-version") {
      if (!isNumber || (number != 1 && number != 2)) return bad();
      options.nmeaVersion = static_cast<int>(number);
    } else if (arg == "--talker") {
      if (text.size() != 2 || !std::isupper(static_cast<unsigned char>(text[0])) ||
          !std::isupper(static_cast<unsigned char>(text[1])))
        return bad();
      options.style.talker = text;
      options.styleGiven = true;
    } else if (arg == "--decimals") {
      if (!isNumber || number < 0 || number > nmea_replay::MAX_DECIMALS || number != std::floor(number)) return bad();
      options.style.decimals = static_cast<int>(number);
      options.styleGiven = true;
    } else if (arg == "--start") {
      int h = 0, m = 0, sec = 0;
      if (std::sscanf(value, "%d:%d:%d", &h, &m, &sec) != 3 || h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59)
        return bad();
      options.startSecondOfDay = h * 3600L + m * 60L + sec;
    } else if (arg == "--end") {
      if (text == "stop") options.end = EndAction::Stop;
      else if (text == "loop") options.end = EndAction::Loop;
      else if (text == "exit") options.end = EndAction::Exit;
      else return bad();
    } else if (arg == "--link") {
      options.link = value;
    } else {
      nmea_replay::Fault fault;
      if (!nmea_replay::parseFault(value, fault) ||
          (fault.kind == nmea_replay::Fault::Kind::Speed && termiosSpeed(static_cast<unsigned>(fault.value)) == B0))
        return bad();
      options.faults.push_back(fault);
    }
  }
  if (options.source == SourceKind::None) return "no journey given: --log, --track or --waypoints";
  // A log is replayed as it stands: its sentences are not made here.
  if (options.styleGiven && options.source == SourceKind::Log) return "--talker and --decimals do not apply to --log";
  // A link, an unplug and a line's speed belong to a pseudo-terminal of the tool's own.
  const bool needsTerminal = options.uart || !options.link.empty() ||
                             std::any_of(options.faults.begin(), options.faults.end(), [](const nmea_replay::Fault& f) {
                               return f.kind == nmea_replay::Fault::Kind::Unplug;
                             });
  if (needsTerminal && !options.device.empty()) return "--link, --uart and unplug need the tool's own pseudo-terminal, not --device";
  return {};
}

bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return true;
}

// A journey as what is written for each fix: the log's epochs as they stand, or the sentences
// made for each fix of a track or waypoint journey.
struct Journey {
  std::vector<std::string> epochs;  // a log
  std::vector<nmea_replay::Fix> fixes;
  std::size_t size() const { return epochs.empty() ? fixes.size() : epochs.size(); }
};

// Sleeps until the moment on the monotonic clock; false when asked to stop meanwhile.
bool sleepUntil(const timespec& moment) {
  while (!stopRequested) {
    const int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &moment, nullptr);
    if (rc == 0) return true;
    if (rc != EINTR) return false;
  }
  return false;
}

timespec addSeconds(timespec t, double seconds) {
  const double whole = std::floor(seconds);
  t.tv_sec += static_cast<time_t>(whole);
  t.tv_nsec += static_cast<long>((seconds - whole) * 1e9);
  while (t.tv_nsec >= 1000000000L) {
    t.tv_nsec -= 1000000000L;
    ++t.tv_sec;
  }
  return t;
}

timespec now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

bool before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

struct Output {
  int fd = -1;
  int ptySlave = -1;  // kept open so the terminal stays usable while no reader has it open
  std::string link;   // the link that names the pseudo-terminal, or empty

  bool write(std::string_view bytes) {
    while (!bytes.empty() && !stopRequested) {
      const ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // The terminal is full because nobody reads it: what waits there is dropped, as a
        // receiver's text would be, so a reader that opens it later gets the journey from now.
        if (ptySlave >= 0) tcflush(ptySlave, TCIFLUSH);
        usleep(10000);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        return false;
      }
    }
    return true;
  }

  void close() {
    if (ptySlave >= 0) ::close(ptySlave);
    if (fd >= 0 && fd != STDOUT_FILENO) ::close(fd);
    ptySlave = fd = -1;
  }

  // The speed a reader set on the pseudo-terminal, or 0 when it cannot be told.
  unsigned readerBaud() const {
    termios settings{};
    if (ptySlave < 0 || tcgetattr(ptySlave, &settings) != 0) return 0;
    const speed_t speed = cfgetispeed(&settings);
    for (unsigned baud : {1200u, 2400u, 4800u, 9600u, 19200u, 38400u, 57600u, 115200u})
      if (termiosSpeed(baud) == speed) return baud;
    return 0;
  }
};

// Writes the bytes starting at the given moment, one every byteSeconds (0: at once), in slices
// of about 10 ms.
bool writePaced(Output& output, std::string_view bytes, const timespec& start, double byteSeconds) {
  if (byteSeconds <= 0) return output.write(bytes);
  const std::size_t slice = std::max<std::size_t>(1, static_cast<std::size_t>(0.01 / byteSeconds));
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (!sleepUntil(addSeconds(start, sent * byteSeconds))) return false;
    const std::size_t n = std::min(slice, bytes.size() - sent);
    if (!output.write(bytes.substr(sent, n))) return false;
    sent += n;
  }
  return true;
}

// What goes onto the line: sent at the receiver's speed (ten bit times a byte, 0: unpaced) and,
// with --uart, received as the reader's UART at its own speed makes it out, spread over the time
// the receiver takes to send it.
bool sendOnLine(Output& output, std::string_view bytes, const timespec& start, unsigned senderBaud, bool uart) {
  if (senderBaud == 0) return output.write(bytes);
  const double seconds = bytes.size() * 10.0 / senderBaud;
  const unsigned readerBaud = uart ? output.readerBaud() : 0;
  if (readerBaud == 0 || readerBaud == senderBaud) return writePaced(output, bytes, start, 10.0 / senderBaud);
  const std::string received = nmea_replay::uartReceive(bytes, senderBaud, readerBaud);
  if (received.empty()) return sleepUntil(addSeconds(start, seconds));
  return writePaced(output, received, start, seconds / received.size());
}

// A new pseudo-terminal, raw at the speed, named on the link when there is one (replaced in one
// step, so that a reader never finds the link half made).
bool makeTerminal(Output& output, unsigned baud, std::string* madeName = nullptr) {
  termios raw{};
  cfmakeraw(&raw);
  raw.c_cflag |= CLOCAL | CREAD;
  if (baud != 0) {
    cfsetispeed(&raw, termiosSpeed(baud));
    cfsetospeed(&raw, termiosSpeed(baud));
  }
  char name[256] = {};
  if (openpty(&output.fd, &output.ptySlave, name, &raw, nullptr) != 0) {
    std::fprintf(stderr, "nmea_replay: cannot create a pseudo-terminal: %s\n", std::strerror(errno));
    return false;
  }
  fcntl(output.fd, F_SETFL, fcntl(output.fd, F_GETFL) | O_NONBLOCK);
  fcntl(output.fd, F_SETFD, FD_CLOEXEC);
  fcntl(output.ptySlave, F_SETFD, FD_CLOEXEC);
  if (madeName) *madeName = name;
  if (output.link.empty()) return true;
  const std::string fresh = output.link + ".new";
  ::unlink(fresh.c_str());
  if (::symlink(name, fresh.c_str()) != 0 || ::rename(fresh.c_str(), output.link.c_str()) != 0) {
    std::fprintf(stderr, "nmea_replay: cannot link %s: %s\n", output.link.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

// The receiver pulled out: its terminal closed and its name gone; plugged in again, a new one.
bool unplug(Output& output, double seconds, unsigned baud) {
  // The name first, so that a reader that finds its terminal closed finds no name either.
  if (!output.link.empty()) ::unlink(output.link.c_str());
  output.close();
  if (!sleepUntil(addSeconds(now(), seconds))) return false;
  return makeTerminal(output, baud);
}

bool openOutput(const Options& options, Output& output) {
  if (options.device.empty()) {
    output.link = options.link;
    std::string name;
    if (!makeTerminal(output, options.baud, &name)) return false;
    std::printf("%s\n", output.link.empty() ? name.c_str() : output.link.c_str());
    std::fflush(stdout);
    return true;
  }
  if (options.device == "-") {
    output.fd = STDOUT_FILENO;
    return true;
  }
  output.fd = ::open(options.device.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (output.fd < 0) {
    std::fprintf(stderr, "nmea_replay: cannot open %s: %s\n", options.device.c_str(),
                 std::strerror(errno));
    return false;
  }
  termios settings{};
  if (isatty(output.fd) && tcgetattr(output.fd, &settings) == 0) {
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    if (options.baud != 0) {
      cfsetispeed(&settings, termiosSpeed(options.baud));
      cfsetospeed(&settings, termiosSpeed(options.baud));
    }
    tcsetattr(output.fd, TCSANOW, &settings);
  }
  std::printf("%s\n", options.device.c_str());
  std::fflush(stdout);
  return true;
}

std::time_t firstFixTime(const Options& options) {
  const std::time_t wall = std::time(nullptr);
  if (options.startSecondOfDay < 0) return wall;
  return wall - wall % 86400 + options.startSecondOfDay;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const std::string fault = parseArguments(argc, argv, options);
  if (options.help) return USAGE.help();
  if (!fault.empty()) return USAGE.fault(fault);
  std::string text;
  if (!readFile(options.sourcePath, text)) {
    std::fprintf(stderr, "nmea_replay: cannot read %s\n", options.sourcePath.c_str());
    return 1;
  }
  Journey journey;
  std::string error;
  bool read = true;
  switch (options.source) {
    case SourceKind::Log: journey.epochs = nmea_replay::logEpochs(text); break;
    case SourceKind::Track: read = nmea_replay::readTrack(text, journey.fixes, error); break;
    case SourceKind::Waypoints:
      read = nmea_replay::readWaypoints(text, options.step, journey.fixes, error);
      break;
    case SourceKind::None: break;
  }
  if (!read || journey.size() == 0) {
    std::fprintf(stderr, "nmea_replay: %s: %s\n", options.sourcePath.c_str(),
                 error.empty() ? "nothing to play" : error.c_str());
    return 1;
  }

  struct sigaction action {};
  action.sa_handler = onStop;  // no SA_RESTART: sleeps and writes return to see the request
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  Output output;
  if (!openOutput(options, output)) return 1;

  const double period = 1.0 / options.rate;
  const std::time_t firstTime = firstFixTime(options);
  unsigned senderBaud = options.baud;
  timespec epochStart = now();
  for (long fixNumber = 0; !stopRequested; ++fixNumber) {
    const std::size_t index = static_cast<std::size_t>(fixNumber) % journey.size();
    if (fixNumber > 0 && index == 0 && options.end != EndAction::Loop) break;
    auto fixBytes = [&](long number) {
      const std::size_t at = static_cast<std::size_t>(number) % journey.size();
      if (!journey.epochs.empty()) return journey.epochs[at];
      const auto journeySeconds = static_cast<std::time_t>(std::llround(static_cast<double>(number) * options.step));
      return nmea_replay::fixSentences(journey.fixes[at], firstTime + journeySeconds, options.nmeaVersion,
                                       options.fullSet, options.style);
    };
    std::string bytes = fixBytes(fixNumber);
    if (!sleepUntil(epochStart)) break;
    // A journey the line cannot carry at this rate runs late rather than skipping fixes.
    timespec current = now();
    if (before(epochStart, current)) epochStart = current;
    bool ok = true;
    for (const auto& fault : options.faults) {
      if (fault.atFix != fixNumber || !ok) continue;
      using Kind = nmea_replay::Fault::Kind;
      const auto count = static_cast<std::size_t>(fault.value);
      const auto seed = static_cast<unsigned>(fault.atFix) + 1u;
      switch (fault.kind) {
        case Kind::Unplug: {
          ok = unplug(output, fault.value, senderBaud);
          // The traveller went on meanwhile: the receiver comes back with the fix of that moment.
          fixNumber += std::lround(fault.value * options.rate);
          if (static_cast<std::size_t>(fixNumber) >= journey.size() && options.end != EndAction::Loop)
            fixNumber = static_cast<long>(journey.size()) - 1;
          bytes = fixBytes(fixNumber);
          break;
        }
        case Kind::Noise: ok = sendOnLine(output, nmea_replay::noiseBytes(count, seed), now(), senderBaud, options.uart); break;
        case Kind::Endless: ok = sendOnLine(output, nmea_replay::endlessLine(count, seed), now(), senderBaud, options.uart); break;
        case Kind::Burst: {
          std::string burst;
          burst.reserve(count + bytes.size());
          while (burst.size() < count) burst += bytes;
          burst.resize(count);
          ok = output.write(burst);
          break;
        }
        case Kind::Speed: senderBaud = static_cast<unsigned>(fault.value); break;
      }
      current = now();
      if (before(epochStart, current)) epochStart = current;
    }
    if (!ok || !sendOnLine(output, bytes, epochStart, senderBaud, options.uart)) {
      if (!stopRequested && errno != EPIPE) {
        std::fprintf(stderr, "nmea_replay: write failed: %s\n", std::strerror(errno));
      }
      break;
    }
    epochStart = addSeconds(epochStart, period);
  }
  if (options.end == EndAction::Stop) {
    while (sleepUntil(addSeconds(now(), 0.1))) {
    }
  }
  output.close();
  if (!output.link.empty()) ::unlink(output.link.c_str());
  return 0;
}
