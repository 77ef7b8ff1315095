/*
 * Reads a gpsd daemon's relayed NMEA text over TCP. open maps the name, parses host and port with
 * gpsdAddress, connects through connectStream and sends the watch command. read passes what
 * arrives through GpsdLineFilter, which drops the daemon's lines beginning with "{". A lost
 * connection closes only the socket: open_ stays true with fd_ at -1, and the next read connects
 * again.
 */
#include "platform/gpsd_source.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/fd_io.h"
#include "platform/port_names.h"
#include "platform/threads.h"

namespace platform {
namespace {

using fd_io::Clock;
using port_names::equalsIgnoringCase;
using port_names::trim;

// A daemon that does not answer a connection in this time is taken as unreachable.
constexpr int GPSD_CONNECT_TIMEOUT_MS = 3000;

// A connected, non-blocking stream socket to one of the addresses, or -1.
int connectStream(const addrinfo* address, Clock::time_point deadline) {
  // Non-blocking, so that the connect below can be bounded by poll and by stop requests.
  const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          address->ai_protocol);
  if (fd < 0) return -1;
  if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS && errno != EINTR) {
    ::close(fd);
    return -1;
  }
  while (!stopRequested()) {
    const int wait = fd_io::remainingMs(deadline);
    if (wait == 0) break;
    pollfd pfd{fd, POLLOUT, 0};
    const int ready = ::poll(&pfd, 1, wait);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    int error = 0;
    socklen_t length = sizeof error;
    // Writability only says the attempt ended; SO_ERROR tells whether it connected or was refused.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) return fd;
    break;
  }
  ::close(fd);
  return -1;
}

}  // namespace

bool isGpsdName(std::string_view name) {
  name = trim(name);
  // "gpsd" alone or followed by ":", in any case; "gpsdx" is no gpsd name.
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
    // "[::1]:2947" gives host "::1" and port "2947"; with no "]" the whole rest after "[" is the
    // host.
    host = rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    if (close != std::string_view::npos && close + 1 < rest.size() && rest[close + 1] == ':') service = rest.substr(close + 2);
  } else if (const auto colon = rest.find(':'); colon != std::string_view::npos && rest.find(':', colon + 1) == std::string_view::npos) {
    // One colon separates host and port; more than one is a bare IPv6 address.
    host = rest.substr(0, colon);
    service = rest.substr(colon + 1);
  }
  // "gpsd" gives localhost:2947, "gpsd:host" gives port 2947, and "gpsd:::1", having two colons,
  // is host "::1" on 2947.
  return {host.empty() ? GPSD_DEFAULT_HOST : std::string(host), service.empty() ? GPSD_DEFAULT_PORT : std::string(service)};
}

std::size_t GpsdLineFilter::keepNmeaText(char* text, std::size_t n) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    // Only a line's first byte decides; the state is kept between calls, so a line split across
    // reads is still judged by its first byte.
    if (atLineStart) inDaemonLine = c == '{';
    if (!inDaemonLine) text[kept++] = c;
    atLineStart = c == '\n';
    // A daemon line's own newline is dropped with it, since it was tested while inDaemonLine still
    // held: "{...}\n$GPGGA...\n" keeps "$GPGGA...\n".
    if (atLineStart) inDaemonLine = false;
  }
  return kept;
}

GpsdSource::~GpsdSource() { close(); }

bool GpsdSource::open(std::string_view portName) {
  close();
  const std::string name = serialDevicePath(portName);
  if (!isGpsdName(name)) return false;
  address_ = gpsdAddress(name);
  open_ = connect();
  return open_;
}

// The baud rate is ignored; false only for a source not opened.
bool GpsdSource::configure(unsigned, int readTimeoutHundredths, int writeTimeoutHundredths) {
  if (!open_) return false;
  readTimeoutMs_ = fd_io::timeoutMs(readTimeoutHundredths);
  writeTimeoutMs_ = fd_io::timeoutMs(writeTimeoutHundredths);
  return true;
}

void GpsdSource::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  open_ = false;
}

bool GpsdSource::connect() {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* addresses = nullptr;
  if (::getaddrinfo(address_.host.c_str(), address_.service.c_str(), &hints, &addresses) != 0) return false;
  // One deadline covers every resolved address, so the whole attempt waits at most
  // GPSD_CONNECT_TIMEOUT_MS.
  const auto deadline = Clock::now() + std::chrono::milliseconds(GPSD_CONNECT_TIMEOUT_MS);
  int fd = -1;
  for (const addrinfo* a = addresses; a && fd < 0 && !stopRequested(); a = a->ai_next) fd = connectStream(a, deadline);
  ::freeaddrinfo(addresses);
  if (fd < 0) return false;
  fd_ = fd;
  // A fresh stream starts at a line start; state left from the lost stream would misjudge its
  // first line.
  filter_ = {};
  const auto watchLength = static_cast<long>(GPSD_WATCH_COMMAND.size());
  // Anything short of the whole command counts as failure and closes the socket.
  if (write(GPSD_WATCH_COMMAND.data(), GPSD_WATCH_COMMAND.size()) == watchLength) return true;
  ::close(fd_);
  fd_ = -1;
  return false;
}

long GpsdSource::read(char* buffer, std::size_t n) {
  if (!open_) return -1;
  if (fd_ < 0 && !connect()) return -1;
  const fd_io::ReadResult r = fd_io::readWithTimeout(
      fd_, buffer, n, readTimeoutMs_, [this](char* text, std::size_t count) { return filter_.keepNmeaText(text, count); });
  if (!r.failed) return static_cast<long>(r.got);
  // What came before the loss is delivered first; the next read connects again.
  ::close(fd_);
  fd_ = -1;
  return r.got > 0 ? static_cast<long>(r.got) : -1L;
}

long GpsdSource::write(const char* buffer, std::size_t n) {
  return fd_io::writeWithTimeout(fd_, buffer, n, writeTimeoutMs_, true);
}

}  // namespace platform
