// nmea_check: shows what the program's parser makes of NMEA text, block by block, for its three
// formats. The text is cut into blocks as the serial reader cuts it: for the fixed-offset formats
// (1.5 and 2.0) reads of 352 bytes, of which those without "$GPGLL" are dropped; for any receiver
// (format 3) each read follows the unfinished sentence carried from the block before, blocks
// without a GLL, RMC or GGA of some talker are dropped, and zeros and other binary bytes between
// the sentences stay in the block.
//
//   nmea_check [--summary] [--baud N] [--timeout MS] [--blocks N] FILE|DEVICE|-
//
// A file (or "-" for standard input) is read as a log: lines that begin with "#" are comments
// and are dropped first. A character device is opened raw at the given speed and read like the
// serial reader reads it: a read ends when its count of bytes has come or when no byte has come
// for the time-out. Tools may use POSIX directly; the program's own code goes through platform/.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "gps/nmea_parser.h"
#include "gps/serial_reader.h"
#include "platform/serial_speed.h"
#include "tools/tool_usage.h"

namespace {

using platform::termiosSpeed;

constexpr tools::Usage USAGE{
    "nmea_check",
    "usage: nmea_check [--summary] [--baud N] [--timeout MS] [--blocks N] FILE|DEVICE|-\n"
    "  Prints, block by block, the fix each format of the program's parser makes of NMEA text:\n"
    "  a file or - (standard input) read as a log, or a serial device read as the program reads it.\n"
    "  --summary     only the count of blocks with and without a fix, for each format\n"
    "  --baud N      the speed a device is opened at (default 4800)\n"
    "  --timeout MS  a device's read ends after MS milliseconds without a byte (default 10000)\n"
    "  --blocks N    end after N blocks of each cutting\n"
    "  -h, --help    this text\n"};

volatile std::sig_atomic_t interrupted = 0;
void onInterrupt(int) { interrupted = 1; }

struct Options {
  bool help = false;
  bool summary = false;
  unsigned baud = 4800;
  int timeoutMs = 10000;  // the program's read time-out: 1000 hundredths of a second
  long maxBlocks = -1;
  std::string input;
};

// What one format gives, block after block; the speed is held across blocks as the program
// holds it.
struct VersionTally {
  int nmeaVersion;
  double speed = 0.0;
  long withFix = 0;
  long withoutFix = 0;
};

std::string checkBlock(std::string_view block, VersionTally& tally) {
  const gps::NmeaFix fix = gps::parseNmea(block, tally.nmeaVersion, tally.speed);
  if (fix.sentenceFound) tally.speed = fix.fix.speed;
  char text[128];
  // The program drops a fix whose latitude or longitude is exactly 0.0.
  if (!fix.sentenceFound || fix.fix.latitude == 0.0 || fix.fix.longitude == 0.0) {
    ++tally.withoutFix;
    std::snprintf(text, sizeof text, "v%d nofix", tally.nmeaVersion);
  } else {
    ++tally.withFix;
    std::snprintf(text, sizeof text, "v%d %.6f %.6f %.2f", tally.nmeaVersion, fix.fix.latitude,
                  fix.fix.longitude, tally.speed);
  }
  return text;
}

// The log without its comment lines (each dropped with its line end).
std::string stripComments(std::istream& in) {
  std::string text;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '#') continue;
    text += line;
    if (!in.eof()) text += '\n';
  }
  return text;
}

// The text as it comes, kept until every cutting has read it, with the places where the line
// fell silent for the read time-out. A read ends when its count of bytes has come or at the first
// silence after its start, as the serial port's read does; a silence before any byte came ends
// no read, as a read that brought nothing is no block.
class Stream {
 public:
  // A whole log: no silences.
  explicit Stream(std::string text) : bytes_(std::move(text)), ended_(true) {}
  // A device, read from as the cuttings ask for bytes.
  Stream(int fd, int timeoutMs) : fd_(fd), timeoutMs_(timeoutMs) {}

  // The next read of a cutting that stands at position at: up to count bytes. Empty at the end
  // of the text, or when interrupted before anything came.
  std::string read(std::size_t& at, std::size_t count) {
    while (true) {
      const std::size_t end = base_ + bytes_.size();
      const auto silence = std::upper_bound(silences_.begin(), silences_.end(), at);
      std::size_t limit = at + count;
      if (silence != silences_.end()) limit = std::min(limit, *silence);
      if (limit <= end || ended_ || interrupted) {
        const std::size_t stop = std::min(limit, end);
        std::string text = bytes_.substr(at - base_, stop - at);
        at = stop;
        return text;
      }
      if (!fetch()) ended_ = true;
    }
  }

  // Drops the text before position at, which no cutting reads again.
  void forget(std::size_t at) {
    constexpr std::size_t KEEP_AT_MOST = 1 << 16;
    if (at - base_ < KEEP_AT_MOST) return;
    bytes_.erase(0, at - base_);
    base_ = at;
    silences_.erase(silences_.begin(),
                    std::upper_bound(silences_.begin(), silences_.end(), at));
  }

 private:
  // Bytes from the device, or a silence when none came for the time-out; false when it has gone.
  bool fetch() {
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, timeoutMs_);
    if (ready < 0) return errno == EINTR;
    const std::size_t end = base_ + bytes_.size();
    if (ready == 0) {
      if (silences_.empty() || silences_.back() != end) silences_.push_back(end);
      return true;
    }
    char buffer[4096];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;  // hang-up: what came is still read
    bytes_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  std::string bytes_;
  std::size_t base_ = 0;               // stream position of bytes_[0]
  std::vector<std::size_t> silences_;  // stream positions, ascending
  bool ended_ = false;
  int fd_ = -1;
  int timeoutMs_ = 0;
};

// One way the serial reader cuts the text into blocks: 352-byte reads for the fixed-offset
// formats; for any receiver, reads that follow the unfinished sentence carried from the block
// before. Each has its own position in the stream and counts its own blocks.
struct Cutting {
  bool anyReceiver = false;
  std::size_t at = 0;
  long blocks = 0;
  std::string carried;
  bool done = false;
};

// Reads the command line into options; returns what is wrong with it, empty when nothing is.
std::string parseArguments(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--summary") {
      options.summary = true;
    } else if (arg == "--baud" || arg == "--timeout" || arg == "--blocks") {
      if (i + 1 >= argc) return tools::missingValue(arg);
      const char* text = argv[++i];
      char* end = nullptr;
      const long number = std::strtol(text, &end, 10);
      const bool good = *text != '\0' && *end == '\0' &&
                        (arg == "--baud" ? termiosSpeed(static_cast<unsigned>(number)) != B0 : number > 0);
      if (!good) return tools::badValue(arg, text);
      if (arg == "--baud") options.baud = static_cast<unsigned>(number);
      else if (arg == "--timeout") options.timeoutMs = static_cast<int>(number);
      else options.maxBlocks = number;
    } else if (tools::isHelpOption(arg)) {
      options.help = true;
      return {};
    } else if (arg.size() > 1 && arg[0] == '-') {
      return tools::unknownOption(arg);
    } else if (options.input.empty()) {
      options.input = arg;
    } else {
      return "one input at a time";
    }
  }
  return options.input.empty() ? "no input given" : "";
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const std::string fault = parseArguments(argc, argv, options);
  if (options.help) return USAGE.help();
  if (!fault.empty()) return USAGE.fault(fault);
  std::signal(SIGINT, onInterrupt);
  std::signal(SIGTERM, onInterrupt);

  VersionTally tallies[] = {
      {gps::NMEA_VERSION_1_5}, {gps::NMEA_VERSION_2_0}, {gps::NMEA_ANY_RECEIVER}};
  // One read of a cutting, and what the parser makes of the block when the reader hands it over.
  auto readBlock = [&](Stream& stream, Cutting& cutting) {
    if (options.maxBlocks >= 0 && cutting.blocks >= options.maxBlocks) {
      cutting.done = true;
      return;
    }
    std::string text =
        stream.read(cutting.at, gps::SERIAL_BLOCK_SIZE - cutting.carried.size());
    if (text.empty()) {
      cutting.done = true;
      return;
    }
    ++cutting.blocks;
    const int format = cutting.anyReceiver ? gps::NMEA_ANY_RECEIVER : gps::NMEA_VERSION_2_0;
    if (cutting.anyReceiver) text.insert(0, cutting.carried);
    if (gps::containsPositionSentence(text, format)) {
      gps::SentenceText handedOver{};
      gps::copySentenceText(text, handedOver, format);
      const std::string_view block(handedOver.data(), gps::SERIAL_BLOCK_SIZE);
      std::string line = "block " + std::to_string(cutting.blocks);
      for (auto& tally : tallies) {
        if ((tally.nmeaVersion == gps::NMEA_ANY_RECEIVER) == cutting.anyReceiver) {
          line += " " + checkBlock(block, tally);
        }
      }
      if (!options.summary) std::cout << line << '\n';
    }
    if (cutting.anyReceiver) cutting.carried = text.substr(text.size() - gps::unfinishedTail(text));
  };
  // Blocks come out in the order they start in the stream, the fixed-offset cutting first.
  auto run = [&](Stream& stream) {
    Cutting fixed;
    Cutting anyReceiver;
    anyReceiver.anyReceiver = true;
    while (!interrupted && !(fixed.done && anyReceiver.done)) {
      const bool anyReceiverNext =
          fixed.done || (!anyReceiver.done && anyReceiver.at < fixed.at);
      readBlock(stream, anyReceiverNext ? anyReceiver : fixed);
      stream.forget(std::min(fixed.at, anyReceiver.at));
    }
  };

  struct stat info {};
  const bool device = options.input != "-" && ::stat(options.input.c_str(), &info) == 0 &&
                      S_ISCHR(info.st_mode);
  if (device) {
    const int fd = ::open(options.input.c_str(), O_RDONLY | O_NOCTTY);
    if (fd < 0) {
      std::fprintf(stderr, "nmea_check: cannot open %s: %s\n", options.input.c_str(),
                   std::strerror(errno));
      return 1;
    }
    termios settings{};
    if (tcgetattr(fd, &settings) == 0) {
      cfmakeraw(&settings);
      settings.c_cflag |= CLOCAL | CREAD;
      cfsetispeed(&settings, termiosSpeed(options.baud));
      cfsetospeed(&settings, termiosSpeed(options.baud));
      tcsetattr(fd, TCSANOW, &settings);
    }
    Stream stream(fd, options.timeoutMs);
    run(stream);
    ::close(fd);
  } else {
    std::string text;
    if (options.input == "-") {
      text = stripComments(std::cin);
    } else {
      std::ifstream in(options.input, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "nmea_check: cannot open %s\n", options.input.c_str());
        return 1;
      }
      text = stripComments(in);
    }
    Stream stream(std::move(text));
    run(stream);
  }

  if (options.summary) {
    for (const auto& tally : tallies) {
      std::cout << 'v' << tally.nmeaVersion << " fix " << tally.withFix << " nofix "
                << tally.withoutFix << '\n';
    }
  }
  std::cout.flush();
  return 0;
}
