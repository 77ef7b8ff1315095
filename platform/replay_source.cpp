#include "platform/replay_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fd_io.h"
#include "platform/port_names.h"
#include "platform/threads.h"

namespace platform {
namespace {

using fd_io::Clock;

// A serial driver keeps what came while nobody read, up to its buffer; a log played back does
// not hurry to catch up on more than that.
constexpr std::uint64_t DRIVER_BUFFER_BYTES = 4096;

}  // namespace

bool isReplayName(std::string_view name) {
  return port_names::startsWithIgnoringCase(port_names::trim(name), REPLAY_PREFIX);
}

ReplaySource::~ReplaySource() { close(); }

bool ReplaySource::open(std::string_view portName) {
  close();
  const std::string name = serialDevicePath(portName);
  if (!isReplayName(name)) return false;
  path_ = std::string(port_names::trim(name).substr(REPLAY_PREFIX.size()));
  if (path_.empty() || !openFile()) {
    path_.clear();
    return false;
  }
  return true;
}

bool ReplaySource::openFile() {
  bool regular = false;
  const int fd = fd_io::openNotFolder(path_, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0, &regular);
  if (fd < 0) return false;
  fd_ = fd;
  paced_ = regular;
  atEnd_ = false;
  start_ = Clock::now();
  delivered_ = 0;
  return true;
}

bool ReplaySource::configure(unsigned baudRate, int readTimeoutHundredths, int) {
  if (fd_ < 0 && path_.empty()) return false;
  readTimeoutMs_ = fd_io::timeoutMs(readTimeoutHundredths);
  if (baudRate == 0) return false;
  bytesPerSecond_ = std::max(1u, baudRate / 10);
  start_ = Clock::now();
  delivered_ = 0;
  return true;
}

void ReplaySource::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

long ReplaySource::read(char* buffer, std::size_t n) {
  if (path_.empty()) return -1;
  if (fd_ < 0 && !openFile()) return -1;
  if (paced_) return readPaced(buffer, n);
  const fd_io::ReadResult r = fd_io::readWithTimeout(fd_, buffer, n, readTimeoutMs_);
  if (!r.failed) return static_cast<long>(r.got);
  ::close(fd_);
  fd_ = -1;
  return r.got > 0 ? static_cast<long>(r.got) : -1L;
}

long ReplaySource::readPaced(char* buffer, std::size_t n) {
  std::size_t got = 0;
  auto lastByte = Clock::now();
  const auto timeout = std::chrono::milliseconds(readTimeoutMs_);
  while (got < n && !stopRequested()) {
    const auto now = Clock::now();
    if (atEnd_ || now - lastByte >= timeout) {
      // The log has ended: a silent receiver, whose reads end with their time-out.
      if (got > 0 || now - lastByte >= timeout) break;
      sleepFor(static_cast<int>(std::min<long long>(
          fd_io::POLL_SLICE_MS, std::chrono::ceil<std::chrono::milliseconds>(lastByte + timeout - now).count())));
      continue;
    }
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const auto due = static_cast<std::uint64_t>(seconds * bytesPerSecond_);
    if (due > delivered_ + DRIVER_BUFFER_BYTES) delivered_ = due - DRIVER_BUFFER_BYTES;
    if (due <= delivered_) {
      // The next byte is still on the line.
      const int untilNext = static_cast<int>(1000 / bytesPerSecond_) + 1;
      sleepFor(std::min(untilNext, fd_io::POLL_SLICE_MS));
      continue;
    }
    const std::size_t room = std::min<std::uint64_t>(n - got, due - delivered_);
    const ssize_t k = ::read(fd_, buffer + got, room);
    if (k > 0) {
      got += static_cast<std::size_t>(k);
      delivered_ += static_cast<std::uint64_t>(k);
      lastByte = now;
      continue;
    }
    if (k == 0) {
      atEnd_ = true;
      continue;
    }
    if (errno == EINTR || errno == EAGAIN) continue;
    ::close(fd_);
    fd_ = -1;
    return got > 0 ? static_cast<long>(got) : -1L;
  }
  return static_cast<long>(got);
}

long ReplaySource::write(const char*, std::size_t n) { return fd_ >= 0 || !path_.empty() ? static_cast<long>(n) : -1L; }

}  // namespace platform
