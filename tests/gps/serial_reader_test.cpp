#include "gps/serial_reader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gps/gps_link.h"
#include "gps/nmea_parser.h"
#include "gps/tour_progress.h"
#include "platform/gps_source.h"
#include "platform/message_box.h"
#include "tests/support/process.h"
#include "platform/serial.h"
#include "platform/threads.h"

namespace {

using namespace std::chrono_literals;
using gps::SentenceCopy;
using gps::SentenceText;

constexpr const char* GLL = "$GPGLL,3956.2632,N,07706.2592,W,153010,A*38\r\n";
constexpr const char* RMC = "$GPRMC,153010,A,3956.2632,N,07706.2592,W,012.4,084.4,120597,,*08\r\n";

std::string textOf(const SentenceText& text) { return std::string(text.data()); }
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// "$" + body + "*hh" and a line end.
std::string withChecksum(const std::string& body) {
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

// What the position thread makes of a block the reader handed over: the parser's view of the
// reader's copy, all 352 characters of it.
bool parserSeesAPositionSentence(std::string_view block, int version) {
  SentenceText copy{};
  gps::copySentenceText(block, copy, version);
  return gps::parseNmea(std::string_view(copy.data(), gps::SERIAL_BLOCK_SIZE), version, 0.0)
      .positionSentence;
}

// The parts the reader works on, of the test's own; the reader is stopped before the tour it
// looks at goes.
struct ReaderParts {
  ReaderParts() { tour.tourState = TourTracking; }
  ~ReaderParts() { link.serialThread.stopAndJoin(); }
  gps::GpsLink link;
  gps::TourProgress tour;
};

constexpr int FORMATS[] = {gps::NMEA_VERSION_1_5, gps::NMEA_VERSION_2_0, gps::NMEA_ANY_RECEIVER};

// The reader hands a block over exactly when the parser sees a position sentence in it, for
// every format: one table of what each format takes decides both.
TEST(SerialReaderText, HandOverAndParserAgreeOnWhatAPositionSentenceIs) {
  struct Case {
    const char* name;
    std::string block;
    std::array<bool, 3> taken;  // formats 1.5, 2.0, any receiver
  };
  const std::string gll = withChecksum("GNGLL,4916.45,N,12311.12,W,225444,A");
  std::string wrongChecksum = gll;
  wrongChecksum[wrongChecksum.find('*') + 1] ^= 1;
  std::string wrongGpChecksum = GLL;
  wrongGpChecksum[wrongGpChecksum.find('*') + 1] ^= 1;
  const std::string gga = "GGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
  const std::string rmc = "RMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";
  const Case cases[] = {
      {"a GP GLL", GLL, {true, true, true}},
      {"a GLL of a receiver indoors", "$GPGLL,,,,,,V,N*64\r\n", {true, true, true}},
      {"a GGA without a fix", "$GPGGA,,,,,,0,,,,M,,M,,*66\r\n", {false, false, true}},
      {"an RMC after a GLL", std::string(RMC) + GLL, {true, true, true}},
      {"a GP RMC", RMC, {false, false, true}},
      {"a GP GGA", withChecksum("GP" + gga), {false, false, true}},
      {"a VTG", "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48\r\n", {false, false, false}},
      {"GN GLL", gll, {false, false, true}},
      {"GN RMC", withChecksum("GN" + rmc), {false, false, true}},
      {"GL GGA", withChecksum("GL" + gga), {false, false, true}},
      {"GA RMC", withChecksum("GA" + rmc), {false, false, true}},
      {"BD GLL", withChecksum("BDGLL,4916.45,N,12311.12,W,225444,A"), {false, false, true}},
      {"BD GGA", withChecksum("BD" + gga), {false, false, true}},
      {"GN VTG and GSA", "$GNVTG,,T,,M,0.1,N,0.2,K*00\r\n$GNGSA,", {false, false, false}},
      // A maker's own sentences: Garmin's "$PGRMC" holds "RMC" where a talker's type stands.
      {"Garmin's PGRMC", "$PGRMC,A,218.8,100,,,,1.5,,A,3,1,2,4,30\r\n", {false, false, false}},
      {"Garmin's PGRMC with a checksum", withChecksum("PGRMC,A,218.8,100,,,,1.5,,A,3,1,2,4,30"),
       {false, false, false}},
      {"Garmin's PGRME", withChecksum("PGRME,15.0,M,45.0,M,25.0,M"), {false, false, false}},
      {"a maker's PXGLL", withChecksum("PXGLL,4916.45,N,12311.12,W,225444,A"), {false, false, false}},
      {"a talker of digits", withChecksum("12GLL,4916.45,N,12311.12,W,225444,A"), {false, false, false}},
      // Names in small letters, partial or cut.
      {"gpgll in small letters", withChecksum("gpgll,3956.26,N,07706.26,W,1,A"), {false, false, false}},
      {"gngll in small letters", withChecksum("gngll,3956.26,N,07706.26,W,1,A"), {false, false, false}},
      {"a type in small letters", withChecksum("GPgll,3956.26,N,07706.26,W,1,A"), {false, false, false}},
      {"GPGL", withChecksum("GPGL,3956.26,N,07706.26,W,1,A"), {false, false, false}},
      {"no talker", withChecksum("GLL,3956.26,N,07706.26,W,1,A"), {false, false, false}},
      {"a longer type", withChecksum("GPGLLX,3956.26,N,07706.26,W,1,A"), {true, true, false}},
      {"an ID cut by the end", "$GPGL", {false, false, false}},
      {"a whole ID at the end", "$GPGLL", {true, true, false}},
      {"a whole ID and comma at the end", "$GNGLL,", {false, false, false}},
      {"a GP ID and comma at the end", "$GPGLL,", {true, true, false}},
      {"a sentence cut short", gll.substr(0, 20), {false, false, false}},
      {"a GP sentence cut short", std::string(GLL, 20), {true, true, false}},
      {"an RMC cut before its line end", "$BDRMC,", {false, false, false}},
      {"$", "$", {false, false, false}},
      {"nothing", "", {false, false, false}},
      {"a GP ID at the very end of a full block", std::string(346, 'x') + "$GPGLL", {true, true, false}},
      {"a GN sentence ending the full block",
       std::string(gps::SERIAL_BLOCK_SIZE - gll.size(), 'x') + gll, {false, false, true}},
      // Checksums count only where the sentences are read by their commas.
      {"a wrong checksum", wrongChecksum, {false, false, false}},
      {"a GP GLL with a wrong checksum", wrongGpChecksum, {true, true, false}},
      {"a sentence without a checksum", "$GNGLL,4916.45,N,12311.12,W,225444,A\r\n", {false, false, true}},
      // Zeros and binary bytes end the text for the fixed offsets, nothing for any receiver.
      {"a GLL behind a zero", std::string("$GPVTG") + '\0' + GLL, {false, false, true}},
      {"a GN GLL behind a zero", std::string("$GPVTG") + '\0' + gll, {false, false, true}},
      {"a GLL cut short behind a zero", std::string("$GPVTG\0$GNGLL,1", 15), {false, false, false}},
      {"a binary packet cutting into the GLL",
       gll.substr(0, 20) + std::string("\xb5\x62\x01", 3) + gll.substr(20), {false, false, false}},
  };
  for (const auto& c : cases) {
    for (std::size_t f = 0; f < std::size(FORMATS); ++f) {
      SCOPED_TRACE(std::string(c.name) + ", format " + std::to_string(FORMATS[f]));
      EXPECT_EQ(gps::containsPositionSentence(c.block, FORMATS[f]), c.taken[f]);
      EXPECT_EQ(parserSeesAPositionSentence(c.block, FORMATS[f]), c.taken[f]);
    }
  }
  // A value that names no format takes nothing.
  EXPECT_FALSE(gps::containsPositionSentence(GLL, 0));
  EXPECT_FALSE(parserSeesAPositionSentence(GLL, 4));
}

// Beyond the 352 characters a block holds nothing is looked for, by either side.
TEST(SerialReaderText, NothingBeyondTheBlockCounts) {
  const std::string past = std::string(gps::SERIAL_BLOCK_SIZE, 'x') + GLL;
  for (int format : FORMATS) {
    SCOPED_TRACE(format);
    EXPECT_FALSE(gps::containsPositionSentence(past, format));
    EXPECT_FALSE(parserSeesAPositionSentence(past, format));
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
  ReaderParts parts;
  ASSERT_TRUE(gps::handOverBlock(parts.link, parts.tour, GLL, {12, 15, 47, 33}));
  SentenceCopy copy;
  ASSERT_TRUE(gps::takeOverSentence(parts.link, copy));
  EXPECT_EQ(textOf(copy.text), GLL);
  EXPECT_EQ(copy.hundredths, 47);
  EXPECT_EQ(copy.seconds, 33);
  EXPECT_TRUE(copy.newBlock);
  EXPECT_EQ(parts.link.handoffTime, (gps::HandoffTime{12, 15, 47, 33}));
  // Taken once: the next take-over has the same text, no longer new.
  ASSERT_TRUE(gps::takeOverSentence(parts.link, copy));
  EXPECT_EQ(textOf(copy.text), GLL);
  EXPECT_FALSE(copy.newBlock);
}

TEST(SentenceHandOver, NeitherSideCopiesWhileTheOtherHoldsTheBuffer) {
  ReaderParts parts;
  gps::GpsLink& link = parts.link;
  ASSERT_TRUE(gps::handOverBlock(link, parts.tour, "$GPGLL,old", {1, 2, 3, 4}));
  SentenceCopy copy;
  copy.text.fill('\0');
  std::string("kept").copy(copy.text.data(), 4);
  copy.seconds = 9;

  ASSERT_TRUE(link.gpsEventSem.claim(0));
  bool handed = true;
  bool taken = true;
  std::thread other([&] {
    handed = gps::handOverBlock(link, parts.tour, "$GPGLL,new", {5, 6, 7, 8});
    taken = gps::takeOverSentence(link, copy);
  });
  other.join();
  link.gpsEventSem.release();

  EXPECT_FALSE(handed);  // the reader drops its block
  EXPECT_FALSE(taken);   // the position thread keeps its previous copy
  EXPECT_EQ(textOf(link.sentenceBuffer), "$GPGLL,old");
  EXPECT_EQ(textOf(copy.text), "kept");
  EXPECT_EQ(copy.seconds, 9);
}

// A receiver whose bytes arrive in reads cut where the test says. At each read it notes the
// block the reader made of the read before (the piece it carried, which stands just before the
// buffer it reads into, and the bytes of that read) and whether that block was handed over.
class ScriptedSource : public platform::GpsSource {
 public:
  struct Block {
    std::string text;
    bool handedOver = false;
    std::string handedText;  // what the position thread took over
  };

  ScriptedSource(gps::GpsLink& link, std::vector<std::string> reads) : link_(link), reads_(std::move(reads)) {}

  bool configure(unsigned, int, int) override { return true; }
  long write(const char*, std::size_t n) override { return static_cast<long>(n); }
  long read(char* buffer, std::size_t n) override {
    const std::size_t carried = gps::SERIAL_BLOCK_SIZE - n;
    if (next_ > 0 && next_ <= reads_.size()) {
      SentenceCopy copy;
      EXPECT_TRUE(gps::takeOverSentence(link_, copy));
      blocks_.push_back({previousCarried_ + reads_[next_ - 1], copy.newBlock,
                         std::string(copy.text.data(), gps::SERIAL_BLOCK_SIZE)});
    }
    if (next_ == reads_.size()) {
      ++next_;
      done_.set_value();
    }
    if (next_ > reads_.size()) {
      platform::sleepFor(1);
      return 0;
    }
    previousCarried_.assign(buffer - carried, carried);
    const std::string& piece = reads_[next_++];
    EXPECT_LE(piece.size(), n);
    std::copy(piece.begin(), piece.end(), buffer);
    return static_cast<long>(piece.size());
  }

  // Set once every read has been made and its block looked at.
  std::future<void> done() { return done_.get_future(); }
  const std::vector<Block>& blocks() const { return blocks_; }

 private:
  gps::GpsLink& link_;
  std::vector<std::string> reads_;
  std::size_t next_ = 0;
  std::string previousCarried_;
  std::vector<Block> blocks_;
  std::promise<void> done_;
};

// The blocks the reader makes of reads cut as given, run on the reader's own thread.
std::vector<ScriptedSource::Block> readerBlocks(int format, std::vector<std::string> reads) {
  ReaderParts parts;
  parts.link.nmeaVersion = format;
  ScriptedSource source(parts.link, std::move(reads));
  std::future<void> done = source.done();
  parts.link.serialThread.start([&] { gps::serialReaderThread(parts.link, parts.tour, source); });
  EXPECT_EQ(done.wait_for(5s), std::future_status::ready);
  parts.link.serialThread.stopAndJoin();
  return source.blocks();
}

// The stream cut into two reads at every place: each block the reader makes is handed over
// exactly when the parser sees a position sentence in it, and for any receiver the GLL split
// across the two reads arrives whole, once, and gives its fix.
TEST(SerialReaderSplit, ASentenceSplitAcrossReadsIsHandedOverOnceWhole) {
  const std::string gll = withChecksum("GNGLL,4916.4512,N,12311.1234,W,225444.00,A,A");
  const std::string stream = withChecksum("GNVTG,,T,,M,0.1,N,0.2,K,A") + std::string("\xb5\x62\x01\0\x24", 5) +
                             "\r\n" + withChecksum("PGRMC,A,218.8,100,,,,1.5,,A,3,1,2,4,30") + gll +
                             withChecksum("GPGSV,1,1,01,12,45,120,40") + GLL + "$GNGSA,A,3";
  const std::size_t gllStart = stream.find(gll);
  const std::size_t gllEnd = gllStart + gll.size();
  for (int format : FORMATS) {
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
      SCOPED_TRACE("format " + std::to_string(format) + ", cut at " + std::to_string(cut));
      const auto blocks = readerBlocks(format, {stream.substr(0, cut), stream.substr(cut)});
      ASSERT_EQ(blocks.size(), 2u);
      for (const auto& block : blocks) {
        SCOPED_TRACE(block.text);
        EXPECT_EQ(block.handedOver, parserSeesAPositionSentence(block.text, format));
        EXPECT_EQ(block.handedOver, gps::containsPositionSentence(block.text, format));
        if (block.handedOver) {
          SentenceText copy{};
          gps::copySentenceText(block.text, copy, format);
          EXPECT_EQ(block.handedText, std::string(copy.data(), gps::SERIAL_BLOCK_SIZE));
        }
      }
      if (format != gps::NMEA_ANY_RECEIVER) continue;
      // The GN GLL is read from the one block in which it stands whole (to its "\r"): the first
      // when the cut comes after that, else the second, which starts with the piece carried over.
      const std::string wholeGll = gll.substr(0, gll.size() - 1);
      int whole = 0;
      for (const auto& block : blocks) {
        if (block.text.find(wholeGll) == std::string::npos) continue;
        ++whole;
        EXPECT_TRUE(block.handedOver);
        EXPECT_TRUE(gps::parseNmea(block.handedText, format, 0.0).sentenceFound);
      }
      EXPECT_EQ(whole, 1);
      if (cut > gllStart && cut < gllEnd - 1) {
        EXPECT_EQ(blocks[1].text.find(gll), 0u);
      }
    }
  }
}

// The port as the reader sees it, counting what the reader has done with it: when it begins a
// read, every byte the reads before it gave has been through the hand-over test (and handed over
// or dropped).
class CountingSource : public platform::GpsSource {
 public:
  explicit CountingSource(platform::GpsSource& port) : port_(port) {}
  bool configure(unsigned baudRate, int readTimeout, int writeTimeout) override {
    return port_.configure(baudRate, readTimeout, writeTimeout);
  }
  long read(char* buffer, std::size_t n) override {
    bytesHandled = bytesRead_;
    ++readsBegun;
    const long count = port_.read(buffer, n);
    if (count > 0) bytesRead_ += count;
    return count;
  }
  long write(const char* buffer, std::size_t n) override { return port_.write(buffer, n); }
  std::atomic<int> readsBegun{0};
  std::atomic<long> bytesHandled{0};

 private:
  platform::GpsSource& port_;
  long bytesRead_ = 0;  // the reader's own
};

// A pseudo-terminal: the reader's port is the terminal side, the test plays the receiver on the
// other side.
class SerialReaderThread : public ::testing::Test {
 protected:
  // Each test has parts of its own, not the program's, so nothing carries over between tests.
  void SetUp() override {
    parts_ = std::make_unique<ReaderParts>();
    platform::clearMessageLog();
    char name[128] = {};
    ASSERT_EQ(openpty(&master_, &terminal_, name, nullptr, nullptr), 0);
    devicePath_ = name;
  }

  // The reader is stopped before the port it reads is closed, even after a failed assertion.
  void TearDown() override {
    parts_->link.serialThread.stopAndJoin();
    port_.close();
    if (master_ >= 0) ::close(master_);
    if (terminal_ >= 0) ::close(terminal_);
  }

  void startReader(int readTimeoutHundredths) {
    ASSERT_TRUE(port_.open(devicePath_));
    port_.configure(4800, readTimeoutHundredths, readTimeoutHundredths);
    parts_->link.serialThread.start([this] { gps::serialReaderThread(parts_->link, parts_->tour, counting_); });
  }

  void send(const std::string& text) {
    ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<long>(text.size()));
    sent_ += static_cast<long>(text.size());
  }

  // Until the reader has read every byte sent and handled the blocks they made.
  void waitUntilHandled() {
    ASSERT_TRUE(platform::waitUntil([this] { return counting_.bytesHandled >= sent_; }, 5s));
  }

  std::string takeOver() {
    SentenceCopy copy;
    EXPECT_TRUE(gps::takeOverSentence(parts_->link, copy));
    return textOf(copy.text);
  }

  bool waitForHandOver() {
    return platform::waitUntil([this] { return !takeOver().empty(); }, 5s);
  }

  int master_ = -1;
  int terminal_ = -1;
  std::string devicePath_;
  std::unique_ptr<ReaderParts> parts_;
  platform::SerialPort port_;
  CountingSource counting_{port_};
  long sent_ = 0;
};

TEST_F(SerialReaderThread, DropsBlocksWithoutAPositionSentenceAndHandsOverTheOthers) {
  startReader(10);
  send(RMC);
  waitUntilHandled();
  EXPECT_EQ(takeOver(), "");
  EXPECT_EQ(parts_->link.handoffTime, (gps::HandoffTime{0, 0, 0, 0}));

  send(GLL);
  ASSERT_TRUE(waitForHandOver());
  EXPECT_EQ(takeOver(), GLL);
  EXPECT_TRUE(platform::messageLog().empty());
}

TEST_F(SerialReaderThread, AnyReceiverJoinsASentenceSplitAcrossTwoReads) {
  parts_->link.nmeaVersion = gps::NMEA_ANY_RECEIVER;
  startReader(10);
  const std::string gll = "$GNGLL,4916.4512,N,12311.1234,W,225444.00,A,A*68\r\n";
  send("$GNVTG,,T,,M,0.1,N,0.2,K,A*3D\r\n" + gll.substr(0, 20));
  waitUntilHandled();
  // The start of the GLL alone is no position sentence: the block is not handed over.
  EXPECT_EQ(takeOver(), "");
  send(gll.substr(20));
  waitUntilHandled();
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
  waitUntilHandled();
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
  EXPECT_TRUE(parts_->link.serialThread.running());  // a failing port does not end the thread by itself

  const auto stopStart = std::chrono::steady_clock::now();
  parts_->link.serialThread.stopAndJoin();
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

  parts_->link.serialThread.stopAndJoin();
  port_.close();
  ::close(master);
  ::close(terminal);
  std::filesystem::remove_all(dir);
}

TEST_F(SerialReaderThread, AStopEndsAPendingReadPromptly) {
  startReader(1000);  // ten seconds, as at GPS start
  ASSERT_TRUE(platform::waitUntil([this] { return counting_.readsBegun > 0; }, 5s));
  const auto stopStart = std::chrono::steady_clock::now();
  parts_->link.serialThread.stopAndJoin();
  EXPECT_LT(std::chrono::steady_clock::now() - stopStart, 1s);
  EXPECT_TRUE(platform::messageLog().empty());
}

TEST_F(SerialReaderThread, EndsAfterTheReadThatFindsTheModeIdle) {
  startReader(10);
  parts_->tour.tourState = TourIdle;
  EXPECT_TRUE(platform::waitUntil([this] { return !parts_->link.serialThread.running(); }, 5s));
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
  ReaderParts parts;
  parts.link.serialThread.start([&parts, &port] { gps::serialReaderThread(parts.link, parts.tour, *port); });
  ::close(master);  // pulled out
  ASSERT_TRUE(platform::waitUntil([] { return !platform::messageLog().empty(); }, 5s));
  parts.link.serialThread.stopAndJoin();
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
