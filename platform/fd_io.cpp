#include "platform/fd_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/threads.h"

namespace platform::fd_io {

int openRetrying(const std::string& path, int flags, unsigned mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int openNotFolder(const std::string& path, int flags, unsigned mode, bool* regular) {
  const int fd = openRetrying(path, flags, mode);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  if (regular) *regular = S_ISREG(st.st_mode);
  return fd;
}

int timeoutMs(int hundredths) { return std::max(hundredths, 1) * 10; }

int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, POLL_SLICE_MS));
}

ReadResult readWithTimeout(int fd, char* buffer, std::size_t n, int timeoutMs,
                           const std::function<std::size_t(char*, std::size_t)>& keep) {
  ReadResult result;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (result.got < n && !stopRequested()) {
    const int wait = remainingMs(deadline);
    if (wait == 0) break;
    pollfd pfd{fd, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      result.failed = true;
      break;
    }
    if (ready == 0) continue;
    if (pfd.revents & POLLIN) {
      const ssize_t k = ::read(fd, buffer + result.got, n - result.got);
      if (k > 0) {
        const auto count = static_cast<std::size_t>(k);
        result.got += keep ? keep(buffer + result.got, count) : count;
        deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        continue;
      }
      if (k < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      // A raw terminal reads 0 bytes when what woke the poll was thrown away before the read (an
      // overrun flushed); one that hung up or went away says so with POLLHUP as well. For a
      // socket, a pipe or a file, 0 is the end.
      if (k == 0 && !(pfd.revents & (POLLHUP | POLLERR)) && ::isatty(fd)) continue;
      result.failed = true;  // 0: the other side hung up; EIO, ENODEV: the device is gone
      break;
    }
    if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      result.failed = true;
      break;
    }
  }
  return result;
}

long writeWithTimeout(int fd, const char* buffer, std::size_t n, int timeoutMs, bool socket) {
  if (fd < 0) return -1;
  std::size_t put = 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const auto failed = [&put] { return put > 0 ? static_cast<long>(put) : -1L; };
  while (put < n && !stopRequested()) {
    // A daemon that has gone must not end the program with SIGPIPE.
    const ssize_t k = socket ? ::send(fd, buffer + put, n - put, MSG_NOSIGNAL) : ::write(fd, buffer + put, n - put);
    if (k > 0) {
      put += static_cast<std::size_t>(k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && errno != EAGAIN) return failed();
    const int wait = remainingMs(deadline);
    if (wait == 0) break;
    pollfd pfd{fd, POLLOUT, 0};
    if (::poll(&pfd, 1, wait) < 0 && errno != EINTR) return failed();
    if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) return failed();
  }
  return static_cast<long>(put);
}

}  // namespace platform::fd_io
