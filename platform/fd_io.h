#pragma once
// The waiting reads and writes of a non-blocking descriptor that every receiver source shares:
// waits are cut into slices so that a stop request to the reading worker is seen in time.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace platform::fd_io {

using Clock = std::chrono::steady_clock;

// Waits are cut into slices this long so that a stop request to the reading worker is seen in time.
inline constexpr int POLL_SLICE_MS = 50;

// The driver's unit is hundredths of a second; 0 still waits one unit.
int timeoutMs(int hundredths);
// The next wait in whole milliseconds, at most one slice, rounded up so that a read never ends
// before its time-out; 0 when the deadline has passed.
int remainingMs(Clock::time_point deadline);

// open(2), again while a signal interrupts it: the descriptor, or -1 with errno set.
int openRetrying(const std::string& path, int flags, unsigned mode = 0);
// openRetrying, refusing a folder (-1 and the descriptor closed); regular, when given, tells
// whether what was opened is a regular file.
int openNotFolder(const std::string& path, int flags, unsigned mode = 0, bool* regular = nullptr);

struct ReadResult {
  std::size_t got = 0;   // bytes delivered
  bool failed = false;   // the other side hung up or the descriptor failed
};
// Reads into buffer until n bytes are delivered, no byte has come for timeoutMs (counted afresh
// after every byte), or the worker is asked to stop. keep, when given, filters the bytes just read
// in place and returns how many of them are delivered. A raw terminal's read of nothing without a
// hang-up is no failure.
ReadResult readWithTimeout(int fd, char* buffer, std::size_t n, int timeoutMs,
                           const std::function<std::size_t(char*, std::size_t)>& keep = {});
// Writes n bytes, waiting at most timeoutMs while the descriptor is full: the count written, or -1
// when nothing could be written. A socket is written without SIGPIPE.
long writeWithTimeout(int fd, const char* buffer, std::size_t n, int timeoutMs, bool socket);

}  // namespace platform::fd_io
