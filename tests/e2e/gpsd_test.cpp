// The real program reading its receiver through gpsd: Debian's gpsd, run by gpsfake, replays a real
// receiver log on a free loopback port; the program is started offscreen with the port
// "gpsd:127.0.0.1:PORT" and the any-receiver format.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/crossroads_drive.h"
#include "tests/support/process.h"
#include "tests/support/receiver_logs.h"
#include "tests/support/snapshot.h"
#include "tests/support/testdata.h"

namespace fs = std::filesystem;

namespace {

// A boat's fish finder sending "$IN" sentences: only the any-receiver format reads it.
constexpr const char* RECEIVER_LOG = "humminbird-M37.log";
constexpr double TRUTH_TOLERANCE = 0.0001;  // degrees
// gpsd lives in /usr/sbin, which a user's PATH may leave out.
constexpr const char* DAEMON_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

std::string findProgram(const std::string& name) {
  std::istringstream dirs(DAEMON_PATH);
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return {};
}

int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

bool daemonListens(int port, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (connected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The part of the program's standard error between two "echo" marks of its script.
std::string between(const std::string& err, const std::string& from, const std::string& to) {
  const std::size_t a = err.find("script: " + from + "\n");
  const std::size_t b = err.find("script: " + to + "\n");
  if (a == std::string::npos || b == std::string::npos || b < a) return "<marks missing>";
  return err.substr(a, b - a);
}

// The positions of the trace file's 38-byte records that hold one.
std::vector<test_support::LogPosition> tracedPositions(const fs::path& file) {
  std::vector<test_support::LogPosition> positions;
  std::ifstream in(file, std::ios::binary);
  std::string record(38, '\0');
  while (in.read(record.data(), 38)) {
    std::istringstream fields(record);
    test_support::LogPosition p{};
    if (fields >> p.latitude >> p.longitude && p.latitude != 0.0 && p.longitude != 0.0) positions.push_back(p);
  }
  return positions;
}

}  // namespace

TEST(ProgramWithGpsd, FollowsTheReceiverAndReportsALostDaemonUntilReset) {
  QUENDREL_NEEDS_TESTDATA("nmea");
  const std::string gpsfake = findProgram("gpsfake");
  ASSERT_FALSE(gpsfake.empty()) << "gpsfake is missing: make deps installs Debian's gpsd and gpsd-clients";
  ASSERT_FALSE(findProgram("gpsd").empty()) << "gpsd is missing: make deps installs it";
  const std::string logFile = test_support::testdataPath(std::string("nmea/") + RECEIVER_LOG).string();
  const std::vector<test_support::LogPosition> truth = test_support::validPositions(test_support::sharedFile(RECEIVER_LOG));
  ASSERT_FALSE(truth.empty());

  const testsupport::TempFolder dir("quendrel-gpsd-");
  test_support::writeCrossroadsDrive(dir / "c", truth.front().latitude, truth.front().longitude);
  std::ofstream(dir / "c" / "100K" / "zodizudo" / "tracfile.txt");
  const int port = freeLoopbackPort();
  ASSERT_NE(port, 0);
  std::ofstream(dir / "profile.ini") << "[ZE_ZAV]\nCOMM_PORT=gpsd:127.0.0.1:" << port
                                     << "\nBAUD_RATE=4800\nNMEA_FORMAT=3\n";

  // gpsfake plays the log over and over, a sentence every tenth of a second.
  testsupport::BackgroundProcess daemon(
      "/usr/bin/env", {std::string("PATH=") + DAEMON_PATH, gpsfake, "-q", "-P", std::to_string(port), "-c", "0.1", logFile},
      true);
  ASSERT_TRUE(daemonListens(port, std::chrono::seconds(30))) << "gpsd did not start on port " << port;

  // Level 5, trace on, GPS: the map is drawn around the traveller, and a few more fixes are
  // traced. Then the daemon is stopped
  // (once the snapshot appears, after the mark), the program reports the lost receiver, and Reset ends the reader.
  const fs::path map = dir / "map.png";
  std::ofstream(dir / "script.txt") << "menu 325\nmenu 272\nmenu 267\nwait-published 60000\nwait 2000\n"
                                    << "echo daemon stopped\nsnapshot " << map.string() << "\nwait 6000\n"
                                    << "menu 268\necho reset\nwait 3000\necho end\nmenu 265\n";
  std::atomic<bool> programEnded{false};
  std::thread stopper([&] {
    while (!programEnded && !fs::exists(map)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    daemon.stop();
  });
  const testsupport::ProcessResult run = testsupport::runProgramOnScript(dir.string(), "", std::chrono::seconds(180));
  programEnded = true;
  stopper.join();
  ASSERT_FALSE(run.timedOut) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;

  // The receiver's positions came through: every traced fix is one the log's own sentences say.
  const auto traced = tracedPositions(dir / "c" / "100K" / "zodizudo" / "tracfile.txt");
  EXPECT_GE(traced.size(), 3u) << run.err;
  for (const auto& p : traced) {
    const bool inLog = std::any_of(truth.begin(), truth.end(), [&](const test_support::LogPosition& t) {
      return std::abs(t.latitude - p.latitude) <= TRUTH_TOLERANCE && std::abs(t.longitude - p.longitude) <= TRUTH_TOLERANCE;
    });
    EXPECT_TRUE(inLog) << p.latitude << " " << p.longitude;
  }
  // The sheet exists only around the receiver: its roads and lake on the map show where it is.
  const QImage image(QString::fromStdString(map.string()));
  ASSERT_FALSE(image.isNull()) << run.err;
  EXPECT_GT(test_support::drawnPels(image), 500);

  // While the daemon is gone: one box per failed read, a read a second, no flood.
  const std::string readFailed = "message: DosRead: Can't read communications port.";
  EXPECT_EQ(countOf(run.err.substr(0, run.err.find("script: daemon stopped")), readFailed), 0) << run.err;
  const int failures = countOf(between(run.err, "daemon stopped", "reset"), readFailed);
  EXPECT_GE(failures, 2) << run.err;
  EXPECT_LE(failures, 10) << run.err;
  // After Reset nothing reads any more.
  EXPECT_EQ(countOf(between(run.err, "reset", "end"), readFailed), 0) << run.err;
  EXPECT_EQ(countOf(run.err, "message:"), countOf(run.err, readFailed) + countOf(run.err, "Detailed map (levels 4 to 6)"))
      << run.err;
}
