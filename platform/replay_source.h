#pragma once
// A recorded receiver log or a pipe as the receiver: "file:PATH". A log file is played at the
// speed of the line it was recorded on (the configured speed, ten bits a byte), so that the
// program meets its sentences at a receiver's pace; at its end the receiver falls silent. A pipe
// (a FIFO, a character device) is read as its writer sends, as a serial line is.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gps_source.h"

namespace platform {

inline constexpr std::string_view REPLAY_PREFIX = "file:";

// True for "file:PATH" (any case).
bool isReplayName(std::string_view name);

class ReplaySource : public GpsSource {
 public:
  ReplaySource() = default;
  ~ReplaySource() override;
  ReplaySource(const ReplaySource&) = delete;
  ReplaySource& operator=(const ReplaySource&) = delete;

  // Opens the file the port name maps to for reading; false when the name is no replay name or
  // the file cannot be opened.
  bool open(std::string_view portName);
  // The speed paces a log file (bytes a second = speed / 10); any speed above 0 is taken.
  bool configure(unsigned baudRate, int readTimeoutHundredths, int writeTimeoutHundredths) override;
  void close();
  // A pipe whose writer has gone is a failed read; the next read opens it again by its name.
  long read(char* buffer, std::size_t n) override;
  // What the program sends to a recorded receiver is taken and dropped.
  long write(const char* buffer, std::size_t n) override;

 private:
  bool openFile();
  long readPaced(char* buffer, std::size_t n);

  std::string path_;
  int fd_ = -1;
  bool paced_ = false;  // a regular file, played at the line's speed
  bool atEnd_ = false;
  unsigned bytesPerSecond_ = 480;
  std::chrono::steady_clock::time_point start_{};
  std::uint64_t delivered_ = 0;  // bytes played since start_
  int readTimeoutMs_ = 10000;
};

}  // namespace platform
