#include "gps/serial_reader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "platform/gps_source.h"
#include "platform/message_box.h"
#include "tests/support/process.h"
#include "platform/serial.h"
#include "platform/threads.h"

namespace {

using namespace std::chrono_literals;
using gps::SentenceCopy;
using gps::SentenceText;

constexpr const char* GLL = "$GPGLL,3956.2632,N,07706.2592,W,153010,A*3C\r\n";
constexpr const char* RMC = "$GPRMC,153010,A,3956.2632,N,07706.2592,W,012.4,084.4,120597,,*1E\r\n";

std::string textOf(const SentenceText& text) { return std::string(text.data()); }
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(SerialReaderText, FindsThePositionSentenceOnlyInTheTextBeforeAZero) {
  struct Case {
    std::string block;
    bool found;
  };
  const Case cases[] = {
      {GLL, true},
      {std::string(RMC) + GLL, true},
      {RMC, false},
      {"", false},
      {"$GPGL", false},
      {"$gpgll,3956.26,N", false},
      {std::string(346, 'x') + "$GPGLL", true},     // at the very end of a full block
      {std::string("$GPVTG\0$GPGLL,1", 15), false},  // hidden behind a zero
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(gps::containsPositionSentence(c.block), c.found);
  }
}

TEST(SerialReaderText, AnyReceiverHandsOverGllRmcAndGgaOfEveryTalker) {
  struct Case {
    std::string block;
    int version;
    bool found;
  };
  const Case cases[] = {
      {"$GNGLL,4916.45,N,12311.12,W,225444,A*1D\r\n", gps::NMEA_ANY_RECEIVER, true},
      {"$GNGLL,4916.45,N,12311.12,W,225444,A*1D\r\n", gps::NMEA_VERSION_2_0, false},
      {"$BDRMC,", gps::NMEA_ANY_RECEIVER, true},
      {"$INGLL", gps::NMEA_ANY_RECEIVER, true},
      {GLL, gps::NMEA_ANY_RECEIVER, true},
      {"$GNVTG,,T,,M,0.1,N,0.2,K*00\r\n$GNGSA,", gps::NMEA_ANY_RECEIVER, false},
      {"$GNGL", gps::NMEA_ANY_RECEIVER, false},
      {"$G", gps::NMEA_ANY_RECEIVER, false},
      {"$", gps::NMEA_ANY_RECEIVER, false},
      {"$GNGGA,", gps::NMEA_ANY_RECEIVER, true},
      // Zeros and binary bytes between the sentences end nothing for any receiver.
      {std::string("$GPVTG\0$GNGLL,1", 15), gps::NMEA_ANY_RECEIVER, true},
      {std::string("$GPVTG\0$GPGLL,1", 15), gps::NMEA_VERSION_2_0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(gps::containsPositionSentence(c.block, c.version), c.found);
  }
}

TEST(SerialReaderText, UnfinishedTailIsTheSentenceCutAtTheEnd) {
  EXPECT_EQ(gps::unfinishedTail(std::string(GLL) + "$GNRMC,1530"), 11u);
  EXPECT_EQ(gps::unfinishedTail(GLL), 0u);
  EXPECT_EQ(gps::unfinishedTail(std::string(GLL, 20)), 20u);
  EXPECT_EQ(gps::unfinishedTail("no sentence at all"), 0u);
  // A zero may be a binary packet's byte: the piece is carried whole.
  EXPECT_EQ(gps::unfinishedTail(std::string("$GNGLL,1") + '\0' + "junk"), 13u);
  // Longer than any sentence: noise, not carried.
  EXPECT_EQ(gps::unfinishedTail("$" + std::string(gps::MAX_CARRIED_TAIL, 'x')), 0u);
}

TEST(SerialReaderText, CopyStopsAtAZeroAndClearsEverythingAfterIt) {
  SentenceText out;
  out.fill('#');
  gps::copySentenceText(std::string_view("$GPGLL,1\0stale", 14), out);
  EXPECT_EQ(textOf(out), "$GPGLL,1");
  EXPECT_TRUE(std::all_of(out.begin() + 8, out.end(), [](char c) { return c == '\0'; }));
}

TEST(SerialReaderText, AnyReceiverCopiesTheBlockZerosIncluded) {
  SentenceText out;
  out.fill('#');
  const std::string block("$GPVTG,1\0\xb5\x62$GNRMC,2\r\n", 22);
  gps::copySentenceText(block, out, gps::NMEA_ANY_RECEIVER);
  EXPECT_EQ(std::string(out.data(), block.size()), block);
  EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(block.size()), out.end(),
                          [](char c) { return c == '\0'; }));
}

TEST(SerialReaderText, CopyTakesAtMost352Characters) {
  const std::string full = std::string(346, 'x') + "$GPGLL";
  SentenceText out;
  out.fill('#');
  gps::copySentenceText(full + "overflow", out);
  EXPECT_EQ(textOf(out), full);
  EXPECT_EQ(out[352], '\0');
}

TEST(SerialReaderText, StampIsTheLocalTimeOfDayInItsByteOrder) {
  const char* oldTz = std::getenv("TZ");
  const std::string savedTz = oldTz ? oldTz : "";
  // Five hours west of UTC, so that a stamp in UTC or with hours and minutes swapped shows.
  setenv("TZ", "XST5", 1);
  tzset();
  gps::HandoffTime stamp{};
  std::tm utc{};
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::time_t before = std::time(nullptr);
    stamp = gps::timeOfDayStamp();
    const std::time_t after = std::time(nullptr);
    gmtime_r(&before, &utc);
    if (before / 60 == after / 60) break;  // the minute did not roll over meanwhile
  }
  if (oldTz) setenv("TZ", savedTz.c_str(), 1); else unsetenv("TZ");
  tzset();
  EXPECT_EQ(stamp[0], utc.tm_min);                     // minutes
  EXPECT_EQ(stamp[1], (utc.tm_hour + 24 - 5) % 24);    // hours
  EXPECT_LT(stamp[2], 100);                            // hundredths
  EXPECT_LT(stamp[3], 61);                             // seconds
}

TEST(SentenceHandOver, TakeOverGetsTheTextAndTheSecondsOfTheStamp) {
  auto state = std::make_unique<ProgramState>();
  ASSERT_TRUE(gps::handOverBlock(*state, GLL, {12, 15, 47, 33}));
  SentenceCopy copy;
  ASSERT_TRUE(gps::takeOverSentence(*state, copy));
  EXPECT_EQ(textOf(copy.text), GLL);
  EXPECT_EQ(copy.hundredths, 47);
  EXPECT_EQ(copy.seconds, 33);
  EXPECT_EQ(state->handoffTime, (gps::HandoffTime{12, 15, 47, 33}));
}

TEST(SentenceHandOver, NeitherSideCopiesWhileTheOtherHoldsTheBuffer) {
  auto state = std::make_unique<ProgramState>();
  ASSERT_TRUE(gps::handOverBlock(*state, "$GPGLL,old", {1, 2, 3, 4}));
  SentenceCopy copy;
  copy.text.fill('\0');
  std::string("kept").copy(copy.text.data(), 4);
  copy.seconds = 9;

  ASSERT_TRUE(state->gpsEventSem.claim(0));
  bool handed = true;
  bool taken = true;
  std::thread other([&] {
    handed = gps::handOverBlock(*state, "$GPGLL,new", {5, 6, 7, 8});
    taken = gps::takeOverSentence(*state, copy);
  });
  other.join();
  state->gpsEventSem.release();

  EXPECT_FALSE(handed);  // the reader drops its block
  EXPECT_FALSE(taken);   // the position thread keeps its previous copy
  EXPECT_EQ(textOf(state->sentenceBuffer), "$GPGLL,old");
  EXPECT_EQ(textOf(copy.text), "kept");
  EXPECT_EQ(copy.seconds, 9);
}

// A pseudo-terminal: the reader's port is the terminal side, the test plays the receiver on the
// other side.
class SerialReaderThread : public ::testing::Test {
 protected:
  // Each test has a state of its own, not the program's, so nothing carries over between tests.
  void SetUp() override {
    state_ = std::make_unique<ProgramState>();
    state_->tourState = TourTracking;
    platform::clearMessageLog();
    char name[128] = {};
    ASSERT_EQ(openpty(&master_, &terminal_, name, nullptr, nullptr), 0);
    devicePath_ = name;
  }

  // The reader is stopped before the port it reads is closed, even after a failed assertion.
  void TearDown() override {
    stopWorkers(*state_);
    port_.close();
    if (master_ >= 0) ::close(master_);
    if (terminal_ >= 0) ::close(terminal_);
  }

  void startReader(int readTimeoutHundredths) {
    ASSERT_TRUE(port_.open(devicePath_));
    port_.configure(4800, readTimeoutHundredths, readTimeoutHundredths);
    state_->serialThread.start([this] { gps::serialReaderThread(*state_, port_); });
  }

  void send(const std::string& text) {
    ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<long>(text.size()));
  }

  // Until the reader has taken every byte sent, and then one read time-out more.
  void waitUntilConsumed(std::chrono::milliseconds readTimeout) {
    ASSERT_TRUE(platform::waitUntil(
        [this] {
          int pending = 0;
          return ::ioctl(terminal_, FIONREAD, &pending) == 0 && pending == 0;
        },
        5s));
    std::this_thread::sleep_for(readTimeout + 300ms);
  }

  std::string takeOver() {
    SentenceCopy copy;
    EXPECT_TRUE(gps::takeOverSentence(*state_, copy));
    return textOf(copy.text);
  }

  bool waitForHandOver() {
    return platform::waitUntil([this] { return !takeOver().empty(); }, 5s);
  }

  int master_ = -1;
  int terminal_ = -1;
  std::string devicePath_;
  std::unique_ptr<ProgramState> state_;
  platform::SerialPort port_;
};

TEST_F(SerialReaderThread, DropsBlocksWithoutAPositionSentenceAndHandsOverTheOthers) {
  startReader(10);
  send(RMC);
  waitUntilConsumed(100ms);
  EXPECT_EQ(takeOver(), "");
  EXPECT_EQ(state_->handoffTime, (gps::HandoffTime{0, 0, 0, 0}));

  send(GLL);
  ASSERT_TRUE(waitForHandOver());
  EXPECT_EQ(takeOver(), GLL);
  EXPECT_TRUE(platform::messageLog().empty());
}

TEST_F(SerialReaderThread, AnyReceiverJoinsASentenceSplitAcrossTwoReads) {
  state_->nmeaVersion = gps::NMEA_ANY_RECEIVER;
  startReader(10);
  const std::string gll = "$GNGLL,4916.4512,N,12311.1234,W,225444.00,A,A*6B\r\n";
  send("$GNVTG,,T,,M,0.1,N,0.2,K,A*3D\r\n" + gll.substr(0, 20));
  waitUntilConsumed(100ms);
  // The block handed over ends with the start of the GLL only.
  const std::string first = takeOver();
  ASSERT_GE(first.size(), 20u);
  EXPECT_EQ(first.substr(first.size() - 20), gll.substr(0, 20));
  send(gll.substr(20));
  waitUntilConsumed(100ms);
  // The next block starts with the carried piece: the sentence arrives whole, once.
  const std::string second = takeOver();
  EXPECT_EQ(second.find(gll), 0u) << second;
  EXPECT_EQ(second.find("$GNGLL", 1), std::string::npos) << second;
}

TEST_F(SerialReaderThread, ReadsInBlocksOf352Bytes) {
  startReader(10);
  // 400 bytes in one go: the first block of 352 holds no position sentence, the rest does.
  const std::string first(352, 'x');
  const std::string rest = std::string(48 - std::string(GLL).size(), 'y') + GLL;
  send(first + rest);
  ASSERT_TRUE(waitForHandOver());
  EXPECT_EQ(takeOver(), rest);
}

TEST_F(SerialReaderThread, KeepsTheLastBlockWhenTheReceiverFallsSilent) {
  startReader(10);
  send(GLL);
  ASSERT_TRUE(waitForHandOver());
  send(RMC);  // no position sentence: the buffer keeps the last one
  waitUntilConsumed(100ms);
  EXPECT_EQ(takeOver(), GLL);
}

TEST_F(SerialReaderThread, AVanishedDeviceIsReportedWithoutKeepingACoreBusy) {
  startReader(10);
  ::close(master_);
  master_ = -1;
  ASSERT_TRUE(platform::waitUntil([] { return !platform::messageLog().empty(); }, 5s));
  const auto first = platform::messageLog().front();
  EXPECT_EQ(firstLine(first.text), "Can't read communications port.");
  EXPECT_EQ(first.title, "DosRead");
  EXPECT_EQ(first.style, 0x4040u);

  const std::size_t before = platform::messageLog().size();
  std::this_thread::sleep_for(1s);
  const std::size_t during = platform::messageLog().size() - before;
  EXPECT_LE(during, 3u) << "the reader retries a dead port in a loop";
  EXPECT_TRUE(state_->serialThread.running());  // a failing port does not end the thread by itself

  const auto stopStart = std::chrono::steady_clock::now();
  state_->serialThread.stopAndJoin();
  EXPECT_LT(std::chrono::steady_clock::now() - stopStart, 1s);
}

// While the device stays away the user hears of it again and again, but never more than once a
// second: the times the boxes appear are at least a second apart (less the watch's own step).
TEST_F(SerialReaderThread, AVanishedDeviceIsToldAtMostOnceASecond) {
  startReader(10);
  ::close(master_);
  master_ = -1;
  std::vector<std::chrono::steady_clock::time_point> shown;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < 3500ms) {
    const std::size_t count = platform::messageLog().size();
    while (shown.size() < count) shown.push_back(std::chrono::steady_clock::now());
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_GE(shown.size(), 2u) << "told again while the device stays away";
  for (std::size_t i = 1; i < shown.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(shown[i] - shown[i - 1], 950ms);
  }
  for (const auto& message : platform::messageLog()) EXPECT_EQ(firstLine(message.text), "Can't read communications port.");
}

// A USB receiver is pulled out and plugged in again: its device name (a link, as udev makes
// under /dev/serial/by-id) names a new device, which the reader opens again and reads.
TEST_F(SerialReaderThread, AReceiverPluggedInAgainIsReadAgain) {
  const std::string dir = testsupport::makeTempDir("quendrel-replug-");
  const std::string link = dir + "/gps";
  ASSERT_EQ(::symlink(devicePath_.c_str(), link.c_str()), 0);
  devicePath_ = link;
  startReader(10);
  send(GLL);
  ASSERT_TRUE(waitForHandOver());

  ::close(master_);  // pulled out
  master_ = -1;
  ASSERT_TRUE(platform::waitUntil([] { return !platform::messageLog().empty(); }, 5s));
  EXPECT_EQ(firstLine(platform::messageLog().front().text), "Can't read communications port.");

  int master = -1;
  int terminal = -1;
  char name[128] = {};
  ASSERT_EQ(openpty(&master, &terminal, name, nullptr, nullptr), 0);
  const std::string newLink = dir + "/gps.new";
  ASSERT_EQ(::symlink(name, newLink.c_str()), 0);
  ASSERT_EQ(::rename(newLink.c_str(), link.c_str()), 0);  // plugged in again
  const std::string later = "$GPGLL,4000.0000,N,07700.0000,W,120001,A*00\r\n";
  ASSERT_EQ(::write(master, later.data(), later.size()), static_cast<long>(later.size()));
  // Sent before the reader made the line raw, the line ends may have been turned into "\n".
  EXPECT_TRUE(platform::waitUntil(
      [this] { return takeOver().find("$GPGLL,4000.0000,N,07700.0000,W") != std::string::npos; }, 10s));

  state_->serialThread.stopAndJoin();
  port_.close();
  ::close(master);
  ::close(terminal);
  std::filesystem::remove_all(dir);
}

TEST_F(SerialReaderThread, AStopEndsAPendingReadPromptly) {
  startReader(1000);  // ten seconds, as at GPS start
  std::this_thread::sleep_for(200ms);
  const auto stopStart = std::chrono::steady_clock::now();
  state_->serialThread.stopAndJoin();
  EXPECT_LT(std::chrono::steady_clock::now() - stopStart, 1s);
  EXPECT_TRUE(platform::messageLog().empty());
}

TEST_F(SerialReaderThread, EndsAfterTheReadThatFindsTheModeIdle) {
  startReader(10);
  state_->tourState = TourIdle;
  EXPECT_TRUE(platform::waitUntil([this] { return !state_->serialThread.running(); }, 5s));
}

// A receiver opened by its port name that goes away is told with the port, its device and what to
// do, after the first line that has always been there.
TEST(SerialReaderFailure, AReceiverThatGoesAwayIsToldWithItsPortAndDevice) {
  platform::clearMessageLog();
  int master = -1;
  int terminal = -1;
  char name[128] = {};
  ASSERT_EQ(openpty(&master, &terminal, name, nullptr, nullptr), 0);
  setenv("QUENDREL_PORTS", (std::string("COM3=") + name).c_str(), 1);
  std::unique_ptr<platform::GpsSource> port = platform::openGpsSource("COM3");
  unsetenv("QUENDREL_PORTS");
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->portName(), "COM3");
  EXPECT_EQ(port->device(), name);
  port->configure(4800, 10, 10);
  ProgramState state;
  state.tourState = TourTracking;
  state.serialThread.start([&state, &port] { gps::serialReaderThread(state, *port); });
  ::close(master);  // pulled out
  ASSERT_TRUE(platform::waitUntil([] { return !platform::messageLog().empty(); }, 5s));
  state.serialThread.stopAndJoin();
  const auto message = platform::messageLog().front();
  EXPECT_EQ(message.title, "DosRead");
  EXPECT_EQ(message.text, "Can't read communications port.\nPort COM3 (the device " + std::string(name) +
                              ") stopped answering (pulled out, switched off, its daemon or writer gone); it is read "
                              "again as soon as it is back.\nAnother port is chosen in Setup / Comm after Mode / "
                              "Reset (the profile's COMM_PORT). A port name is mapped to its device by "
                              "QUENDREL_PORTS or the profile's [Ports] section (README, \"Ports\").");
  port.reset();
  ::close(terminal);
}

}  // namespace
