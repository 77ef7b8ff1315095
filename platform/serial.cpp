#include "platform/serial.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fd_io.h"
#include "platform/gpsd_source.h"
#include "platform/replay_source.h"
#include "platform/serial_speed.h"

namespace platform {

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

SerialPort::~SerialPort() { close(); }

bool SerialPort::open(std::string_view portName) {
  close();
  const std::string device = serialDevicePath(portName);
  // A daemon or a replay is another kind of source (openGpsSource).
  if (device.empty() || isGpsdName(device) || isReplayName(device)) return false;
  if (!openDevice(device)) return false;
  device_ = device;
  return true;
}

bool SerialPort::openDevice(const std::string& device) {
  // Non-blocking, so that neither a modem line nor a full buffer can hang the caller; every
  // wait goes through poll() instead.
  const int fd = fd_io::openRetrying(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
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
  readTimeoutMs_ = fd_io::timeoutMs(readTimeoutHundredths);
  writeTimeoutMs_ = fd_io::timeoutMs(writeTimeoutHundredths);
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
  device_.clear();
  baudRate_ = 0;
}

long SerialPort::read(char* buffer, std::size_t n) {
  if (fd_ < 0 && !reopenDevice()) return -1;
  const fd_io::ReadResult r = fd_io::readWithTimeout(fd_, buffer, n, readTimeoutMs_);
  if (!r.failed) return static_cast<long>(r.got);
  // A partial block is delivered first; the error shows again on the next read, which opens the
  // device again by its name.
  ::close(fd_);
  fd_ = -1;
  return r.got > 0 ? static_cast<long>(r.got) : -1L;
}

long SerialPort::write(const char* buffer, std::size_t n) {
  return fd_io::writeWithTimeout(fd_, buffer, n, writeTimeoutMs_, false);
}

}  // namespace platform
