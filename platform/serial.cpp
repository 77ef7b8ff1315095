#include "platform/serial.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/profile.h"
#include "platform/serial_speed.h"
#include "platform/threads.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Waits are cut into slices this long so that a stop request to the reading worker is seen in time.
constexpr int POLL_SLICE_MS = 50;
// A daemon that does not answer a connection in this time is taken as unreachable.
constexpr int GPSD_CONNECT_TIMEOUT_MS = 3000;

char toUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return toUpper(x) == toUpper(y); });
}

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The device for name in a "COM3=/dev/pts/4;COM1=/dev/ttyUSB0" list, or empty.
std::string lookUpPortList(std::string_view list, std::string_view name) {
  while (!list.empty()) {
    const auto semicolon = list.find(';');
    const std::string_view entry = list.substr(0, semicolon);
    list = semicolon == std::string_view::npos ? std::string_view{} : list.substr(semicolon + 1);
    const auto eq = entry.find('=');
    if (eq != std::string_view::npos && equalsIgnoringCase(trim(entry.substr(0, eq)), name)) {
      return std::string(trim(entry.substr(eq + 1)));
    }
  }
  return {};
}


// The next wait in whole milliseconds, rounded up so that a read never ends before its time-out.
int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, POLL_SLICE_MS));
}

// The driver's unit is hundredths of a second; like the original driver, 0 still waits one unit.
int timeoutMs(int hundredths) { return std::max(hundredths, 1) * 10; }

// A connected, non-blocking stream socket to one of the addresses, or -1.
int connectStream(const addrinfo* address, Clock::time_point deadline) {
  const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          address->ai_protocol);
  if (fd < 0) return -1;
  if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS && errno != EINTR) {
    ::close(fd);
    return -1;
  }
  while (!stopRequested()) {
    const int wait = remainingMs(deadline);
    if (wait == 0) break;
    pollfd pfd{fd, POLLOUT, 0};
    const int ready = ::poll(&pfd, 1, wait);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) return fd;
    break;
  }
  ::close(fd);
  return -1;
}

}  // namespace

speed_t termiosSpeed(unsigned baudRate) {
  switch (baudRate) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
  }
}

bool isGpsdName(std::string_view name) {
  name = trim(name);
  return name.size() >= 4 && equalsIgnoringCase(name.substr(0, 4), "gpsd") && (name.size() == 4 || name[4] == ':');
}

GpsdAddress gpsdAddress(std::string_view name) {
  name = trim(name);
  if (!isGpsdName(name)) return {};
  std::string_view rest = name.size() > 4 ? name.substr(5) : std::string_view{};
  std::string_view host = rest;
  std::string_view service;
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    host = rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    if (close != std::string_view::npos && close + 1 < rest.size() && rest[close + 1] == ':') service = rest.substr(close + 2);
  } else if (const auto colon = rest.find(':'); colon != std::string_view::npos && rest.find(':', colon + 1) == std::string_view::npos) {
    // One colon separates host and port; more than one is a bare IPv6 address.
    host = rest.substr(0, colon);
    service = rest.substr(colon + 1);
  }
  return {host.empty() ? GPSD_DEFAULT_HOST : std::string(host), service.empty() ? GPSD_DEFAULT_PORT : std::string(service)};
}

std::string serialDevicePath(std::string_view portName) {
  portName = trim(portName);
  if (portName.empty()) return {};
  if (portName.front() == '/' || isGpsdName(portName)) return std::string(portName);
  if (const char* env = std::getenv("QUENDREL_PORTS"); env && *env) {
    if (std::string device = lookUpPortList(env, portName); !device.empty()) return device;
  }
  if (std::string device = profileQueryString("Ports", portName, ""); !device.empty()) return device;
  if (portName.size() == 4 && equalsIgnoringCase(portName.substr(0, 3), "COM") && portName[3] >= '1' &&
      portName[3] <= '4') {
    return "/dev/ttyS" + std::to_string(portName[3] - '1');
  }
  return {};
}

SerialPort::~SerialPort() { close(); }

bool SerialPort::open(std::string_view portName) {
  close();
  const std::string device = serialDevicePath(portName);
  if (device.empty()) return false;
  if (isGpsdName(device)) {
    gpsdAddress_ = gpsdAddress(device);
    gpsd_ = true;
    if (!connectGpsd()) gpsd_ = false;
    return gpsd_;
  }
  if (!openDevice(device)) return false;
  device_ = device;
  return true;
}

bool SerialPort::openDevice(const std::string& device) {
  int fd;
  do {
    // Non-blocking, so that neither a modem line nor a full buffer can hang the caller; every
    // wait goes through poll() instead.
    fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  fd_ = fd;
  return true;
}

bool SerialPort::reopenDevice() {
  if (device_.empty() || !openDevice(device_)) return false;
  // The receiver plugged in again gets the line settings the port was given.
  if (baudRate_ != 0) setLine(baudRate_);
  return true;
}

bool SerialPort::configure(unsigned baudRate, int readTimeoutHundredths, int writeTimeoutHundredths) {
  if (!isOpen()) return false;
  readTimeoutMs_ = timeoutMs(readTimeoutHundredths);
  writeTimeoutMs_ = timeoutMs(writeTimeoutHundredths);
  if (gpsd_) return true;
  baudRate_ = baudRate;
  return setLine(baudRate);
}

bool SerialPort::setLine(unsigned baudRate) {
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) return false;
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  // An unsupported speed is refused and the line keeps its speed; the rest still applies, as
  // the driver would take the line settings after refusing the speed.
  const speed_t speed = termiosSpeed(baudRate);
  if (speed != B0) {
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
  }
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return false;
  return speed != B0;
}

void SerialPort::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  gpsd_ = false;
  device_.clear();
  baudRate_ = 0;
}

bool SerialPort::connectGpsd() {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* addresses = nullptr;
  if (::getaddrinfo(gpsdAddress_.host.c_str(), gpsdAddress_.service.c_str(), &hints, &addresses) != 0) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(GPSD_CONNECT_TIMEOUT_MS);
  int fd = -1;
  for (const addrinfo* a = addresses; a && fd < 0 && !stopRequested(); a = a->ai_next) fd = connectStream(a, deadline);
  ::freeaddrinfo(addresses);
  if (fd < 0) return false;
  fd_ = fd;
  gpsdFilter_ = {};
  const auto watchLength = static_cast<long>(GPSD_WATCH_COMMAND.size());
  if (write(GPSD_WATCH_COMMAND.data(), GPSD_WATCH_COMMAND.size()) == watchLength) return true;
  ::close(fd_);
  fd_ = -1;
  return false;
}

std::size_t GpsdLineFilter::keepNmeaText(char* text, std::size_t n) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (atLineStart) inDaemonLine = c == '{';
    if (!inDaemonLine) text[kept++] = c;
    atLineStart = c == '\n';
    if (atLineStart) inDaemonLine = false;
  }
  return kept;
}

long SerialPort::read(char* buffer, std::size_t n) {
  if (fd_ < 0 && !(gpsd_ ? connectGpsd() : reopenDevice())) return -1;
  std::size_t got = 0;
  // A partial block is delivered first; the error shows again on the next read. A lost daemon
  // connection or a device that went away is closed, so that the next read connects again or
  // opens the device again by its name (a receiver plugged in again).
  const auto fail = [this, &got] {
    ::close(fd_);
    fd_ = -1;
    return got > 0 ? static_cast<long>(got) : -1L;
  };
  auto deadline = Clock::now() + std::chrono::milliseconds(readTimeoutMs_);
  while (got < n && !stopRequested()) {
    const int wait = remainingMs(deadline);
    if (wait == 0) break;
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    if (ready == 0) continue;
    if (pfd.revents & POLLIN) {
      const ssize_t k = ::read(fd_, buffer + got, n - got);
      if (k > 0) {
        const auto count = static_cast<std::size_t>(k);
        got += gpsd_ ? gpsdFilter_.keepNmeaText(buffer + got, count) : count;
        deadline = Clock::now() + std::chrono::milliseconds(readTimeoutMs_);
        continue;
      }
      if (k < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      // A raw terminal reads 0 bytes when what woke the poll was thrown away before the read (an
      // overrun flushed); a device that went away or hung up says so with POLLHUP as well.
      if (k == 0 && !gpsd_ && !(pfd.revents & (POLLHUP | POLLERR))) continue;
      return fail();  // 0: the other side hung up; EIO, ENODEV: the device is gone
    }
    if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) return fail();
  }
  return static_cast<long>(got);
}

long SerialPort::write(const char* buffer, std::size_t n) {
  if (fd_ < 0) return -1;
  std::size_t put = 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(writeTimeoutMs_);
  while (put < n && !stopRequested()) {
    // A daemon that has gone must not end the program with SIGPIPE.
    const ssize_t k = gpsd_ ? ::send(fd_, buffer + put, n - put, MSG_NOSIGNAL) : ::write(fd_, buffer + put, n - put);
    if (k > 0) {
      put += static_cast<std::size_t>(k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && errno != EAGAIN) return put > 0 ? static_cast<long>(put) : -1L;
    const int wait = remainingMs(deadline);
    if (wait == 0) break;
    pollfd pfd{fd_, POLLOUT, 0};
    if (::poll(&pfd, 1, wait) < 0 && errno != EINTR) return put > 0 ? static_cast<long>(put) : -1L;
    if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) return put > 0 ? static_cast<long>(put) : -1L;
  }
  return static_cast<long>(put);
}

}  // namespace platform
