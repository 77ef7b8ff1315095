#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/receiver_logs.h"
#include "tests/support/testdata.h"
#include "tools/nmea_replay/journey.h"

namespace {

const std::string TOOL = TOOL_PATH;

// A log of nmea/, or of another folder when the name holds it ("nmea-more/hemi.log").
std::string sharedLog(const std::string& name) {
  return test_support::testdataPath(name.find('/') == std::string::npos ? "nmea/" + name : name).string();
}

struct SummaryCase {
  const char* log;
  const char* summary;
};

TEST(NmeaCheck, SummaryOfReceiverLogs) {
  QUENDREL_NEEDS_TESTDATA("nmea");
  QUENDREL_NEEDS_TESTDATA("nmea-more");
  const SummaryCase cases[] = {
      {"garmin38.log", "v1 fix 6 nofix 0\nv2 fix 6 nofix 0\nv3 fix 8 nofix 0\n"},
      {"pharos-360.log", "v1 fix 0 nofix 17\nv2 fix 17 nofix 0\nv3 fix 18 nofix 0\n"},
      // Five decimals of minutes: only the fields read by their commas give the position.
      {"ublox-lea-4h.log", "v1 fix 0 nofix 13\nv2 fix 0 nofix 13\nv3 fix 13 nofix 4\n"},
      {"st-teseo-liv3f.log", "v1 fix 0 nofix 28\nv2 fix 0 nofix 28\nv3 fix 42 nofix 0\n"},
      // The position in GGA only; most of hemi's are of quality 0 (no fix).
      {"nmea-more/hemi.log", "v1 fix 0 nofix 0\nv2 fix 0 nofix 0\nv3 fix 11 nofix 48\n"},
      {"nmea-more/mr-350p.log", "v1 fix 0 nofix 0\nv2 fix 0 nofix 0\nv3 fix 7 nofix 0\n"},
      // The receiver's binary packets, zeros and all, between the sentences.
      {"nmea-more/ublox-zed-f9r.log", "v1 fix 0 nofix 0\nv2 fix 0 nofix 0\nv3 fix 38 nofix 0\n"},
      {"nmea-more/ublox-zed-f9t-ubx_nmea_l5.log", "v1 fix 0 nofix 0\nv2 fix 0 nofix 0\nv3 fix 14 nofix 0\n"},
      // Talkers GN and IN: no "$GPGLL" at all, so no block for the fixed offsets.
      {"ublox-neo-m9n-nmea.log", "v1 fix 0 nofix 0\nv2 fix 0 nofix 0\nv3 fix 122 nofix 0\n"},
      // Format 3 hands over no block whose position sentences are all cut short: the piece is
      // carried and read whole in the next block.
      {"quectel-l76k-nmea.log", "v1 fix 0 nofix 0\nv2 fix 0 nofix 0\nv3 fix 229 nofix 0\n"},
      {"humminbird-M37.log", "v1 fix 0 nofix 0\nv2 fix 0 nofix 0\nv3 fix 11 nofix 0\n"},
      // Status V throughout: blocks with a position sentence, but never a fix.
      {"tn200-all.log", "v1 fix 0 nofix 8\nv2 fix 0 nofix 8\nv3 fix 0 nofix 11\n"},
  };
  for (const SummaryCase& c : cases) {
    SCOPED_TRACE(c.log);
    const auto result = testsupport::runProcess(TOOL, {"--summary", sharedLog(c.log)});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, c.summary);
  }
}

std::vector<std::string> linesWith(const std::string& text, const std::string& what) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    if (line.find(what) != std::string::npos) lines.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

TEST(NmeaCheck, BlockLinesOfReceiverLogs) {
  QUENDREL_NEEDS_TESTDATA("nmea");
  const auto garmin = testsupport::runProcess(TOOL, {sharedLog("garmin48.log")});
  ASSERT_EQ(garmin.exitCode, 0) << garmin.err;
  // 4527.458,S,16709.165,E read alike by all three formats. The fixed offsets keep six of its
  // blocks; the reader for any receiver cuts its own blocks and keeps twelve, each with a fix
  // (where the block cuts the GLL short, its GGA still holds the position).
  const auto fixedLines = linesWith(garmin.out, " v1 ");
  ASSERT_EQ(fixedLines.size(), 6u) << garmin.out;
  EXPECT_EQ(fixedLines[0], "block 2 v1 -45.457633 167.152750 0.00 v2 -45.457633 167.152750 0.00");
  const auto anyLines = linesWith(garmin.out, " v3 ");
  ASSERT_EQ(anyLines.size(), 12u) << garmin.out;
  EXPECT_EQ(anyLines[0], "block 1 v3 -45.457633 167.152750 0.00");
  EXPECT_TRUE(linesWith(garmin.out, " v3 nofix").empty());
  EXPECT_EQ(std::count(garmin.out.begin(), garmin.out.end(), '\n'), 18);

  // $GNRMC,223745.00,A,3806.62964,N,12237.61382,W,0.040,...: five decimals and the RMC's speed.
  const auto ublox = testsupport::runProcess(TOOL, {sharedLog("ublox-neo-m9n-nmea.log")});
  ASSERT_EQ(ublox.exitCode, 0) << ublox.err;
  EXPECT_EQ(ublox.out.substr(0, ublox.out.find('\n')), "block 1 v3 38.110494 -122.626897 0.04");
  EXPECT_TRUE(linesWith(ublox.out, " v1 ").empty());
}

// Every log of both folders: every position any format gives is one the log's own GLL, RMC or
// GGA sentences say, within 0.0001 degree.
TEST(NmeaCheck, NoPositionALogNeverSent) {
  QUENDREL_NEEDS_TESTDATA("nmea");
  QUENDREL_NEEDS_TESTDATA("nmea-more");
  constexpr double TOLERANCE = 0.0001;
  int logs = 0;
  for (const char* folder : {"nmea", "nmea-more"}) {
    for (const auto& entry : std::filesystem::directory_iterator(test_support::testdataPath(folder))) {
      if (entry.path().extension() != ".log") continue;
      ++logs;
      SCOPED_TRACE(entry.path().filename().string());
      const std::string text =
          test_support::withoutComments(test_support::sharedFile(std::string(folder) + "/" + entry.path().filename().string()));
      std::vector<test_support::LogPosition> truth;
      for (std::size_t d = text.find('$'); d != std::string::npos; d = text.find('$', d + 1)) {
        test_support::LogPosition p{};
        if (test_support::sentencePosition(text, d, p.latitude, p.longitude)) truth.push_back(p);
      }
      const auto result = testsupport::runProcess(TOOL, {entry.path().string()});
      ASSERT_EQ(result.exitCode, 0) << result.err;
      // "block N v1 LAT LON SPEED v2 nofix ...": each format's reading in turn.
      std::istringstream lines(result.out);
      for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        std::string number;
        words >> word >> number;
        while (words >> word) {
          std::string latitude;
          if (!(words >> latitude) || latitude == "nofix") continue;
          std::string longitude;
          std::string speed;
          words >> longitude >> speed;
          const double lat = std::stod(latitude);
          const double lon = std::stod(longitude);
          const bool said = std::any_of(truth.begin(), truth.end(), [&](const test_support::LogPosition& p) {
            return std::fabs(p.latitude - lat) <= TOLERANCE && std::fabs(p.longitude - lon) <= TOLERANCE;
          });
          EXPECT_TRUE(said) << line;
        }
      }
    }
  }
  EXPECT_GT(logs, 100);  // both folders were read
}

class NmeaCheckFiles : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = testsupport::makeTempDir("nmea_check_test"); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string write(const std::string& text) {
    const std::string path = (std::filesystem::path(folder_) / "log.txt").string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string folder_;
};

using nmea_replay::sentence;

// Exactly one block of 352 characters, the text padded with a receiver's blank sentences and
// ended by a line end, so that no sentence runs on into the next block.
std::string block(std::string text) {
  while (text.size() + 8 <= 352) text += "$GPZZZ\r\n";
  if (text.size() < 351) text += std::string(350 - text.size(), ' ') + "\r";
  if (text.size() < 352) text += "\n";
  return text.substr(0, 352);
}

const std::string VTG = sentence("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K");
const std::string GLL = sentence("GPGLL,3956.263,N,07706.264,W,120000,A");

TEST_F(NmeaCheckFiles, SpeedIsHeldAcrossBlocksAndCommentsAreDropped) {
  const std::string fastVtg = sentence("GPVTG,054.7,T,034.4,M,012.0,N,022.2,K");
  const std::string log = "# a comment line, dropped before the text is cut\n" +
                          block(VTG + GLL) +                                 // speed 5.5
                          block(GLL + VTG) +                                 // VTG last
                          "# another comment\r\n" + block("$GPGGA,nothing\r\n") +  // no GLL
                          block(fastVtg + GLL) + block("$GPGLL,,,,,,V*06\r\n");
  const auto result = testsupport::runProcess(TOOL, {write(log)});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Format 2.0 takes its speed from an RMC only; format 3 from the block's last RMC or VTG.
  EXPECT_EQ(result.out,
            "block 1 v1 39.937717 -77.104400 5.50 v2 39.937717 -77.104400 0.00\n"
            "block 1 v3 39.937717 -77.104400 5.50\n"
            "block 2 v1 39.937717 -77.104400 5.50 v2 39.937717 -77.104400 0.00\n"
            "block 2 v3 39.937717 -77.104400 5.50\n"
            "block 3 v3 nofix\n"  // a GGA is a position sentence for any receiver
            "block 4 v1 39.937717 -77.104400 12.00 v2 39.937717 -77.104400 0.00\n"
            "block 4 v3 39.937717 -77.104400 12.00\n"
            "block 5 v1 nofix v2 nofix\n"
            "block 5 v3 nofix\n");
  const auto summary = testsupport::runProcess(TOOL, {"--summary", write(log)});
  EXPECT_EQ(summary.out, "v1 fix 3 nofix 1\nv2 fix 3 nofix 1\nv3 fix 3 nofix 2\n");
}

TEST_F(NmeaCheckFiles, AnyReceiverBlocksCarryTheSentenceCutAtTheirEnd) {
  const std::string rmc =
      sentence("GNRMC,225446.00,A,4916.45000,N,12311.12000,W,012.5,054.7,191194,020.3,E,A");
  const std::string first = sentence("GNGLL,4916.45123,N,12311.12345,W,225446.00,A,A");
  const std::string second = sentence("GNGLL,4916.46000,N,12311.13000,W,225447.00,A,A");
  std::string badChecksum = sentence("GNGLL,4916.47000,N,12311.14000,W,225448.00,A,A");
  badChecksum[badChecksum.size() - 3] ^= 1;
  // The second GLL is cut by the first block's end: whole only in the second block. The third
  // block's sentences have wrong checksums: for any receiver it holds no position sentence.
  const std::string firstBlock = block(rmc + first).substr(0, 352 - 20) + second.substr(0, 20);
  const std::string log = firstBlock + block(second.substr(20) + badChecksum) +
                          // a GP sentence with a wrong checksum: the fixed offsets do not look
                          block("$GPGLL,3956.263,N,07706.264,W,120000,A*00\r\n");
  const auto result = testsupport::runProcess(TOOL, {write(log)});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Block 2 of format 3 read 20 characters fewer, so its block 3 starts first.
  EXPECT_EQ(result.out,
            "block 1 v3 49.274187 -123.185391 12.50\n"
            "block 2 v3 49.274333 -123.185500 12.50\n"
            "block 3 v1 39.937717 -77.104400 0.00 v2 39.937717 -77.104400 0.00\n");
  const auto summary = testsupport::runProcess(TOOL, {"--summary", write(log)});
  EXPECT_EQ(summary.out, "v1 fix 1 nofix 0\nv2 fix 1 nofix 0\nv3 fix 2 nofix 0\n");
}

TEST_F(NmeaCheckFiles, BadArgumentsAndMissingFiles) {
  EXPECT_EQ(testsupport::runProcess(TOOL, {}).exitCode, 2);
  EXPECT_EQ(testsupport::runProcess(TOOL, {"--baud", "1234", write("")}).exitCode, 2);
  EXPECT_EQ(testsupport::runProcess(TOOL, {folder_ + "/missing.log"}).exitCode, 1);
}

// A pseudo-terminal in raw mode whose other side the test writes.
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
  bool write(const std::string& text) const {
    return ::write(master, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
};

TEST(NmeaCheckDevice, ReadsBlocksAsTheSerialReaderDoes) {
  Terminal terminal;
  ASSERT_FALSE(terminal.name.empty());
  // Two full blocks, then a short one that only the time-out ends.
  ASSERT_TRUE(terminal.write(block(VTG + GLL) + block("$GPGSA\r\n") + GLL));
  const auto result = testsupport::runProcess(
      TOOL, {"--blocks", "3", "--timeout", "300", terminal.name}, {}, std::chrono::seconds(20));
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out,
            "block 1 v1 39.937717 -77.104400 5.50 v2 39.937717 -77.104400 0.00\n"
            "block 1 v3 39.937717 -77.104400 5.50\n"
            "block 3 v1 39.937717 -77.104400 5.50 v2 39.937717 -77.104400 0.00\n"
            "block 3 v3 39.937717 -77.104400 5.50\n");
}

TEST(NmeaCheckDevice, ASentenceCutByASilenceIsJoinedForAnyReceiver) {
  Terminal terminal;
  ASSERT_FALSE(terminal.name.empty());
  const std::string gll = sentence("GNGLL,4916.45123,N,12311.12345,W,225446.00,A,A");
  ASSERT_TRUE(terminal.write(block(VTG + GLL) + gll.substr(0, 20)));
  // The rest comes only after the tool has read everything and a time-out has passed.
  std::thread receiver([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    int pending = 1;
    while (std::chrono::steady_clock::now() < deadline &&
           (ioctl(terminal.slave, FIONREAD, &pending) != 0 || pending > 0)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    terminal.write(gll.substr(20));
  });
  const auto result = testsupport::runProcess(
      TOOL, {"--blocks", "3", "--timeout", "300", terminal.name}, {}, std::chrono::seconds(20));
  receiver.join();
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Block 2 is the GLL's first 20 characters, ended by the silence: no position sentence yet,
  // not handed over. Block 3 begins with them again, and the sentence is read whole. The fixed
  // offsets keep neither.
  EXPECT_EQ(result.out,
            "block 1 v1 39.937717 -77.104400 5.50 v2 39.937717 -77.104400 0.00\n"
            "block 1 v3 39.937717 -77.104400 5.50\n"
            "block 3 v3 49.274187 -123.185391 5.50\n");
}

}  // namespace
