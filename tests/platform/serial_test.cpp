#include "platform/serial.h"

#include "platform/gpsd_source.h"
#include "platform/replay_source.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/threads.h"
#include "tests/support/temp_profile.h"

using platform::SerialPort;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// Far below the 10-second time-out the program uses, far above the 100 ms the layer promises:
// a read that ends sooner was ended by what the test did, not by its time-out.
constexpr long long PROMPT_MS = 3000;
constexpr int PROGRAM_TIMEOUT = 1000;  // hundredths, as the program sets it

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

const std::string kNmea =
    "$GPRMC,123519,A,3956.260,N,07706.260,W,022.4,084.4,230394,003.1,W*6A\r\n"
    "$GPGLL,3956.26,N,07706.26,W,123519,A*3D\r\n";

// A pseudo-terminal: the port opens the slave by its name, the test plays the receiver on the
// master side.
class SerialPty : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256] = {};
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    device_ = name;
  }
  void TearDown() override {
    closeMaster();
    if (slave_ >= 0) ::close(slave_);
  }
  void closeMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  void send(const std::string& text) {
    ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void openConfigured(SerialPort& port, int readTimeout) {
    ASSERT_TRUE(port.open(device_));
    ASSERT_TRUE(port.configure(4800, readTimeout, PROGRAM_TIMEOUT));
  }

  int master_ = -1;
  int slave_ = -1;
  std::string device_;
};

TEST_F(SerialPty, ConfigureSetsRawEightNoneOneAtTheSpeed) {
  SerialPort port;
  ASSERT_TRUE(port.open(device_));
  ASSERT_TRUE(port.configure(19200, PROGRAM_TIMEOUT, PROGRAM_TIMEOUT));
  termios tio{};
  ASSERT_EQ(tcgetattr(slave_, &tio), 0);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
  EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B19200));

  // Speeds outside the table are refused and the line keeps its speed.
  for (unsigned refused : {0u, 300u, 4801u, 31250u}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(port.configure(refused, PROGRAM_TIMEOUT, PROGRAM_TIMEOUT));
    ASSERT_EQ(tcgetattr(slave_, &tio), 0);
    EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B19200));
  }
  const struct {
    unsigned rate;
    speed_t constant;
  } speeds[] = {{1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600}, {38400, B38400}, {115200, B115200}};
  for (const auto& s : speeds) {
    SCOPED_TRACE(s.rate);
    EXPECT_TRUE(port.configure(s.rate, PROGRAM_TIMEOUT, PROGRAM_TIMEOUT));
    ASSERT_EQ(tcgetattr(slave_, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), s.constant);
  }
}

TEST_F(SerialPty, BytesArriveUnchanged) {
  SerialPort port;
  openConfigured(port, PROGRAM_TIMEOUT);
  send(kNmea);
  // As many bytes as asked for end the read at once, long before the time-out.
  char buffer[353] = {};
  const auto start = Clock::now();
  ASSERT_EQ(port.read(buffer, 10), 10);
  EXPECT_EQ(std::string(buffer, 10), kNmea.substr(0, 10));
  const long rest = static_cast<long>(kNmea.size()) - 10;
  EXPECT_EQ(port.read(buffer, rest), rest);
  EXPECT_EQ(std::string(buffer, rest), kNmea.substr(10)) << "carriage returns must arrive as sent";
  EXPECT_LT(msSince(start), PROMPT_MS);

  EXPECT_EQ(port.write("$PXXX\r\n", 7), 7);
  char echo[8] = {};
  EXPECT_EQ(::read(master_, echo, 7), 7);
  EXPECT_EQ(std::string(echo), "$PXXX\r\n");
}

TEST_F(SerialPty, ReadReturnsWhatCameWhenTheLineFallsSilent) {
  SerialPort port;
  openConfigured(port, 50);  // 500 ms
  char buffer[353] = {};

  auto start = Clock::now();
  EXPECT_EQ(port.read(buffer, 352), 0);
  EXPECT_GE(msSince(start), 500);

  // Bytes 100 ms apart keep the read going: the time-out counts from the last byte.
  std::thread receiver([this] {
    for (char c : std::string("$GPGLL")) {
      ASSERT_EQ(::write(master_, &c, 1), 1);
      std::this_thread::sleep_for(milliseconds(100));
    }
  });
  start = Clock::now();
  const long got = port.read(buffer, 352);
  const long long took = msSince(start);
  receiver.join();
  ASSERT_EQ(got, 6);
  EXPECT_EQ(std::string(buffer, 6), "$GPGLL");
  EXPECT_GE(took, 500 + 500);
}

TEST_F(SerialPty, ClosedOtherSideIsAPromptErrorEveryTime) {
  SerialPort port;
  openConfigured(port, PROGRAM_TIMEOUT);
  ::close(slave_);  // the port holds the only slave descriptor now
  slave_ = -1;
  closeMaster();
  char buffer[353];
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    const auto start = Clock::now();
    EXPECT_EQ(port.read(buffer, 352), -1);
    EXPECT_LT(msSince(start), PROMPT_MS);
  }
  port.close();
  EXPECT_EQ(port.read(buffer, 1), -1);
}

// Input thrown away between the wake-up and the read (a flushed overrun): a raw terminal then
// reads nothing, without the hang-up that a device gone away shows. The port reads on; only a
// hang-up is a failed read.
TEST_F(SerialPty, InputFlushedBeforeTheReadIsNoFailure) {
  SerialPort port;
  openConfigured(port, 20);  // 200 ms
  std::atomic<bool> done{false};
  // A receiver's burst faster than the line: what the terminal cannot hold is thrown away.
  std::thread receiver([this, &done] {
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    const std::string burst(1 << 16, 'x');
    while (!done) {
      if (::write(master_, burst.data(), burst.size()) >= 0) continue;
      if (errno != EAGAIN) break;
      tcflush(slave_, TCIFLUSH);
      std::this_thread::sleep_for(milliseconds(1));
    }
  });
  char buffer[353];
  int failures = 0;
  const auto start = Clock::now();
  while (msSince(start) < 3000) {
    failures += port.read(buffer, 352) < 0;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  done = true;
  receiver.join();
  EXPECT_EQ(failures, 0);
}

TEST_F(SerialPty, StopRequestEndsABlockedRead) {
  SerialPort port;
  openConfigured(port, PROGRAM_TIMEOUT);
  platform::Worker reader;
  std::atomic<long> result{-2};
  std::atomic<bool> reading{false};
  reader.start([&] {
    char buffer[353];
    reading = true;
    result = port.read(buffer, 352);
  });
  while (!reading) std::this_thread::sleep_for(milliseconds(1));
  std::this_thread::sleep_for(milliseconds(100));
  const auto start = Clock::now();
  reader.stopAndJoin();
  EXPECT_LT(msSince(start), PROMPT_MS);
  EXPECT_EQ(result.load(), 0);
}

TEST(Serial, PortNamesMapToDevices) {
  test_support::TempProfile profile("[Ports]\nCOM2=/dev/ttyACM0\nCOM3=/dev/profile3\nCOM7=/dev/ttyUSB7\n");
  const char* old = std::getenv("QUENDREL_PORTS");
  const std::string saved = old ? old : "";
  setenv("QUENDREL_PORTS", "COM3=/dev/pts/4; com1 = /dev/ttyUSB0 ;junk", 1);
  const struct {
    const char* name;
    const char* device;
  } cases[] = {
      {"COM3", "/dev/pts/4"},    // the variable before the profile
      {"COM1", "/dev/ttyUSB0"},  // names in any case
      {"com2", "/dev/ttyACM0"},  // the profile
      {"COM7", "/dev/ttyUSB7"},
      {"COM4", "/dev/ttyS3"},    // the default
      {"COM5", ""},
      {"", ""},
      {"/dev/ttyAMA0", "/dev/ttyAMA0"},
      {"file:/tmp/journey.log", "file:/tmp/journey.log"},  // a replay is used whole
      {" FILE:log.txt ", "FILE:log.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::serialDevicePath(c.name), c.device);
  }
  unsetenv("QUENDREL_PORTS");
  EXPECT_EQ(platform::serialDevicePath("COM3"), "/dev/profile3");
  if (old) setenv("QUENDREL_PORTS", saved.c_str(), 1);
}

TEST(Serial, OpenFailsForWhatIsNoPort) {
  test_support::TempProfile profile;
  SerialPort port;
  EXPECT_FALSE(port.open("COM9"));
  EXPECT_FALSE(port.open("/dev/no-such-port"));
  EXPECT_FALSE(port.isOpen());
  char c;
  EXPECT_EQ(port.read(&c, 1), -1);
  EXPECT_FALSE(port.configure(4800, 1000, 1000));
  ASSERT_TRUE(port.open("/dev/null"));
  EXPECT_FALSE(port.configure(4800, 1000, 1000)) << "no terminal, no line settings";
}

}  // namespace

// Each kind of source is chosen by its name alone, also through the port map; a serial line
// never opens what names a daemon or a replay.
TEST(GpsSources, TheNameChoosesTheSource) {
  test_support::TempProfile profile;
  const std::string log = testing::TempDir() + "quendrel-replay-choice.log";
  { std::FILE* f = std::fopen(log.c_str(), "w"); ASSERT_NE(f, nullptr); std::fputs(kNmea.c_str(), f); std::fclose(f); }
  const char* old = std::getenv("QUENDREL_PORTS");
  const std::string saved = old ? old : "";
  setenv("QUENDREL_PORTS", ("COM3=file:" + log + ";COM4=/dev/null").c_str(), 1);
  enum Kind { None, Serial, Replay };
  const struct {
    std::string name;
    Kind kind;
  } cases[] = {
      {"/dev/null", Serial},
      {"COM4", Serial},
      {"file:" + log, Replay},
      {"COM3", Replay},
      {"file:/no/such/journey.log", None},
      {"file:", None},
      {"file:/tmp", None},  // a folder is no log
      {"/dev/no-such-port", None},
      {"COM9", None},
      {"gpsd:no-such-host.invalid", None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<platform::GpsSource> source = platform::openGpsSource(c.name);
    EXPECT_EQ(source == nullptr, c.kind == None);
    EXPECT_EQ(dynamic_cast<platform::SerialPort*>(source.get()) != nullptr, c.kind == Serial);
    EXPECT_EQ(dynamic_cast<platform::ReplaySource*>(source.get()) != nullptr, c.kind == Replay);
  }
  SerialPort port;
  EXPECT_FALSE(port.open("COM3")) << "a serial line does not open a replay";
  EXPECT_FALSE(port.open("gpsd:127.0.0.1:1"));
  if (old) setenv("QUENDREL_PORTS", saved.c_str(), 1); else unsetenv("QUENDREL_PORTS");
  std::remove(log.c_str());
}

// A recorded log plays at the speed of its line: every byte in order, no faster than the speed
// allows, and then the silence of a receiver that stopped talking (a read that times out, not a
// failure).
TEST(GpsSources, ALogPlaysAtTheLineSpeedAndThenFallsSilent) {
  const std::string log = testing::TempDir() + "quendrel-replay-pace.log";
  std::string text;
  while (text.size() < 1920) text += kNmea;
  { std::FILE* f = std::fopen(log.c_str(), "w"); ASSERT_NE(f, nullptr); std::fwrite(text.data(), 1, text.size(), f); std::fclose(f); }
  platform::ReplaySource source;
  ASSERT_TRUE(source.open("file:" + log));
  ASSERT_TRUE(source.configure(9600, 30, PROGRAM_TIMEOUT));  // 960 bytes a second
  const auto start = Clock::now();
  std::string got;
  while (got.size() < text.size()) {
    char block[352];
    const long n = source.read(block, sizeof block);
    ASSERT_GT(n, 0) << "after " << got.size() << " bytes";
    got.append(block, static_cast<std::size_t>(n));
  }
  // The bytes take their time on the line: at 960 a second, 1920 bytes need two seconds.
  EXPECT_GE(msSince(start), 1900);
  EXPECT_EQ(got, text);
  char c;
  const auto silent = Clock::now();
  EXPECT_EQ(source.read(&c, 1), 0) << "the end of the log is a silent receiver";
  EXPECT_GE(msSince(silent), 250);
  EXPECT_EQ(source.write("x", 1), 1) << "what is sent to a recording is dropped";
  std::remove(log.c_str());
}

// A pipe is read as its writer sends; a writer that goes is a failed read, and a new writer is
// read again from the next read on.
TEST(GpsSources, APipeIsReadAsItsWriterSends) {
  const std::string fifo = testing::TempDir() + "quendrel-replay-pipe";
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  platform::ReplaySource source;
  ASSERT_TRUE(source.open("file:" + fifo));
  ASSERT_TRUE(source.configure(4800, 30, PROGRAM_TIMEOUT));
  // A writer that opens the pipe (waiting for its reader) and sends line; its descriptor.
  const auto sendThrough = [&](const std::string& line) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_GE(writer, 0);
    EXPECT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    return writer;
  };
  const int writer = sendThrough(kNmea);
  ASSERT_GE(writer, 0);
  std::string got(kNmea.size(), '\0');
  EXPECT_EQ(source.read(got.data(), got.size()), static_cast<long>(kNmea.size()));
  EXPECT_EQ(got, kNmea);
  ::close(writer);
  char c;
  EXPECT_EQ(source.read(&c, 1), -1) << "the writer has gone";
  std::thread again([&] {
    const int w = sendThrough(kNmea);
    std::this_thread::sleep_for(milliseconds(200));
    if (w >= 0) ::close(w);
  });
  std::string more;
  for (int tries = 0; tries < 50 && more.size() < kNmea.size(); ++tries) {
    char block[200];
    const long n = source.read(block, sizeof block);
    if (n > 0) more.append(block, static_cast<std::size_t>(n));
    else std::this_thread::sleep_for(milliseconds(20));
  }
  again.join();
  EXPECT_EQ(more, kNmea);
  std::remove(fifo.c_str());
}

// A gpsd daemon played by the test on a loopback port: the program's side connects into the
// listening socket's backlog, so the test can accept and answer afterwards on one thread.
class GpsdPort : public ::testing::Test {
 protected:
  void SetUp() override {
    listen(0);
    ASSERT_GE(listener_, 0);
  }
  void TearDown() override {
    closeClient();
    if (listener_ >= 0) ::close(listener_);
  }
  void listen(int port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 4) != 0) {
      ::close(listener_);
      listener_ = -1;
      return;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  std::string name() const { return "gpsd:127.0.0.1:" + std::to_string(port_); }
  // Accepts the connection and returns the first line the port sent.
  std::string acceptAndReadCommand() {
    closeClient();
    client_ = ::accept(listener_, nullptr, nullptr);
    if (client_ < 0) return {};
    std::string line;
    char c;
    while (::recv(client_, &c, 1, 0) == 1) {
      line += c;
      if (c == '\n') break;
    }
    return line;
  }
  void send(const std::string& text) {
    ASSERT_EQ(::send(client_, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  }
  void closeClient() {
    if (client_ >= 0) ::close(client_);
    client_ = -1;
  }
  // Reads until count bytes have come or the line falls silent.
  static std::string readText(platform::GpsSource& port, std::size_t count = 1000) {
    std::string text(count, '\0');
    const long n = port.read(text.data(), count);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return n < 0 ? "<failed>" : text;
  }

  int listener_ = -1;
  int client_ = -1;
  int port_ = 0;
};

TEST(Gpsd, NamesGiveHostAndPort) {
  struct Case {
    const char* name;
    bool gpsd;
    const char* host;
    const char* service;
  };
  const Case cases[] = {
      {"gpsd", true, "localhost", "2947"},
      {" GPSD ", true, "localhost", "2947"},
      {"gpsd:", true, "localhost", "2947"},
      {"gpsd:gps.local", true, "gps.local", "2947"},
      {"gpsd:10.0.0.7:3000", true, "10.0.0.7", "3000"},
      {"gpsd::3000", true, "localhost", "3000"},
      {"gpsd:[::1]:2948", true, "::1", "2948"},
      {"gpsd:[fe80::1]", true, "fe80::1", "2947"},
      {"gpsd:fe80::1", true, "fe80::1", "2947"},  // a bare IPv6 address has no port
      {"gpsdx", false, "", ""},
      {"COM3", false, "", ""},
      {"/dev/gpsd", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::isGpsdName(c.name), c.gpsd);
    const platform::GpsdAddress a = platform::gpsdAddress(c.name);
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.service, c.service);
  }
}

TEST_F(GpsdPort, AsksForTheNmeaAndPassesOnlyTheReceiversText) {
  platform::GpsdSource port;
  ASSERT_TRUE(port.open(name()));
  EXPECT_TRUE(port.isOpen());
  EXPECT_TRUE(port.configure(4800, 30, PROGRAM_TIMEOUT));
  EXPECT_EQ(acceptAndReadCommand(), "?WATCH={\"enable\":true,\"nmea\":true}\n");

  // The daemon's own answers come first; one of them is cut between two sends, as is a sentence.
  send("{\"class\":\"VERSION\",\"release\":\"3.22\"}\r\n{\"class\":\"DEVICES\",\"devices\":[{\"path\":");
  send("\"/dev/ttyUSB0\"}]}\r\n{\"class\":\"WATCH\",\"enable\":true}\r\n" + kNmea.substr(0, 40));
  send(kNmea.substr(40));
  EXPECT_EQ(readText(port), kNmea);
  // A later answer of the daemon between sentences is left out too.
  send("$GPGLL,3956.26,N,07706.26,W,123520,A*35\r\n{\"class\":\"ERROR\",\"message\":\"$GPGLL\"}\r\n" + kNmea);
  EXPECT_EQ(readText(port), "$GPGLL,3956.26,N,07706.26,W,123520,A*35\r\n" + kNmea);
}

TEST_F(GpsdPort, ALostDaemonIsAFailedReadAndTheNextReadConnectsAgain) {
  platform::GpsdSource port;
  ASSERT_TRUE(port.open(name()));
  ASSERT_TRUE(port.configure(4800, 30, PROGRAM_TIMEOUT));
  ASSERT_FALSE(acceptAndReadCommand().empty());

  // The daemon ends: what came before the connection closed is delivered first, then reads fail,
  // each at once while nothing listens (the caller's own pause keeps it from spinning).
  send(kNmea);
  closeClient();
  ::close(listener_);
  listener_ = -1;
  EXPECT_EQ(readText(port), kNmea);
  const auto start = Clock::now();
  EXPECT_EQ(readText(port), "<failed>");
  EXPECT_EQ(readText(port), "<failed>");
  EXPECT_LT(msSince(start), PROMPT_MS);
  EXPECT_TRUE(port.isOpen());

  // The daemon is back: the next read connects, asks for the NMEA again and reads it.
  const int oldPort = port_;
  listen(oldPort);
  ASSERT_GE(listener_, 0) << "the port was taken meanwhile";
  std::string text;
  std::thread daemon([&] {
    EXPECT_EQ(acceptAndReadCommand(), std::string(platform::GPSD_WATCH_COMMAND));
    send(kNmea);
  });
  text = readText(port, kNmea.size());
  daemon.join();
  EXPECT_EQ(text, kNmea);

  port.close();
  EXPECT_FALSE(port.isOpen());
  EXPECT_EQ(readText(port), "<failed>");
}

TEST_F(GpsdPort, APortNameCanMapToADaemon) {
  test_support::TempProfile profile("[Ports]\nCOM7=" + name() + "\n");
  platform::GpsdSource port;
  ASSERT_TRUE(port.open("com7"));
  EXPECT_FALSE(acceptAndReadCommand().empty());
}

TEST_F(GpsdPort, NoDaemonMeansNoPort) {
  ::close(listener_);
  listener_ = -1;
  platform::GpsdSource port;
  EXPECT_FALSE(port.open(name()));
  EXPECT_FALSE(port.isOpen());
  EXPECT_EQ(readText(port), "<failed>");
  EXPECT_FALSE(port.open("gpsd:no-such-host.invalid"));
}

TEST_F(GpsdPort, StopRequestEndsAReadThatWaitsForTheDaemon) {
  platform::GpsdSource port;
  ASSERT_TRUE(port.open(name()));
  ASSERT_TRUE(port.configure(4800, PROGRAM_TIMEOUT, PROGRAM_TIMEOUT));
  ASSERT_FALSE(acceptAndReadCommand().empty());
  std::atomic<long long> took{-1};
  platform::Worker reader;
  reader.start([&] {
    const auto start = Clock::now();
    char buffer[100];
    port.read(buffer, sizeof buffer);
    took = msSince(start);
  });
  platform::sleepFor(200);
  reader.stopAndJoin();
  EXPECT_GE(took.load(), 0);
  EXPECT_LT(took.load(), PROMPT_MS);
}
